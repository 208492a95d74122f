// The window of studtest-results, started by the command with the same command line. Run on
// its own it takes the same command line.
#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <string>
#include <vector>

#include "results/CommandLine.h"
#include "results/window/ResultsWindow.h"

using namespace studtest::results;

int main(int argc, char* argv[])
{
    const auto done = windowOrDone(argc, argv, STUDTEST_VERSION);
    if (const int* status = std::get_if<int>(&done))
        return *status;
    const CommandLine& command = std::get<CommandLine>(done);

    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("studtest");
    QCoreApplication::setApplicationName(programName);
    QCoreApplication::setApplicationVersion(STUDTEST_VERSION);
    // Qt's own dialogs (files, printing) in Russian too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QGuiApplication::setDesktopFileName(QStringLiteral(DESKTOP_FILE_ID));
    window::ResultsWindow window(command.attempt);
    window.show();
    QStringList paths;
    for (const std::string& path : command.paths)
        paths << window::qtPath(argumentPath(path));
    if (!paths.isEmpty())
        window.open(paths);
    return QApplication::exec();
}
