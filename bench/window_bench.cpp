// The studtest window against a blank Qt window (one label, one field, one button), both
// watched from outside, as the X server sees them: every frame is a DAMAGE report on the
// window, read back so that only reports that change pixels count as frames. Presses go
// through the server's test extension. The two kinds of child run in turns in the same run,
// and every figure is also given as a ratio to the blank window's.
//   window_bench [rounds [children [presses]]]   (3, 10, 100: 1 000 question presses a round)
//   window_bench count                           one child under callgrind: instructions per action
//   window_bench slow [ms]                       "Результат" while the report's folder stalls (3 000 ms)
//   window_bench wine FOLDER [rounds [children [presses]]] -- LAUNCHER...
//                                                the Windows program under wine (tools/wine-bench.sh)
// Run under xvfb-run -a -s "-screen 0 1024x768x24".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define STUDTEST_CALLGRIND 1
#endif

#include "Children.h"
#include "app/Startup.h"

// Xlib's macros (None, Bool, Status) clash with Qt's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

using namespace studtest::bench;

constexpr int commandFd = 4;  // the child reads the parent's commands here; it answers on 3

// ---------------------------------------------------------------- the children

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
            tellPlace("q" + std::to_string(n), view.widgetFor(form.questionButton(n)));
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

// ---------------------------------------------------------------- the parent's X side

// WINDOW_BENCH_LOG=1 lists every damage report of the start-ups and presses on standard error.
bool logging()
{
    static const bool on = std::getenv("WINDOW_BENCH_LOG") != nullptr;
    return on;
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
    std::exit(1);
}

struct Damage {
    Clock::time_point at;
    XRectangle area;
};

// A memory segment the server copies a window's pixels into. Read through the connection, a
// whole window takes milliseconds, during which the reports that come meanwhile wait to be
// noted, the later the larger the window.
class SharedImage {
public:
    ~SharedImage() { close(); }

    bool open(Display* x, Visual* visual, int depth, int width, int height)
    {
        close();
        if (!XShmQueryExtension(x))
            return false;
        const int bytesPerPixel = depth > 16 ? 4 : depth > 8 ? 2 : 1;
        info_.shmid = ::shmget(IPC_PRIVATE, static_cast<std::size_t>(width) * height * bytesPerPixel + 4096,
                               IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return false;
        info_.shmaddr = static_cast<char*>(::shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        const bool attached = info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(x, &info_);
        XSync(x, False);
        ::shmctl(info_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
        if (!attached) {
            if (info_.shmaddr != reinterpret_cast<char*>(-1))
                ::shmdt(info_.shmaddr);
            return false;
        }
        // Touched now, not at the first read, which would take the faults' time.
        std::memset(info_.shmaddr, 0, static_cast<std::size_t>(width) * height * bytesPerPixel);
        x_ = x;
        visual_ = visual;
        depth_ = depth;
        return true;
    }

    void close()
    {
        if (!x_)
            return;
        XShmDetach(x_, &info_);
        XSync(x_, False);
        ::shmdt(info_.shmaddr);
        x_ = nullptr;
    }

    bool isOpen() const { return x_ != nullptr; }

    // The pixels of the area, or null; release() gives the image up.
    XImage* read(Window window, int x, int y, unsigned width, unsigned height)
    {
        XImage* image = XShmCreateImage(x_, visual_, static_cast<unsigned>(depth_), ZPixmap, info_.shmaddr,
                                        &info_, width, height);
        if (image && !XShmGetImage(x_, window, image, x, y, AllPlanes)) {
            release(image);
            image = nullptr;
        }
        return image;
    }

    static void release(XImage* image)
    {
        image->data = nullptr;  // the segment's, not the image's to free
        XDestroyImage(image);
    }

private:
    Display* x_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    XShmSegmentInfo info_{};
};

// One connection to the server: the test extension's presses, and the damage of the one
// window a child maps, read back against a copy of what it showed before.
class Screen {
public:
    Screen()
    {
        x_ = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!x_ || !XTestQueryExtension(x_, &event, &error, &major, &minor))
            fail("no X server with the XTEST extension; run under xvfb-run -a");
        if (!XDamageQueryExtension(x_, &damageEvent_, &error))
            fail("the X server has no DAMAGE extension");
        XDamageQueryVersion(x_, &major, &minor);
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
    }

    Window window() const { return window_; }
    std::pair<int, int> size() const { return {width_, height_}; }

    // Asks the window to close, as a window manager's close button does.
    void close()
    {
        if (window_ == 0)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, window_, False, NoEventMask, &event);
        XFlush(x_);
    }

    // A digest of everything the window shows now, read from the server.
    std::size_t digest()
    {
        const std::vector<unsigned long> pixels =
            grab(XRectangle{0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(height_)});
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(pixels.data()),
                                                              pixels.size() * sizeof(unsigned long)));
    }

    // Waits for a new top-level window to be mapped and watches its damage from then on.
    void awaitMap(int timeoutMs)
    {
        window_ = 0;
        const Clock::time_point start = Clock::now();
        while (window_ == 0) {
            if (millisSince(start) > timeoutMs)
                fail("no window was mapped");
            pump(5);
        }
    }

    void forget()
    {
        if (damage_)
            XDamageDestroy(x_, damage_);
        damage_ = 0;
        window_ = 0;
        damages_.clear();
        shared_.close();
        XSync(x_, False);
    }

    // Reads what the server has sent for up to `ms`, noting each damage report's arrival.
    void pump(int ms)
    {
        if (XPending(x_) == 0) {
            pollfd waiting{ConnectionNumber(x_), POLLIN, 0};
            ::poll(&waiting, 1, ms);
        }
        const Clock::time_point now = Clock::now();
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
            if (event.type == MapNotify && window_ == 0 && !event.xmap.override_redirect &&
                event.xmap.window != probe_) {
                window_ = event.xmap.window;
                damage_ = XDamageCreate(x_, window_, XDamageReportRawRectangles);
                XWindowAttributes attributes;
                XGetWindowAttributes(x_, window_, &attributes);
                width_ = attributes.width;
                height_ = attributes.height;
                pixelMask_ = attributes.depth >= 32 ? 0xFFFFFFFFUL : (1UL << attributes.depth) - 1;
                shared_.open(x_, attributes.visual, attributes.depth, width_, height_);
                shown_.assign(static_cast<std::size_t>(width_ * height_), 0);
                known_.assign(shown_.size(), 0);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (notify.drawable == window_)
                    damages_.push_back({now, notify.area});
            }
        }
    }

    // The damage reports so far, each read back: those that changed a pixel of the copy, and
    // how many changed none.
    struct Frame {
        Clock::time_point at;
        bool uniform = false;  // it filled its area with one colour
        XRectangle area;
    };
    struct Frames {
        std::vector<Frame> changed;
        std::optional<Clock::time_point> lastReport;  // of any report, changed pixels or not
        int idle = 0;
        long idleArea = 0;
    };
    Frames takeFrames()
    {
        Frames frames;
        for (const Damage& damage : damages_) {
            frames.lastReport = damage.at;
            bool uniform = true;
            const int changed = readBack(damage.area, uniform);
            if (changed > 0) {
                frames.changed.push_back({damage.at, uniform, damage.area});
            } else {
                ++frames.idle;
                if (logging())
                    std::fprintf(stderr, "      no change %dx%d+%d+%d\n", damage.area.width,
                                 damage.area.height, damage.area.x, damage.area.y);
                frames.idleArea += static_cast<long>(damage.area.width) * damage.area.height;
            }
        }
        damages_.clear();
        return frames;
    }

    // Reading back waits on the server, which meanwhile draws nothing for the program: during a
    // press the reports are only noted, and read back once the window is quiet.
    enum class ReadBack : std::uint8_t { AtOnce, WhenQuiet };

    // Until nothing has been drawn for `quietMs`; the times of the frames that changed pixels.
    Frames settle(int quietMs, int limitMs = 20000, ReadBack readBack = ReadBack::AtOnce)
    {
        Frames all;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        std::size_t noted = 0;
        for (;;) {
            pump(2);
            if (readBack == ReadBack::WhenQuiet) {
                if (damages_.size() > noted) {
                    noted = damages_.size();
                    last = Clock::now();
                }
            } else if (!damages_.empty()) {
                Frames part = takeFrames();
                all.idle += part.idle;
                all.lastReport = part.lastReport;
                all.idleArea += part.idleArea;
                all.changed.insert(all.changed.end(), part.changed.begin(), part.changed.end());
                last = Clock::now();
            }
            if (millisSince(last) >= quietMs)
                return readBack == ReadBack::WhenQuiet ? takeFrames() : all;
            if (millisSince(start) > limitMs)
                fail("the window never went quiet");
        }
    }

    void moveTo(int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(x_, -1, rootX, rootY, CurrentTime);
        XFlush(x_);
    }

    Clock::time_point click()
    {
        XTestFakeButtonEvent(x_, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_, 1, False, CurrentTime);
        const Clock::time_point at = Clock::now();
        XFlush(x_);
        return at;
    }

    void key(KeySym keysym)
    {
        const KeyCode code = XKeysymToKeycode(x_, keysym);
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        XFlush(x_);
    }

    void focus()
    {
        XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
        XSync(x_, False);
    }

    // Lays a window of the server's own over part of the window and takes it away again:
    // the milliseconds until that part shows what it showed before, drawn anew by the program.
    std::optional<double> exposeProbe(XRectangle area, int timeoutMs)
    {
        settle(30);
        const std::vector<unsigned long> before = grab(area);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(x_, DefaultScreen(x_));
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), area.x, area.y, &rootX, &rootY, &child);
        probe_ =
            XCreateWindow(x_, DefaultRootWindow(x_), rootX, rootY, area.width, area.height, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(x_, probe_);
        XSync(x_, False);
        XDestroyWindow(x_, probe_);
        const Clock::time_point start = Clock::now();
        XSync(x_, False);
        probe_ = 0;
        for (;;) {
            pump(2);
            if (!damages_.empty()) {
                takeFrames();
                if (grab(area) == before)
                    return millisSince(start);
            }
            if (millisSince(start) > timeoutMs)
                return std::nullopt;
        }
    }

