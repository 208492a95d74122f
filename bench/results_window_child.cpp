// A child of results_bench: the teacher's window started as its program starts it, on the
// offscreen platform, opening one class. From the moment it is shown, a key (Alt+1, the
// sheet's own tab) is posted to the window's thread every 50 ms, as the platform posts the
// keys it reads, until the sheet is filled; then it prints, each in nanoseconds of the
// monotonic clock:
//   shown T        the window shown
//   filled T       the sheet drawn with a row for every student
//   key LATENCY    for each key, from its posting to its action's run
// and ends. usage: results_window_child FOLDER STUDENTS
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "results/window/ResultsWindow.h"

namespace {

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notes the first paint of the sheet that shows every student.
class Filled : public QObject {
public:
    Filled(QTableView* sheet, int students) : sheet_(sheet), students_(students) {}
    long long at = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && at == 0 && sheet_->model()->rowCount() >= students_) {
            at = now();
            QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QTableView* sheet_;
    int students_;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: results_window_child FOLDER STUDENTS\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int students = std::atoi(argv[2]);
    // As the program's main() does.
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("studtest");
    QCoreApplication::setApplicationName("studtest-results");
    studtest::results::window::ResultsWindow window;
    window.show();
    window.open({folder});
    const long long shown = now();

    auto* sheet = window.findChild<QTableView*>(QStringLiteral("Ведомость"));
    Filled filled(sheet, students);
    sheet->viewport()->installEventFilter(&filled);
    QAction* sheetTab = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->shortcut() == QKeySequence(Qt::ALT | Qt::Key_1))
                sheetTab = item;
    if (!sheetTab) {
        std::fprintf(stderr, "results_window_child: no Alt+1\n");
        return 1;
    }
    std::mutex lock;
    std::vector<long long> latencies;
    long long posted = 0;
    QObject::connect(sheetTab, &QAction::triggered, [&] {
        const std::lock_guard guard(lock);
        latencies.push_back(now() - posted);
    });
    std::atomic<bool> done = false;
    std::thread keys([&] {
        for (std::size_t sent = 0; !done;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            {
                const std::lock_guard guard(lock);
                posted = now();
            }
            ++sent;
            QMetaObject::invokeMethod(
                &window, [&] { QTest::keyClick(&window, Qt::Key_1, Qt::AltModifier); }, Qt::QueuedConnection);
            // One key at a time: the next is posted once this one is acted on.
            for (;;) {
                {
                    const std::lock_guard guard(lock);
                    if (latencies.size() >= sent)
                        break;
                }
                if (done)
                    return;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    const int status = QApplication::exec();
    done = true;
    keys.join();
    std::printf("shown %lld\nfilled %lld\n", shown, filled.at);
    for (long long latency : latencies)
        std::printf("key %lld\n", latency);
    return status;
}
