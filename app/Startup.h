// The program's start, shared by main(), the start-up benchmark and the view tests: the
// application's look, and the main window Form1 in its view, made as the program makes them.
// It makes no QApplication and runs no message loop; the caller owns both.
#pragma once

#include "app/MainWindow.h"
#include "ui/Application.h"
#include "ui/qt/FormView.h"

namespace studtest::app {

// The application object and the main window in its view, with the application's style and
// font substitutes set first; a QApplication must exist. Errors go to the program's message
// box unless `errorDisplay` is given.
class ProgramWindow {
public:
    explicit ProgramWindow(ui::Application::ErrorDisplay errorDisplay = {});
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // Shows the window centred, as the program opens it.
    void show();

    ui::Application application;

private:
    struct Setup {
        Setup(ui::Application& application, ui::Application::ErrorDisplay errorDisplay);
    } setup_;  // before Form1, whose creation handler may already report an error

public:
    TForm1 Form1{application};
    ui::qt::FormView view{Form1};
};

}  // namespace studtest::app