private:
    std::vector<unsigned long> grab(XRectangle area)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(x_, window_, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    // The number of pixels in `area` that differ from the copy; the copy takes them.
    int readBack(XRectangle area, bool& uniform)
    {
        const int x0 = std::clamp<int>(area.x, 0, width_), y0 = std::clamp<int>(area.y, 0, height_);
        const int x1 = std::clamp<int>(area.x + area.width, 0, width_);
        const int y1 = std::clamp<int>(area.y + area.height, 0, height_);
        if (x1 <= x0 || y1 <= y0)
            return 0;
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const auto width = static_cast<unsigned>(x1 - x0), height = static_cast<unsigned>(y1 - y0);
        XImage* image = shared_.isOpen() ? shared_.read(window_, x0, y0, width, height)
                                         : XGetImage(x_, window_, x0, y0, width, height, AllPlanes, ZPixmap);
        XSetErrorHandler(old);
        if (!image)
            return 0;
        int changed = 0;
        // XGetPixel costs a call a pixel: milliseconds for a whole window, during which the
        // reports that come meanwhile would wait to be noted. A 32-bit image in the client's
        // byte order is read in place.
        const bool inPlace = image->bits_per_pixel == 32 && image->byte_order == nativeByteOrder();
        const auto pixelAt = [&](int x, int y) -> unsigned long {
            if (!inPlace)
                return XGetPixel(image, x, y);
            std::uint32_t pixel;
            std::memcpy(&pixel, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line + x * 4,
                        4);
            return pixel & pixelMask_;
        };
        const unsigned long first = pixelAt(0, 0);
        uniform = true;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned long pixel = pixelAt(x - x0, y - y0);
                uniform = uniform && pixel == first;
                const auto i = static_cast<std::size_t>(y * width_ + x);
                if (!known_[i] || shown_[i] != pixel) {
                    ++changed;
                    shown_[i] = pixel;
                    known_[i] = 1;
                }
            }
        if (shared_.isOpen())
            SharedImage::release(image);
        else
            XDestroyImage(image);
        return changed;
    }

    static int nativeByteOrder()
    {
        const std::uint32_t one = 1;
        std::uint8_t low;
        std::memcpy(&low, &one, 1);
        return low == 1 ? LSBFirst : MSBFirst;
    }

    Display* x_ = nullptr;
    int damageEvent_ = 0;
    unsigned long pixelMask_ = 0;  // the bits of a pixel the window's depth uses
    Window window_ = 0, probe_ = 0;
    ::Damage damage_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<unsigned long> shown_;
    std::vector<std::uint8_t> known_;  // a byte a pixel, quicker to read than bits
    SharedImage shared_;
    std::vector<Damage> damages_;
};

// ---------------------------------------------------------------- a child, driven

