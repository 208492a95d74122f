// Start-up: the Qt application, the main window and its view, and the message loop until
// the window is closed. Closing ends the program at once; nothing is asked or written.
#include "app/Startup.h"

int main(int argc, char* argv[])
{
    studtest::app::Program program(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(DESKTOP_FILE_ID));
    program.window.show();
    return QApplication::exec();
}
