// A student at one PC, for the share tests: the real window, on the offscreen platform,
// driven through real Qt input in FOLDER (a client mount of the share). It registers as
// SURNAME, answers like the example student, says "ready" and waits for a line on its
// standard input; then it presses "Результат", and again after each error box, as a student
// would, until the result shows. It prints each box's text ("box: ...") and the result
// ("result: ...").
//
//   share_window FOLDER SURNAME
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "ViewWindow.h"

using studtest::testing::eventually;
using studtest::testing::ViewWindow;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: share_window FOLDER SURNAME\n";
        return 2;
    }
    std::filesystem::current_path(argv[1]);
    const QString surname = QString::fromUtf8(argv[2]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication qtApplication(qtArgc, argv);

    ViewWindow w(ViewWindow::ErrorDisplay::MessageBox);
    if (!w.show())
        return 3;
    // Each error box is read and closed with its OK button, as the student does.
    int boxes = 0;
    QPointer<QMessageBox> answered;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == answered)
            return;
        answered = box;
        ++boxes;
        std::cout << "box: " << box->text().toStdString() << std::endl;
        ViewWindow::click(box->button(QMessageBox::Ok));
    });
    timer.start(5);

    w.registerStudent(surname, "Пример", "Примерович", "101");
    w.answerTheExample();
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    auto* result = qobject_cast<QTextEdit*>(w.widget(w.form.Rezult));
    for (int press = 0; press < 200; ++press) {
        const int before = boxes;
        w.click(w.form.Dalee);
        if (!eventually([&] { return !w.form.recordWriter.busy() && QApplication::activeModalWidget() == nullptr; }))
            return 4;
        QTest::qWait(50);
        if (result->isVisible() && boxes == before && QApplication::activeModalWidget() == nullptr) {
            std::cout << "result: " << result->toPlainText().replace('\n', ' ').toStdString() << std::endl;
            return 0;
        }
        QTest::qWait(20);
    }
    return 5;
}
