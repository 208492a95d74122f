#include "FakeInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

namespace studtest::bench {

struct FakeInput::Display {
    ::Display* x = nullptr;
};

FakeInput::FakeInput() : display_(new Display)
{
    display_->x = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display_->x || !XTestQueryExtension(display_->x, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "no X server with the XTEST extension; run under xvfb-run -a\n");
        std::exit(1);
    }
}

FakeInput::~FakeInput()
{
    XCloseDisplay(display_->x);
    delete display_;
}

void FakeInput::focus(unsigned long window)
{
    XSetInputFocus(display_->x, window, RevertToParent, CurrentTime);
    XSync(display_->x, False);
}

void FakeInput::moveTo(int x, int y)
{
    XTestFakeMotionEvent(display_->x, -1, x, y, CurrentTime);
    XSync(display_->x, False);
}

void FakeInput::click()
{
    XTestFakeButtonEvent(display_->x, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_->x, 1, False, CurrentTime);
    XFlush(display_->x);
}

void FakeInput::key(unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(display_->x, keysym);
    XTestFakeKeyEvent(display_->x, code, True, CurrentTime);
    XTestFakeKeyEvent(display_->x, code, False, CurrentTime);
    XSync(display_->x, False);
}

}  // namespace studtest::bench