class Child {
public:
    Child(Screen& screen, const char* kind, const std::vector<std::string>& wrapper = {},
          const std::string& folder = {})
        : screen_(screen), kind_(kind)
    {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            fail(std::strerror(errno));
        std::vector<std::string> args = wrapper;
        args.push_back(wrapper.empty() ? kind : fs::read_symlink("/proc/self/exe").string());
        args.insert(args.end(), {"child", kind});
        started = Clock::now();
        pid_ = ::fork();
        if (pid_ < 0)
            fail(std::strerror(errno));
        if (pid_ == 0) {
            // Out of the way first: either end may already be 3 or 4, where dup2 would do nothing.
            const int lines = ::fcntl(fromChild[1], F_DUPFD_CLOEXEC, 10);
            const int commands = ::fcntl(toChild[0], F_DUPFD_CLOEXEC, 10);
            if (::dup2(lines, 3) < 0 || ::dup2(commands, commandFd) < 0 ||
                (!folder.empty() && ::chdir(folder.c_str()) != 0))
                std::_Exit(126);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            if (wrapper.empty())
                ::execv("/proc/self/exe", argv.data());
            else
                ::execvp(argv[0], argv.data());
            std::_Exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = toChild[1];
        lines_ = fromChild[0];
    }

    ~Child()
    {
        screen_.forget();  // while the window, and so its damage, is still there
        send("quit");
        ::close(commands_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(lines_);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(std::string(kind_) + " child ended with status " + std::to_string(status));
    }

    Clock::time_point started;

    void send(const std::string& command) const
    {
        const std::string line = command + "\n";
        if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            fail("the child's command pipe is closed");
    }

    // The lines of the answer to `command`, up to its end line.
    std::vector<std::string> ask(const std::string& command, const char* endLine = "end",
                                 int timeoutMs = 60000)
    {
        send(command);
        std::vector<std::string> lines;
        const Clock::time_point start = Clock::now();
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line == endLine)
                    return lines;
                lines.push_back(std::move(line));
            }
            pollfd waiting{lines_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(lines_, buffer, sizeof buffer);
                if (got <= 0)
                    fail(std::string(kind_) + " child ended");
                pending_.append(buffer, static_cast<std::size_t>(got));
            }
            screen_.pump(0);
            if (millisSince(start) > timeoutMs)
                fail(std::string(kind_) + " child did not answer " + command);
        }
    }

    struct State {
        int question = 0, daleeVisible = 0, daleeEnabled = 0, resultShown = 0, recordFailed = 0, answered = 0;
    };
    struct Where {
        std::map<std::string, std::pair<int, int>> places;
        State state;
        bool has(const std::string& name) const { return places.count(name) != 0; }
    };
    Where where()
    {
        Where result;
        for (const std::string& line : ask("where")) {
            std::istringstream in(line);
            std::string word, name;
            in >> word;
            if (word == "at") {
                int x = 0, y = 0;
                in >> name >> x >> y;
                result.places[name] = {x, y};
            } else if (word == "state") {
                State& s = result.state;
                in >> s.question >> s.daleeVisible >> s.daleeEnabled >> s.resultShown >> s.recordFailed >>
                    s.answered;
            }
        }
        return result;
    }

    double peakMiB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atof(line.c_str() + 6) / 1024.0;
        return 0;
    }

    pid_t pid() const { return pid_; }

private:
    Screen& screen_;
    const char* kind_;
    pid_t pid_ = -1;
    int commands_ = -1, lines_ = -1;
    std::string pending_;
};

struct Timing {
    int moveQuietMs = 25;   // nothing drawn for this long after the pointer moved
    int pressQuietMs = 40;  // a press is answered once nothing is drawn for this long
    int startQuietMs = 400;
};

// Presses what lies at `place` and returns the milliseconds from the press to the last damage
// report before the window went quiet. Read back only then, a press drawn and undrawn (a push
// button's down look) changes no pixel, though both frames were drawn; none at all is a failure.
double timedPress(Screen& screen, std::pair<int, int> place, const Timing& timing)
{
    screen.moveTo(place.first, place.second);
    screen.settle(timing.moveQuietMs);
    const Clock::time_point press = screen.click();
    const Screen::Frames frames = screen.settle(timing.pressQuietMs, 20000, Screen::ReadBack::WhenQuiet);
    if (!frames.lastReport)
        fail("a press at " + std::to_string(place.first) + "," + std::to_string(place.second) +
             " drew nothing");
    const double ms = std::chrono::duration<double, std::milli>(*frames.lastReport - press).count();
    if (logging())
        std::fprintf(stderr, "press %d,%d: %.2f ms, %zu reports changed pixels, %d did not\n", place.first,
                     place.second, ms, frames.changed.size(), frames.idle);
    return ms;
}

struct Startup {
    double firstMs = 0, lastMs = 0, lastReportMs = 0, peakMiB = 0;
    int idle = 0;
    long idleArea = 0;
};

Startup measureStartup(Screen& screen, Child& child, const Timing& timing)
{
    screen.awaitMap(30000);
    // As a desktop's window manager does, the new window is given the focus and is active
    // while it settles.
    screen.focus();
    // The server fills the newly mapped window with its background before the program draws:
    // that is not the program's frame.
    Startup result;
    Screen::Frames frames;
    auto first = frames.changed.end();
    const Clock::time_point mapped = Clock::now();
    while (first == frames.changed.end()) {
        if (millisSince(mapped) > 60000)
            fail("the window drew nothing");
        const Screen::Frames part = screen.settle(timing.startQuietMs, 60000);
        frames.idle += part.idle;
        frames.idleArea += part.idleArea;
        if (part.lastReport)
            frames.lastReport = part.lastReport;
        frames.changed.insert(frames.changed.end(), part.changed.begin(), part.changed.end());
        first = std::find_if(frames.changed.begin(), frames.changed.end(),
                             [](const Screen::Frame& f) { return !f.uniform; });
    }
    if (logging())
        for (const Screen::Frame& f : frames.changed)
            std::fprintf(stderr, "  %.2f ms %dx%d+%d+%d%s\n",
                         std::chrono::duration<double, std::milli>(f.at - child.started).count(),
                         f.area.width, f.area.height, f.area.x, f.area.y, f.uniform ? " uniform" : "");
    if (logging())
        std::fprintf(stderr, "  %d reports changed nothing, %ld pixels\n", frames.idle, frames.idleArea);
    result.idle = frames.idle;
    result.idleArea = frames.idleArea;
    result.firstMs = std::chrono::duration<double, std::milli>(first->at - child.started).count();
    result.lastMs =
        std::chrono::duration<double, std::milli>(frames.changed.back().at - child.started).count();
    result.lastReportMs =
        std::chrono::duration<double, std::milli>(*frames.lastReport - child.started).count();
    result.peakMiB = child.peakMiB();

    return result;
}

// Gives the window the keyboard, as a desktop would on a click, and types the three names, a
// letter each with Enter after it, as a student would; then "Далее" is there to press.
Child::Where typeNames(Screen& screen, Child& child, const Timing& timing)
{
    screen.focus();
    screen.settle(timing.startQuietMs);
    for (int field = 0; field < 3; ++field) {
        screen.key(XK_a);
        screen.key(XK_Return);
        screen.settle(timing.moveQuietMs);
    }
    for (int tries = 0; tries < 20; ++tries) {
        Child::Where where = child.where();
        if (where.state.daleeEnabled && where.has("Dalee"))
            return where;
        screen.settle(timing.startQuietMs);
    }
    fail("Далее is not enabled after the names");
}

