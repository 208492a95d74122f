// The teacher's window on the offscreen platform over the folder named, for results_share_test.py:
// after each reading it shows, one line of its status and the names on its grade sheet, tab
// separated; it ends when its standard input does. With --record, a whole record of a student
// of that surname, its answers drawn from the seed, goes to standard output instead.
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSocketNotifier>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ClassSample.h"
#include "results/window/ResultsWindow.h"

using studtest::results::window::ResultsWindow;

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--record") == 0) {
        std::cout << studtest::testing::recordOf({argv[2], "Пётр", "Ильич", "ИС-21", 0.6},
                                                 static_cast<std::uint32_t>(std::atoi(argv[3])));
        return std::cout.flush() ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: results_share_watch FOLDER | --record SURNAME SEED\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings go to a folder of its own, never the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("studtest");
    QCoreApplication::setApplicationName("studtest-results");

    ResultsWindow window;
    window.show();
    window.open({QString::fromLocal8Bit(argv[1])});

    int shown = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window.loads() == shown || window.loading())
            return;
        shown = window.loads();
        QString line = window.findChild<QLabel*>("status")->text();
        const QAbstractItemModel* sheet = window.findChild<QTableView*>(QStringLiteral("Ведомость"))->model();
        for (int row = 0; row < sheet->rowCount(); ++row)
            line += '\t' + sheet->index(row, 0).data().toString();
        std::cout << line.toStdString() << std::endl;
    });
    watch.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            application.quit();
    });
    return application.exec();
}
