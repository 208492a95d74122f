// Start-up: the Qt application, the main window and its view, and the message loop until
// the window is closed. Closing ends the program at once; nothing is asked or written.
#include <QApplication>

#include "app/Startup.h"

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(DESKTOP_FILE_ID));
    studtest::app::ProgramWindow window;
    window.show();
    return QApplication::exec();
}