struct Samples {
    std::map<std::string, std::vector<double>> ms;
    std::vector<Startup> starts;
    std::vector<std::pair<double, std::string>> slowest;  // press, what it was
    std::vector<double> endPeakMiB;                       // VmHWM once a child's presses are done
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// Starts a studtest child, types the names and presses "Далее"; gives where question 1 is.
Child::Where startTest(Screen& screen, Child& child, Samples& samples, const Timing& timing)
{
    samples.starts.push_back(measureStartup(screen, child, timing));
    Child::Where where = typeNames(screen, child, timing);
    samples.ms["start"].push_back(timedPress(screen, where.places.at("Dalee"), timing));
    where = child.where();
    if (where.state.question != 1)
        fail("Далее did not show question 1");
    return where;
}

// A child that only starts the test: "Далее" comes once an attempt, and one sample a child
// would leave its percentiles to a handful.
void startingChild(Screen& screen, Samples& samples, const Timing& timing)
{
    Child child(screen, "studtest");
    startTest(screen, child, samples, timing);
}

void studtestChild(Screen& screen, Samples& samples, int presses, const Timing& timing)
{
    Child child(screen, "studtest");
    Child::Where where = startTest(screen, child, samples, timing);

    constexpr int count = studtest::content::QuestionBank::questionCount;
    int current = 1;
    for (int i = 0; i < presses; ++i) {
        const int next = current % count + 1;
        const double ms = timedPress(screen, where.places.at("q" + std::to_string(next)), timing);
        samples.ms["question"].push_back(ms);
        samples.slowest.push_back(
            {ms, "question " + std::to_string(current) + " to " + std::to_string(next)});
        current = next;
    }
    if (child.where().state.question != current)
        fail("the question buttons did not show their questions");

    // Every question answered in order: options chosen twice, statements checked three times.
    for (int q = 1; q <= count; ++q) {
        if (current != q) {
            timedPress(screen, where.places.at("q" + std::to_string(q)), timing);
            current = q;
        }
        const Child::Where here = child.where();
        const bool single = here.has("opt0");
        for (int k = 0; k < (single ? 2 : 3); ++k) {
            const std::string target = (single ? "opt" : "st") + std::to_string(k);
            if (!here.has(target))
                fail("no " + target + " on question " + std::to_string(q));
            const double ms = timedPress(screen, here.places.at(target), timing);
            samples.ms[single ? "option" : "statement"].push_back(ms);
        }
    }
    where = child.where();
    if (where.state.answered != count || !where.state.daleeVisible)
        fail("Результат is not shown after every question was answered");
    samples.ms["result"].push_back(timedPress(screen, where.places.at("Dalee"), timing));
    where = child.where();
    if (!where.state.resultShown || where.state.recordFailed)
        fail("the result was not shown with its record written");
    samples.endPeakMiB.push_back(child.peakMiB());
}

void blankChild(Screen& screen, Samples& samples, int presses, const Timing& timing)
{
    Child child(screen, "blank");
    samples.starts.push_back(measureStartup(screen, child, timing));
    screen.focus();
    screen.settle(timing.startQuietMs);
    const auto button = child.where().places.at("button");
    for (int i = 0; i < presses; ++i)
        samples.ms["click"].push_back(timedPress(screen, button, timing));
    samples.endPeakMiB.push_back(child.peakMiB());
}

// The blank window's start-up beside each starting studtest child's.
void startedBlankChild(Screen& screen, Samples& samples, const Timing& timing)
{
    Child child(screen, "blank");
    samples.starts.push_back(measureStartup(screen, child, timing));
}

std::vector<double> startupValues(const Samples& s, double Startup::*field)
{
    std::vector<double> values;
    for (const Startup& start : s.starts)
        values.push_back(start.*field);
    return values;
}

void printRound(int round, const Samples& ours, const Samples& blank)
{
    const std::vector<double>& clicks = blank.ms.at("click");
    std::printf("\nround %d: %zu studtest children, %zu blank ones, in turns\n", round, ours.starts.size(),
                blank.starts.size());
    std::printf("%-34s %6s %8s %8s %8s %8s   %s\n", "press", "count", "p50 ms", "p90 ms", "p99 ms", "max ms",
                "p50 / p90 / p99 against the blank button");
    const auto row = [&](const char* name, const std::vector<double>& values) {
        std::printf("%-34s %6zu %8.2f %8.2f %8.2f %8.2f   %.2f / %.2f / %.2f\n", name, values.size(),
                    percentile(values, 0.5), percentile(values, 0.9), percentile(values, 0.99),
                    percentile(values, 1.0), percentile(values, 0.5) / percentile(clicks, 0.5),
                    percentile(values, 0.9) / percentile(clicks, 0.9),
                    percentile(values, 0.99) / percentile(clicks, 0.99));
    };
    row("blank window's button", clicks);
    const std::pair<const char*, const char*> rows[]{{"start", "Далее to question 1"},
                                                     {"question", "question button"},
                                                     {"option", "answer option"},
                                                     {"statement", "statement"},
                                                     {"result", "Результат, record written"}};
    for (const auto& [key, name] : rows)
        if (ours.ms.count(key))
            row(name, ours.ms.at(key));

    std::printf("%-34s %10s %10s %10s   %s\n", "start-up, from fork", "studtest", "blank", "ratio",
                "(medians)");
    const auto startRow = [&](const char* name, double Startup::*field, const char* unit) {
        const double a = percentile(startupValues(ours, field), 0.5),
                     b = percentile(startupValues(blank, field), 0.5);
        std::printf("%-34s %7.2f %-3s %6.2f %-3s %8.3f\n", name, a, unit, b, unit, a / b);
    };
    startRow("first frame the program drew", &Startup::firstMs, "ms");
    startRow("last frame before quiet", &Startup::lastMs, "ms");
    startRow("last damage report, changed or not", &Startup::lastReportMs, "ms");
    startRow("peak memory (VmHWM)", &Startup::peakMiB, "MiB");
    // The whole run's peak: studtest's with every question shown and the record written.
    const double ourEnd = percentile(ours.endPeakMiB, 0.5), blankEnd = percentile(blank.endPeakMiB, 0.5);
    std::printf("%-34s %7.2f %-3s %6.2f %-3s %8.3f\n", "peak memory at the end of the run", ourEnd, "MiB",
                blankEnd, "MiB", ourEnd / blankEnd);
    long ourIdle = 0, blankIdle = 0;
    for (const Startup& s : ours.starts)
        ourIdle += s.idle;
    for (const Startup& s : blank.starts)
        blankIdle += s.idle;
    std::printf("start-up damage reports that changed no pixel, per child: studtest %.1f, blank %.1f\n",
                static_cast<double>(ourIdle) / static_cast<double>(ours.starts.size()),
                static_cast<double>(blankIdle) / static_cast<double>(blank.starts.size()));
    std::vector<std::pair<double, std::string>> slowest = ours.slowest;
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("slowest question presses:");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, slowest.size()); ++i)
        std::printf(" %.1f ms (%s)%s", slowest[i].first, slowest[i].second.c_str(), i + 1 < 5 ? "," : "");
    std::printf("\n");
    std::fflush(stdout);
}

