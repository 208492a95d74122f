// Start-up: the Qt application, the main window and its view, and the message loop until
// the window is closed. Closing ends the program at once; nothing is asked or written.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "app/MainWindow.h"
#include "app/StudtestIcon.xpm"
#include "ui/Application.h"
#include "ui/qt/FormView.h"
#include "ui/qt/Style.h"

int main(int argc, char* argv[])
{
    QApplication qtApplication(argc, argv);
    studtest::ui::qt::prepareApplication();

    studtest::ui::Application application;
    // Error boxes are captioned with the program file's name.
    application.setTitle(QCoreApplication::applicationName().toStdString());
    studtest::ui::qt::installErrorDisplay(application);

    studtest::app::TForm1 Form1(application);
    studtest::ui::qt::FormView view(Form1);
    view.setWindowIcon(QIcon(QPixmap(studtestIcon)));
    view.showCentered();
    return QApplication::exec();
}
