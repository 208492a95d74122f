// window_bench's parent side, which every measurement shares: one connection to the X
// server, watching the damage of the one window a child maps and pressing through the test
// extension; a child started and asked where its controls are; a timed press and a start-up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bench.h"

// Xlib's macros (None, Bool, Status) clash with Qt's names: no Qt where this is included.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace studtest::bench::window {

// A process's peak resident memory (VmHWM), in MiB; 0 once it is gone.
double peakMiBOf(pid_t pid);
// The five slowest presses, slowest first, on one line.
void printSlowest(std::vector<std::pair<double, std::string>> slowest);

// ---------------------------------------------------------------- the X server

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
        args.push_back(wrapper.empty() ? kind : std::filesystem::read_symlink("/proc/self/exe").string());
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

    double peakMiB() const { return peakMiBOf(pid_); }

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
double timedPress(Screen& screen, std::pair<int, int> place, const Timing& timing);

struct Startup {
    double firstMs = 0, lastMs = 0, lastReportMs = 0, peakMiB = 0;
    int idle = 0;
    long idleArea = 0;
};

Startup measureStartup(Screen& screen, Child& child, const Timing& timing);

// Gives the window the keyboard, as a desktop would on a click, and types the three names, a
// letter each with Enter after it, as a student would; then "Далее" is there to press.
Child::Where typeNames(Screen& screen, Child& child, const Timing& timing);

}  // namespace studtest::bench::window