// Children of each kind that only start, after each whole attempt and blank child.
constexpr int startingChildren = 2;

int runRounds(int rounds, int children, int presses)
{
    ::signal(SIGPIPE, SIG_IGN);  // a child that died is told by its status
    const ScratchFolder scratch("window_bench");
    Screen screen;
    const Timing timing;
    std::printf(
        "%d rounds of %d studtest and %d blank children in turns; %d question presses each, then every\n"
        "question answered and Результат; the blank window's button pressed as often. Times from the\n"
        "press (or the fork) to the last frame that changed pixels, read back from the X server.\n"
        "After each pair, %d of each kind only start (studtest up to question 1), for more starts.\n",
        rounds, children, children, presses, startingChildren);
    {
        // Unmeasured: warms the file cache for both.
        Samples warm;
        studtestChild(screen, warm, 5, timing);
        blankChild(screen, warm, 5, timing);
    }
    for (int round = 1; round <= rounds; ++round) {
        Samples ours, blank;
        for (int i = 0; i < children; ++i) {
            studtestChild(screen, ours, presses, timing);
            blankChild(screen, blank, presses + 60, timing);
            for (int extra = 0; extra < startingChildren; ++extra) {
                startingChild(screen, ours, timing);
                startedBlankChild(screen, blank, timing);
            }
        }
        printRound(round, ours, blank);
    }
    return 0;
}

// Every question answered, each with its first option or statement, untimed; then
// "Результат" is there.
Child::Where answerAll(Screen& screen, Child& child, const Timing& timing)
{
    Child::Where where = typeNames(screen, child, timing);
    timedPress(screen, where.places.at("Dalee"), timing);
    where = child.where();
    constexpr int count = studtest::content::QuestionBank::questionCount;
    for (int q = 1; q <= count; ++q) {
        // Appended, not "q" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
        if (q > 1)
            timedPress(screen, where.places.at(std::string("q").append(std::to_string(q))), timing);
        const Child::Where here = child.where();
        timedPress(screen, here.places.at(here.has("opt0") ? "opt0" : "st0"), timing);
    }
    where = child.where();
    if (where.state.answered != count || !where.state.daleeVisible)
        fail("Результат is not shown after every question was answered");
    return where;
}

// "Результат" while the report's folder does not answer: a FUSE mount (bindfs) over a folder
// of the scratch folder, its process stopped for `stallMs` from just before the press. Meanwhile
// the window's event loop is asked for its state, and part of the window is covered and
// uncovered to see it drawn again; the blank window is asked the same way.
int runSlow(int stallMs)
{
    ::signal(SIGPIPE, SIG_IGN);
    const ScratchFolder scratch("window_bench");
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0)
        fail("bindfs is missing: tools/setup.sh bindfs");
    const fs::path under = fs::current_path() / "disk", mount = fs::current_path() / "slow";
    fs::create_directories(under);
    fs::create_directories(mount);
    const pid_t fuse = ::fork();
    if (fuse == 0) {
        ::execlp("bindfs", "bindfs", "-f", under.c_str(), mount.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    struct stat a {
    }, b{};
    for (int i = 0; i < 100 && (::stat(under.c_str(), &a) != 0 || ::stat(mount.c_str(), &b) != 0 ||
                                a.st_dev == b.st_dev);
         ++i)
        ::usleep(50000);
    if (a.st_dev == b.st_dev)
        fail("bindfs did not mount (FUSE needs /dev/fuse and root, or fuse's group)");

    Screen screen;
    const Timing timing;
    struct Answers {
        std::vector<double> pings, exposes;
        int unanswered = 0;
    };
    const auto probe = [&](Child& child, Answers& answers, int forMs, XRectangle area) {
        const Clock::time_point start = Clock::now();
        while (millisSince(start) < forMs) {
            // A window that does not draw is not asked anything more: it would not answer.
            const std::optional<double> drawn = screen.exposeProbe(area, forMs);
            if (!drawn) {
                ++answers.unanswered;
                break;
            }
            answers.exposes.push_back(*drawn);
            const Clock::time_point asked = Clock::now();
            child.where();
            answers.pings.push_back(millisSince(asked));
            screen.settle(100);
        }
    };
    Answers ours, blank;
    double pressMs = 0, outcomeMs = 0;
    {
        Child child(screen, "studtest", {}, mount.string());
        measureStartup(screen, child, timing);
        const Child::Where where = answerAll(screen, child, timing);
        ::kill(fuse, SIGSTOP);
        const auto dalee = where.places.at("Dalee");
        screen.moveTo(dalee.first, dalee.second);
        screen.settle(timing.moveQuietMs);
        const Clock::time_point press = screen.click();
        const Screen::Frames frames = screen.settle(timing.pressQuietMs);
        pressMs = frames.changed.empty() ? -1 : millisSince(press) - timing.pressQuietMs;
        probe(child, ours, stallMs, XRectangle{24, 24, 200, 40});
        const Clock::time_point resumed = Clock::now();
        ::kill(fuse, SIGCONT);
        for (;;) {
            const Child::State state = child.where().state;
            if (state.resultShown && !state.recordFailed)
                break;
            if (millisSince(resumed) > 10000)
                fail("the record was not written once the folder answered again");
            screen.settle(5);
        }
        outcomeMs = millisSince(resumed);
    }
    {
        Child child(screen, "blank");
        measureStartup(screen, child, timing);
        probe(child, blank, stallMs, XRectangle{10, 10, 60, 20});
    }
    ::kill(fuse, SIGTERM);
    ::waitpid(fuse, nullptr, 0);
    ::umount2(mount.c_str(), MNT_DETACH);

    std::error_code error;
    const bool written = fs::file_size(under / "Reports" / "Report.rtf", error) > 0 && !error;
    std::printf("\"Результат\" with the report's folder stopped for %d ms (bindfs, its process stopped)\n\n",
                stallMs);
    if (pressMs < 0)
        std::printf("the press drew nothing while the folder stalled; ");
    else
        std::printf("press to its last frame: %.2f ms; ", pressMs);
    std::printf("the outcome on screen %.1f ms after the folder answered again; the record %s\n", outcomeMs,
                written ? "written" : "MISSING");
    std::printf("%-44s %6s %9s %9s %10s\n", "while the folder stalls", "count", "p50 ms", "max ms",
                "unanswered");
    const auto row = [](const char* name, const std::vector<double>& values, int unanswered) {
        std::printf("%-44s %6zu %9.2f %9.2f %10d\n", name, values.size(), percentile(values, 0.5),
                    percentile(values, 1.0), unanswered);
    };
    row("studtest: its event loop answers the bench", ours.pings, 0);
    row("  covered part drawn again", ours.exposes, ours.unanswered);
    row("blank window: its event loop answers", blank.pings, 0);
    row("  covered part drawn again", blank.exposes, blank.unanswered);
    return written ? 0 : 1;
}

// Instructions per action, from callgrind's counts dumped by the child between the presses.
// The counts are those of the child's own threads, from the end of one action to the end of
// the next, so they also hold the little the event loop does while it waits.
long dumpedInstructions(const std::string& file)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atol(line.c_str() + line.find(':') + 1);
    return -1;
}

