#include "Startup.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "app/StudtestIcon.xpm"
#include "ui/qt/Style.h"

namespace studtest::app {

ProgramWindow::Setup::Setup(ui::Application& application, ui::Application::ErrorDisplay errorDisplay)
{
    ui::qt::prepareApplication();
    // Error boxes are captioned with the program file's name.
    application.setTitle(QCoreApplication::applicationName().toStdString());
    if (errorDisplay)
        application.setErrorDisplay(std::move(errorDisplay));
    else
        ui::qt::installErrorDisplay(application);
}

ProgramWindow::ProgramWindow(ui::Application::ErrorDisplay errorDisplay)
    : setup_(application, std::move(errorDisplay))
{
    view.setWindowIcon(QIcon(QPixmap(studtestIcon)));
}

void ProgramWindow::show()
{
    view.showCentered();
}

}  // namespace studtest::app
