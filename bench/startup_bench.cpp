// Start-up of the studtest window against a minimal Qt window (one label, one line edit,
// one button): the time from fork to the window's first expose and to its first painted
// frame, and the peak resident memory of the process. Each run is a fresh process.
//   startup_bench [runs]     (20 of each kind by default; run under xvfb-run -a)
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Children.h"
#include "app/Startup.h"

namespace {

using namespace studtest::bench;

// Notes the first expose of a top-level window that finds it exposed, then, once that
// expose is handled (Qt Widgets paint and flush the backing store inside it), the frame.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || done)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr || window->parent() != nullptr || !window->isExposed())
            return false;
        done = true;
        writeLine("expose " + QGuiApplication::platformName().toStdString());
        QTimer::singleShot(0, [] {
            writeLine("painted");
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool done = false;
};

int runMinimal(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    FirstFrame watch;
    qtApp.installEventFilter(&watch);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Name"), &window));
    layout->addWidget(new QLineEdit(&window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    window.show();
    return qtApp.exec();
}

// The program's own start, as app/main.cpp runs it, with only the watch added.
int runStudtest(int argc, char** argv)
{
    studtest::app::Program program(argc, argv);
    FirstFrame watch;
    qApp->installEventFilter(&watch);
    program.window.show();
    return QApplication::exec();
}

struct Run {
    double exposeMs = 0;
    double paintedMs = 0;
    double peakMiB = 0;
    std::string platform;
};

Run measure(const char* kind)
{
    const ChildRun child = runChild("startup_bench", kind);
    Run run;
    run.peakMiB = child.peakMiB;
    for (const Line& line : child.lines) {
        if (line.text.rfind("expose ", 0) == 0) {
            run.exposeMs = line.ms;
            run.platform = line.text.substr(7);
        } else if (line.text == "painted") {
            run.paintedMs = line.ms;
        }
    }
    if (run.paintedMs == 0) {
        std::fprintf(stderr, "startup_bench: %s child never painted\n", kind);
        std::exit(1);
    }
    return run;
}

int runParent(int runs)
{
    const std::vector<const char*> kinds{"studtest", "minimal"};
    const ScratchFolder scratch("startup_bench");

    // One unmeasured run of each warms the file cache; then the kinds alternate, so that
    // any drift of the machine falls on both alike.
    std::vector<std::vector<Run>> results(kinds.size());
    for (const char* kind : kinds)
        measure(kind);
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < kinds.size(); ++k)
            results[k].push_back(measure(kinds[k]));

    const char* asked = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform the children used: %s (QT_QPA_PLATFORM %s)\n", results[0][0].platform.c_str(),
                asked ? asked : "not set");
    std::printf("%d runs of each after one warm-up; times from fork to the line the child writes\n", runs);
    std::printf("expose: the first QEvent::Expose of the top-level QWindow, found exposed\n");
    std::printf("painted: that expose handled, the widgets painted and the backing store flushed\n\n");
    std::printf("%-10s %-8s %10s %10s %10s %10s\n", "window", "", "median", "p90", "min", "max");
    std::vector<double> paintedMedians;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        std::vector<double> expose, painted, peak;
        for (const Run& run : results[k]) {
            expose.push_back(run.exposeMs);
            painted.push_back(run.paintedMs);
            peak.push_back(run.peakMiB);
        }
        const Spread e = spread(expose), p = spread(painted), m = spread(peak);
        paintedMedians.push_back(p.median);
        std::printf("%-10s %-8s %7.1f ms %7.1f ms %7.1f ms %7.1f ms\n", kinds[k], "expose", e.median, e.p90,
                    e.min, e.max);
        std::printf("%-10s %-8s %7.1f ms %7.1f ms %7.1f ms %7.1f ms\n", "", "painted", p.median, p.p90, p.min,
                    p.max);
        std::printf("%-10s %-8s %6.1f MiB %6.1f MiB %6.1f MiB %6.1f MiB\n", "", "peak RSS", m.median, m.p90,
                    m.min, m.max);
    }
    std::printf("\npainted, studtest against minimal (medians): %.3f\n",
                paintedMedians[0] / paintedMedians[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "child") == 0) {
        if (std::strcmp(argv[2], "minimal") == 0)
            return runMinimal(argc, argv);
        if (std::strcmp(argv[2], "studtest") == 0)
            return runStudtest(argc, argv);
        std::fprintf(stderr, "startup_bench: no such window: %s\n", argv[2]);
        return 2;
    }
    const int runs = runsArgument("startup_bench", argc, argv);
    return runs > 0 ? runParent(runs) : 2;
}