int runCount()
{
    ::signal(SIGPIPE, SIG_IGN);
    // The dumps stay for callgrind_annotate, one file per action in this order.
    const fs::path kept = fs::current_path() / "window_bench-callgrind";
    fs::remove_all(kept);
    fs::create_directories(kept);
    const ScratchFolder scratch("window_bench");
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        fail("valgrind is missing: tools/setup.sh valgrind");
    Screen screen;
    Timing timing;
    // Below the half second of a field's blinking caret, which would never let it go quiet.
    timing.moveQuietMs = 300;
    timing.pressQuietMs = 450;
    timing.startQuietMs = 450;
    const std::string out = (kept / "callgrind.out").string();
    std::vector<std::pair<std::string, std::string>> actions;  // name, dump file
    int dumps = 0;
    const auto count = [&](Child& child, const std::string& name) {
        child.ask("count " + name, "counted");
        ++dumps;
        actions.push_back({name, out + "." + std::to_string(child.pid()) + "." + std::to_string(dumps)});
    };
    {
        Child child(screen, "studtest",
                    {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out + ".%p"});
        measureStartup(screen, child, timing);
        count(child, "start-up, settled");
        Child::Where where = typeNames(screen, child, timing);
        count(child, "(names typed)");
        timedPress(screen, where.places.at("Dalee"), timing);
        count(child, "Далее to question 1");
        where = child.where();
        constexpr int questions = studtest::content::QuestionBank::questionCount;
        for (int n = 2; n <= questions; ++n) {
            // Appended, not "q" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
            timedPress(screen, where.places.at(std::string("q").append(std::to_string(n))), timing);
            count(child, "question " + std::to_string(n - 1) + " to " + std::to_string(n));
        }
        for (int q : {1, 19}) {
            timedPress(screen, where.places.at("q" + std::to_string(q)), timing);
            count(child, "(question " + std::to_string(q) + ")");
            const Child::Where here = child.where();
            const std::string target = here.has("opt1") ? "opt1" : "st1";
            timedPress(screen, here.places.at(target), timing);
            count(child, target == "opt1" ? "answer option" : "statement");
            // The first choice takes the focus from the options' frame; the next, from an option.
            if (target == "opt1") {
                timedPress(screen, here.places.at("opt2"), timing);
                count(child, "answer option, the next");
            }
        }
    }
    std::printf(
        "instructions of the studtest child per action (callgrind; the child's threads together)\n\n");
    for (const auto& [name, file] : actions) {
        const long n = dumpedInstructions(file);
        std::printf("%12.3f M  %s  (%s)\n", static_cast<double>(n) / 1e6, name.c_str(),
                    fs::path(file).filename().c_str());
    }
    return 0;
}

// ---------------------------------------------------------------- the Windows program under wine

// The folder of `window_bench wine` (tools/wine-bench.sh lays it out): the student's program
// and, built the same way and beside it so that they load the same DLLs, a blank Qt window
// and a bare window of Windows' own controls, for the part that is wine's.
const char* const wineProgram = "/usr/lib/wine/wine64";
const char* const wineServer = "/usr/lib/wine/wineserver64";

struct WineKind {
    const char* program;
};
const WineKind wineStudtest{"studtest.exe"}, wineBlank{"blank-window.exe"}, wineBare{"bare-window.exe"};
// Both blank windows' button, where bench/wine puts it.
constexpr std::pair<int, int> wineBlankButton{56, 84};

// `launcher` is the words before wine's: the user and wine's settings.
pid_t startUnder(const std::vector<std::string>& launcher, const std::vector<std::string>& words,
                 const std::string& folder)
{
    std::vector<std::string> args = launcher;
    args.insert(args.end(), words.begin(), words.end());
    const pid_t pid = ::fork();
    if (pid < 0)
        fail(std::strerror(errno));
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if ((!folder.empty() && ::chdir(folder.c_str()) != 0) || null < 0 || ::dup2(null, 1) < 0)
            std::_Exit(126);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A Windows program under wine. It has no line to the benchmark: where to press comes from
// the form itself, and what a press did from the screen.
class WineChild {
public:
    WineChild(Screen& screen, const std::vector<std::string>& launcher, const std::string& folder,
              const WineKind& kind, const std::string& runIn)
        : screen_(screen), kind_(kind)
    {
        started = Clock::now();
        pid_ = startUnder(launcher, {wineProgram, folder + "/" + kind.program}, runIn);
    }

    ~WineChild()
    {
        screen_.close();
        screen_.forget();
        const Clock::time_point asked = Clock::now();
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (millisSince(asked) > 20000) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                fail(std::string(kind_.program) + " did not close when asked");
            }
            ::usleep(2000);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(std::string(kind_.program) + " ended with status " + std::to_string(status));
    }
    WineChild(const WineChild&) = delete;
    WineChild& operator=(const WineChild&) = delete;

    Clock::time_point started;

    // Wine's process is the program's: its peak is the program's, wine's own pages and all.
    double peakMiB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atof(line.c_str() + 6) / 1024.0;
        return 0;
    }

private:
    Screen& screen_;
    const WineKind& kind_;
    pid_t pid_ = -1;
};

// From the fork of wine: the first frame the program drew (the server's fill of a new window
// is not the program's), and the window ready: a letter typed into its focused field at that
// first frame, shown. The letter's frame is the last before the window goes quiet.
struct WineStartup {
    double firstMs = 0, readyMs = 0, peakMiB = 0;
    bool letterShown = false;
};

