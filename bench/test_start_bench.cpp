// The start of the test and the question buttons, as a student meets them: real presses
// through the X server (its test extension) on the program's own window, each timed from the
// press to the last frame it caused, drawn and taken in by the server. Each run is a fresh
// process, so the start of the test is the first one of that program's life.
//   test_start_bench [runs]     (20 by default; run under xvfb-run -a)
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Children.h"
#include "FakeInput.h"
#include "app/Startup.h"

namespace {

using namespace studtest::bench;

// How long nothing is drawn before a press counts as fully answered.
constexpr int quietMs = 60;

// Notes the end of every frame of one window: its update handled (the widgets painted and
// the backing store flushed), then a round trip, so that the server has drawn it too.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& window) : window_(window) { qApp->installEventFilter(this); }

    Clock::time_point lastFrame{};
    int frames = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool ours = watched == &window_ || watched == window_.windowHandle();
        if (ours && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose))
            QTimer::singleShot(0, this, [this] { frameDone(); });
        return false;
    }

private:
    void frameDone()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 != nullptr)
            std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()),
                                                nullptr));
        lastFrame = Clock::now();
        ++frames;
    }

    QWidget& window_;
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "test_start_bench child: %s\n", why.c_str());
    std::exit(1);
}

template <typename Condition> void waitFor(Condition condition, const char* what)
{
    for (int waited = 0; !condition(); waited += 5) {
        if (waited > 5000)
            fail(std::string("waited 5 s for ") + what);
        spin(5);
    }
}

// Clicks the middle of `widget` and returns the milliseconds from the press to the last frame
// it caused, once nothing has been drawn for a while.
double timedClick(FakeInput& input, FrameWatch& watch, QWidget* widget)
{
    if (widget == nullptr || !widget->isVisible())
        fail("the widget to click is not shown");
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    input.moveTo(at.x(), at.y());
    spin(quietMs);
    const int before = watch.frames;
    const Clock::time_point press = Clock::now();
    input.click();
    waitFor([&] { return watch.frames > before; }, "a frame after the click");
    while (millisSince(watch.lastFrame) < quietMs)
        spin(5);
    return std::chrono::duration<double, std::milli>(watch.lastFrame - press).count();
}

int runChildProcess(int argc, char** argv)
{
    studtest::app::Program program(argc, argv);
    studtest::app::ProgramWindow& window = program.window;
    FrameWatch watch(window.view);
    FakeInput input;
    window.show();
    waitFor([&] { return watch.frames > 0; }, "the first frame");
    // Xvfb has no window manager to give the new window the keyboard.
    input.focus(window.view.winId());
    waitFor([&] { return window.view.isActiveWindow(); }, "the window to be active");
    spin(200);

    // The three names, one letter each, Enter after each as a student would.
    const QPoint middle = window.view.mapToGlobal(window.view.rect().center());
    input.moveTo(middle.x(), middle.y());
    for (int field = 0; field < 3; ++field) {
        input.key(XK_a);
        input.key(XK_Return);
    }
    auto& form = window.Form1;
    waitFor([&] { return form.Dalee.enabled(); }, "Далее to be enabled");

    const double start = timedClick(input, watch, window.view.widgetFor(form.Dalee));
    if (!form.Rezult.visible() || form.session.CurrentQuestion != 1)
        fail("Далее did not show question 1");
    writeLine("start " + std::to_string(start));

    for (int number = 2; number <= studtest::content::QuestionBank::questionCount; ++number) {
        const double ms = timedClick(input, watch, window.view.widgetFor(form.questionButton(number)));
        if (form.session.CurrentQuestion != number)
            fail("question button " + std::to_string(number) + " did not show its question");
        writeLine("question " + std::to_string(ms));
    }
    return 0;
}

void print(const char* what, const std::vector<double>& values)
{
    const Spread s = spread(values);
    std::printf("%5zu %8.2f ms %8.2f ms %8.2f ms %8.2f ms   %s\n", values.size(), s.median, s.p90, s.min,
                s.max, what);
}

int runParent(int runs)
{
    const ScratchFolder scratch("test_start_bench");
    std::vector<double> starts, questions;
    runChild("test_start_bench", "studtest");  // warms the file cache
    for (int i = 0; i < runs; ++i) {
        for (const Line& line : runChild("test_start_bench", "studtest").lines) {
            const double ms = std::atof(line.text.substr(line.text.find(' ') + 1).c_str());
            (line.text.rfind("start ", 0) == 0 ? starts : questions).push_back(ms);
        }
    }
    std::printf("%d runs after one warm-up, each a fresh process; times from the press to the last frame\n",
                runs);
    std::printf("it caused (painted, flushed, and a round trip to the X server)\n\n");
    std::printf("%5s %11s %11s %11s %11s   %s\n", "count", "median", "p90", "min", "max", "press");
    print("Далее: the test starts, question 1 drawn", starts);
    print("question buttons 2 to 30, in turn", questions);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "child") == 0)
        return runChildProcess(argc, argv);
    const int runs = runsArgument("test_start_bench", argc, argv);
    return runs > 0 ? runParent(runs) : 2;
}
