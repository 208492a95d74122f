// Input through the X server's test extension, as if from the real mouse and keyboard:
// the events travel the whole way through the server to the window under the pointer.
#pragma once

#include <memory>

namespace studtest::bench {

class FakeInput {
public:
    // Opens its own connection to $DISPLAY; ends the program when that has no test extension.
    FakeInput();
    ~FakeInput();
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    // Gives the keyboard to a top-level window, as a window manager would on a click.
    void focus(unsigned long window);
    void moveTo(int x, int y);
    // The left button, down and up at once, sent without waiting.
    void click();
    // A key by its X keysym (XK_a, XK_Return), down and up.
    void key(unsigned long keysym);

private:
    struct Display;
    Display* display_;
};

}  // namespace studtest::bench