WineStartup measureWineStartup(Screen& screen, WineChild& child, const Timing& timing)
{
    screen.awaitMap(60000);
    screen.focus();
    const auto since = [&](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - child.started).count();
    };
    WineStartup result;
    std::optional<Clock::time_point> first;
    while (!first) {
        if (millisSince(child.started) > 60000)
            fail("the window drew nothing");
        screen.pump(1);
        for (const Screen::Frame& frame : screen.takeFrames().changed)
            if (!frame.uniform && !first)
                first = frame.at;
    }
    screen.key(XK_a);
    const Clock::time_point typed = Clock::now();
    const Screen::Frames rest = screen.settle(timing.startQuietMs, 60000);
    result.firstMs = since(*first);
    result.letterShown = !rest.changed.empty() && rest.changed.back().at > typed;
    result.readyMs = since(result.letterShown ? rest.changed.back().at : *first);
    result.peakMiB = child.peakMiB();
    if (logging()) {
        std::fprintf(stderr, "  first frame %.2f ms, the letter typed at %.2f ms\n", result.firstMs,
                     since(typed));
        for (const Screen::Frame& f : rest.changed)
            std::fprintf(stderr, "  %.2f ms %dx%d+%d+%d%s\n", since(f.at), f.area.width, f.area.height,
                         f.area.x, f.area.y, f.uniform ? " uniform" : "");
    }
    return result;
}

struct WineSamples {
    std::map<std::string, std::vector<double>> ms;
    std::vector<WineStartup> starts;
    std::vector<std::pair<double, std::string>> slowest;  // press, what it was
};

struct WineRun {
    std::string folder, runIn;
    std::vector<std::string> launcher;
    Timing timing;
    std::pair<int, int> dalee;
    std::vector<std::pair<int, int>> questions;  // button n at [n - 1]
    std::pair<int, int> studtestSize, blankSize{240, 110};
    // What each question looks like, once pressed to: a later visit must look the same.
    std::map<int, std::size_t> looks;
};

void checkSize(Screen& screen, std::pair<int, int> expected, const char* what)
{
    if (screen.size() != expected)
        fail(std::string(what) + "'s window is " + std::to_string(screen.size().first) + "x" +
             std::to_string(screen.size().second) + ", not " + std::to_string(expected.first) + "x" +
             std::to_string(expected.second));
}

// Registers (a letter for each name, Enter after it) and presses "Далее"; then `presses`
// question buttons in turn, each checked to show its own question, the same at every visit.
void wineStudtestChild(Screen& screen, WineRun& run, WineSamples& samples, int presses)
{
    WineChild child(screen, run.launcher, run.folder, wineStudtest, run.runIn);
    samples.starts.push_back(measureWineStartup(screen, child, run.timing));
    checkSize(screen, run.studtestSize, "studtest.exe");
    // The first name has its letter already.
    screen.key(XK_Return);
    screen.settle(run.timing.moveQuietMs);
    for (int field = 1; field < 3; ++field) {
        screen.key(XK_a);
        screen.key(XK_Return);
        screen.settle(run.timing.moveQuietMs);
    }
    screen.settle(run.timing.startQuietMs);
    const std::size_t registration = screen.digest();
    samples.ms["start"].push_back(timedPress(screen, run.dalee, run.timing));
    if (screen.digest() == registration)
        fail("Далее did not leave the registration");
    constexpr int count = studtest::content::QuestionBank::questionCount;
    int current = 1;
    for (int i = 0; i < presses; ++i) {
        const int next = current % count + 1;
        const double ms = timedPress(screen, run.questions[static_cast<std::size_t>(next - 1)], run.timing);
        samples.ms["question"].push_back(ms);
        samples.slowest.push_back(
            {ms, "question " + std::to_string(current) + " to " + std::to_string(next)});
        const std::size_t look = screen.digest();
        if (const auto known = run.looks.find(next); known == run.looks.end()) {
            for (const auto& [other, otherLook] : run.looks)
                if (otherLook == look)
                    fail("questions " + std::to_string(other) + " and " + std::to_string(next) +
                         " look the same");
            run.looks[next] = look;
        } else if (known->second != look) {
            fail("question " + std::to_string(next) + " looks different at another visit");
        }
        current = next;
    }
}

void wineBlankChild(Screen& screen, WineRun& run, const WineKind& kind, WineSamples& samples, int presses)
{
    WineChild child(screen, run.launcher, run.folder, kind, run.runIn);
    samples.starts.push_back(measureWineStartup(screen, child, run.timing));
    checkSize(screen, run.blankSize, kind.program);
    for (int i = 0; i < presses; ++i)
        samples.ms["click"].push_back(timedPress(screen, wineBlankButton, run.timing));
}

void wineServerCommand(const WineRun& run, const char* option)
{
    waitFor(startUnder(run.launcher, {wineServer, option}, run.runIn));
}

std::vector<double> wineStartups(const WineSamples& samples, double WineStartup::*field)
{
    std::vector<double> values;
    for (const WineStartup& start : samples.starts)
        values.push_back(start.*field);
    return values;
}

void printWineRound(int round, const WineSamples& ours, const WineSamples& blank, const WineSamples& bare)
{
    const std::vector<double>& clicks = blank.ms.at("click");
    std::printf(
        "\nround %d: %zu studtest.exe, %zu blank-window.exe and %zu bare-window.exe started, in turns\n",
        round, ours.starts.size(), blank.starts.size(), bare.starts.size());
    std::printf("%-34s %6s %8s %8s %8s   %s\n", "press", "count", "p50 ms", "p90 ms", "max ms",
                "p50 / p90 against the blank button");
    const auto row = [&](const char* name, const std::vector<double>& values) {
        std::printf("%-34s %6zu %8.2f %8.2f %8.2f   %.2f / %.2f\n", name, values.size(),
                    percentile(values, 0.5), percentile(values, 0.9), percentile(values, 1.0),
                    percentile(values, 0.5) / percentile(clicks, 0.5),
                    percentile(values, 0.9) / percentile(clicks, 0.9));
    };
    row("bare window's button (no Qt)", bare.ms.at("click"));
    row("blank Qt window's button", clicks);
    row("question button", ours.ms.at("question"));
    row("Далее to question 1", ours.ms.at("start"));

    std::printf("%-34s %19s %19s %19s %15s\n", "start-up from fork, p50 / p90", "studtest", "blank Qt",
                "bare (no Qt)", "ratio p50 / p90");
    const auto startRow = [&](const char* name, double WineStartup::*field, const char* unit) {
        const std::vector<double> a = wineStartups(ours, field), b = wineStartups(blank, field),
                                  c = wineStartups(bare, field);
        std::printf("%-34s %8.1f / %6.1f %-3s%6.1f / %6.1f %-3s%6.1f / %6.1f %-3s %6.3f / %.3f\n", name,
                    percentile(a, 0.5), percentile(a, 0.9), unit, percentile(b, 0.5), percentile(b, 0.9),
                    unit, percentile(c, 0.5), percentile(c, 0.9), unit,
                    percentile(a, 0.5) / percentile(b, 0.5), percentile(a, 0.9) / percentile(b, 0.9));
    };
    startRow("first frame the program drew", &WineStartup::firstMs, "ms");
    startRow("ready: a letter typed then, shown", &WineStartup::readyMs, "ms");
    startRow("peak memory then (VmHWM)", &WineStartup::peakMiB, "MiB");
    const auto lost = [](const WineSamples& samples) {
        return std::count_if(samples.starts.begin(), samples.starts.end(),
                             [](const WineStartup& s) { return !s.letterShown; });
    };
    std::printf("starts whose letter drew nothing: studtest %td, blank %td, bare %td\n", lost(ours),
                lost(blank), lost(bare));
    std::vector<std::pair<double, std::string>> slowest = ours.slowest;
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("slowest question presses:");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, slowest.size()); ++i)
        std::printf(" %.1f ms (%s)%s", slowest[i].first, slowest[i].second.c_str(), i + 1 < 5 ? "," : "");
    std::printf("\n");
    std::fflush(stdout);
}

