#include "Startup.h"

#include <QIcon>
#include <QPixmap>

#include "app/StudtestIcon.xpm"
#include "content/QuestionBank.h"
#include "ui/qt/Style.h"

#ifdef STUDTEST_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace studtest::app {

FontConfigPreload::FontConfigPreload()
{
#ifdef STUDTEST_FONTCONFIG
    // FcInit loads the configuration once for the process, safely from any thread; Qt's own
    // call then finds it loaded.
    thread_ = std::thread([] { FcInit(); });
#endif
}

void FontConfigPreload::wait()
{
    if (thread_.joinable())
        thread_.join();
}

ProgramWindow::Setup::Setup(ui::Application& application, ui::Application::ErrorDisplay errorDisplay)
{
    ui::qt::prepareApplication();
    // Error boxes are captioned with the program file's name.
    application.setTitle(QCoreApplication::applicationName().toStdString());
    if (errorDisplay)
        application.setErrorDisplay(std::move(errorDisplay));
    else
        ui::qt::installErrorDisplay(application);
    ui::qt::installQuestionDisplay(application);
    ui::qt::installWindowThreadPost(application);
}

ProgramWindow::ProgramWindow(ui::Application::ErrorDisplay errorDisplay)
    : setup_(application, std::move(errorDisplay))
{
    view.setWindowIcon(QIcon(QPixmap(studtestIcon)));
    // Далее opens question 1: unless that asks for statements, their list is first shown at a
    // later question, and readied once the test screen is drawn. Made ahead with the rest it
    // would be a megabyte more at the start, the largest part of what readying that screen
    // holds.
    if (content::QuestionBank::entries().front().Kind != content::QuestionKind::MultipleChoice)
        view.makeLater(Form1.CheckListBox1);
    // Each question's texts are drawn ahead for their glyphs, a question a turn: a glyph is
    // drawn for each fraction of a pixel it starts at, and each new text asks for some new
    // ones. A multiple-choice question's first visit would also shape its statements, and in
    // a size of the list's own load that face: most of that visit's work.
    for (const content::QuestionEntry& entry : content::QuestionBank::entries()) {
        ui::Font listFont = Form1.CheckListBox1.font();
        listFont.setSize(entry.ListFontSize);
        view.addIdleJob([this, listFont, &entry] {
            ui::qt::prepareTextGlyphs(Form1.Rezult.font(), entry.Prompt,
                                      ui::qt::scaledLength(Form1.Rezult.bounds().width));
            if (entry.Kind == content::QuestionKind::MultipleChoice)
                listFonts_.push_back(ui::qt::prepareShapedLines(listFont, entry.Options));
            else
                ui::qt::prepareGlyphs(Form1.RadioGroup1.font(), entry.Options);
        });
    }
}

void ProgramWindow::show()
{
    view.showCentered();
}

Program::Program(int& argc, char** argv) : qtApplication(argc, argv) {}

}  // namespace studtest::app
