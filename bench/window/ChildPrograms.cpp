// What a child of window_bench runs: the program's own window, or a blank Qt window (one
// label, one field, one button), each answering the parent's commands between its presses.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <functional>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define STUDTEST_CALLGRIND 1
#endif

#include "Bench.h"
#include "app/Startup.h"

namespace studtest::bench::window {

namespace {

// Reads one command a line from the parent and answers it; all between the parent's
// presses, so that none of it falls inside a timed press.
class CommandReader : public QObject {
public:
    using Answer = std::function<void(const std::string&)>;
    explicit CommandReader(Answer answer)
        : answer_(std::move(answer)), notifier_(commandFd, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
    }

private:
    void readable()
    {
        char buffer[256];
        const ssize_t got = ::read(commandFd, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string command = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (command == "quit") {
                QCoreApplication::exit(0);
                return;
            }
            if (command.rfind("count ", 0) == 0) {
#ifdef STUDTEST_CALLGRIND
                CALLGRIND_DUMP_STATS_AT(command.substr(6).c_str());
#endif
                writeLine("counted");
                continue;
            }
            answer_(command);
            writeLine("end");
        }
    }

    Answer answer_;
    QSocketNotifier notifier_;
    std::string pending_;
};

void tellPlace(const std::string& name, const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return;
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    writeLine("at " + name + " " + std::to_string(at.x()) + " " + std::to_string(at.y()));
}

}  // namespace

// The program's own start, as app/main.cpp makes it; it answers "where" with the places of
// what the parent presses and the state it checks.
int runStudtest(int argc, char** argv)
{
    studtest::app::Program program(argc, argv);
    studtest::app::ProgramWindow& window = program.window;
    auto& form = window.Form1;
    CommandReader reader([&](const std::string& command) {
        if (command != "where")
            return;
        auto& view = window.view;
        // Asked only once the window has settled, so the hidden widgets are made already.
        tellPlace("Dalee", view.widgetFor(form.Dalee));
        for (int n = 1; n <= studtest::content::QuestionBank::questionCount; ++n)
            tellPlace(questionPlace(n), view.widgetFor(form.questionButton(n)));
        if (QWidget* group = view.widgetFor(form.RadioGroup1); group && group->isVisible()) {
            const auto radios = group->findChildren<QRadioButton*>();
            // Its circle: the rest of the row right of the caption takes no click.
            for (int i = 0; i < radios.size(); ++i) {
                if (!radios[i]->isVisible())
                    continue;
                const QPoint at = radios[i]->mapTo(radios[i]->window(), QPoint(8, radios[i]->height() / 2));
                writeLine("at opt" + std::to_string(i) + " " + std::to_string(at.x()) + " " +
                          std::to_string(at.y()));
            }
        }
        // The list's widget only once it is shown: asked for, it would be made ahead of time.
        if (auto* list = form.CheckListBox1.visible()
                             ? qobject_cast<QListWidget*>(view.widgetFor(form.CheckListBox1))
                             : nullptr;
            list && list->isVisible())
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                if (!list->viewport()->rect().contains(r.center()))
                    continue;
                // The text, not the check box: a click there checks nothing.
                const QPoint at =
                    list->viewport()->mapTo(list->window(), QPoint(r.left() + 6, r.center().y()));
                writeLine("at st" + std::to_string(i) + " " + std::to_string(at.x()) + " " +
                          std::to_string(at.y()));
            }
        writeLine("state " + std::to_string(form.session.CurrentQuestion) + " " +
                  std::to_string(form.Dalee.visible()) + " " + std::to_string(form.Dalee.enabled()) + " " +
                  std::to_string(form.session.resultShown) + " " + std::to_string(form.recordFailed()) + " " +
                  std::to_string(form.session.AnsweredMarks[0]));
    });
    program.window.show();
    return QApplication::exec();
}

int runBlank(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Name"), &window));
    layout->addWidget(new QLineEdit(&window));
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(button);
    CommandReader reader([&](const std::string& command) {
        if (command == "where")
            tellPlace("button", button);
    });
    window.show();
    return qtApp.exec();
}

}  // namespace studtest::bench::window