// A press is over once nothing is drawn for 100 ms, not the Linux benchmark's 40: a margin for
// wine's own handling of the drawing, though a press's frames came within 20 ms in every run seen.
int runWine(const std::string& folder, int rounds, int children, int presses,
            const std::vector<std::string>& launcher)
{
    ::signal(SIGPIPE, SIG_IGN);
    const ScratchFolder scratch("window_bench");
    WineRun run;
    run.folder = fs::absolute(folder).string();
    run.launcher = launcher;
    // Wine may run as another user: the scratch folder is passed through, its folder open.
    run.runIn = (fs::current_path() / "run").string();
    if (::chmod(".", 0711) != 0 || ::mkdir(run.runIn.c_str(), 0777) != 0 ||
        ::chmod(run.runIn.c_str(), 0777) != 0)
        fail("cannot make the folder the programs run in");
    run.timing.moveQuietMs = 40;
    run.timing.pressQuietMs = 100;
    for (const WineKind* kind : {&wineStudtest, &wineBlank, &wineBare})
        if (!fs::exists(run.folder + "/" + kind->program))
            fail(run.folder + " has no " + kind->program + "; tools/wine-bench.sh lays it out");
    {
        // Where the controls are, from the form the program makes: the view puts each at its bounds.
        studtest::ui::Application application;
        const studtest::app::TForm1 form{application};
        const auto centre = [](const studtest::ui::Rect& r) {
            return std::pair<int, int>{r.left + r.width / 2, r.top + r.height / 2};
        };
        run.dalee = centre(form.Dalee.bounds());
        for (int n = 1; n <= studtest::content::QuestionBank::questionCount; ++n)
            run.questions.push_back(centre(form.questionButton(n).bounds()));
        run.studtestSize = {form.clientWidth(), form.clientHeight()};
    }
    Screen screen;
    std::printf("%d rounds of %d children of each kind in turns under wine: studtest.exe registers,\n"
                "presses Далее and %d question buttons in turn; the blank Qt window and the bare one press\n"
                "their button as often. After each three, %d of each kind only start (studtest.exe up to\n"
                "question 1). Times from the press (or the fork of wine) to the last frame before %d ms\n"
                "(a start: %d ms) without one.\n",
                rounds, children, presses, startingChildren, run.timing.pressQuietMs,
                run.timing.startQuietMs);

    // Wine's own start, once a machine and once a server: kept out of the rounds.
    std::printf(
        "\nwith wine's server stopped before each (wineserver -k), so that the start also starts it and\n"
        "its services; first frame / ready (a letter typed at the first frame, shown):\n");
    for (int i = 0; i < 2; ++i) {
        for (const WineKind* kind : {&wineStudtest, &wineBlank, &wineBare}) {
            wineServerCommand(run, "-k");
            wineServerCommand(run, "-w");
            WineStartup start;
            {
                WineChild child(screen, run.launcher, run.folder, *kind, run.runIn);
                start = measureWineStartup(screen, child, run.timing);
            }
            std::printf("  %-18s %8.1f ms %8.1f ms%s\n", kind->program, start.firstMs, start.readyMs,
                        start.letterShown ? "" : " (the letter drew nothing)");
        }
    }
    std::fflush(stdout);
    // One server for the rest, which stays, and its services with it.
    wineServerCommand(run, "-k");
    wineServerCommand(run, "-w");
    wineServerCommand(run, "-p");
    {
        // Unmeasured: the server's services started, the file cache warm.
        WineSamples warm;
        wineStudtestChild(screen, run, warm, 5);
        wineBlankChild(screen, run, wineBlank, warm, 5);
        wineBlankChild(screen, run, wineBare, warm, 5);
    }
    for (int round = 1; round <= rounds; ++round) {
        WineSamples ours, blank, bare;
        for (int i = 0; i < children; ++i) {
            wineStudtestChild(screen, run, ours, presses);
            wineBlankChild(screen, run, wineBlank, blank, presses);
            wineBlankChild(screen, run, wineBare, bare, presses);
            // More starts, and more presses of Далее: each is one sample a child.
            for (int extra = 0; extra < startingChildren; ++extra) {
                wineStudtestChild(screen, run, ours, 0);
                wineBlankChild(screen, run, wineBlank, blank, 0);
                wineBlankChild(screen, run, wineBare, bare, 0);
            }
        }
        printWineRound(round, ours, blank, bare);
    }
    wineServerCommand(run, "-k");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "child") == 0) {
        if (std::strcmp(argv[2], "blank") == 0)
            return runBlank(argc, argv);
        if (std::strcmp(argv[2], "studtest") == 0)
            return runStudtest(argc, argv);
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "count") == 0)
        return runCount();
    if (argc >= 2 && std::strcmp(argv[1], "slow") == 0)
        return runSlow(argc > 2 ? std::atoi(argv[2]) : 3000);
    if (argc >= 3 && std::strcmp(argv[1], "wine") == 0) {
        // window_bench wine FOLDER [rounds [children [presses]]] -- LAUNCHER...
        int i = 3;
        std::vector<int> numbers;
        for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
            numbers.push_back(std::atoi(argv[i]));
        const std::vector<std::string> launcher(argv + std::min(i + 1, argc), argv + argc);
        const auto at = [&](std::size_t n, int fallback) {
            return numbers.size() > n ? numbers[n] : fallback;
        };
        const int rounds = at(0, 3), children = at(1, 5), presses = at(2, 100);
        if (numbers.size() > 3 || rounds < 1 || children < 1 || presses < 1) {
            std::fprintf(stderr,
                         "usage: window_bench wine FOLDER [rounds [children [presses]]] [-- LAUNCHER...]\n");
            return 2;
        }
        return runWine(argv[2], rounds, children, presses, launcher);
    }
    const auto number = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    const int rounds = number(1, 3), children = number(2, 10), presses = number(3, 100);
    if (rounds < 1 || children < 1 || presses < 1) {
        std::fprintf(stderr, "usage: window_bench [rounds [children [presses]]]\n");
        return 2;
    }
    return runRounds(rounds, children, presses);
}
