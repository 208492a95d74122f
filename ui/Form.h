// A window's worth of controls: their registry, the keyboard focus and the path of a key.
// It owns none of its controls; a window class derives from it and holds them as members.
#pragma once

#include <string>
#include <vector>

#include "Application.h"
#include "Types.h"

namespace studtest::ui {

class Control;
class Timer;

class Form {
public:
    Form(Application& application, std::string caption);
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Application& application() const { return application_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }

    // The client area, its background and the font the window itself is given; a fixed
    // size, for this toolkit's forms are never resized.
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    void setClientSize(int width, int height) { clientWidth_ = width, clientHeight_ = height; }
    const Color& color() const { return color_; }
    void setColor(const Color& color) { color_ = color; }
    const Font& font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    // What a screen reader adds after the window's name; a change is announced.
    const std::string& accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(std::string description);

    Control* focusedControl() const { return focused_; }
    const std::vector<Control*>& controls() const { return controls_; }

    // A key press by the user. It goes first to the application-wide key handlers, then
    // to the dialog keys (Enter presses the focused push button when no Shift, Ctrl or
    // Alt is held and the button is shown and enabled; Tab and Shift+Tab move the focus),
    // and last to the control that had the focus when the key was pressed.
    void keyDown(Key key, Modifiers modifiers = {});
    // The first two stages of keyDown, for a view whose widgets handle the rest of a key
    // themselves. Returns true when the key was used up.
    bool preprocessKey(Key key, Modifiers modifiers = {});

    // The window became active. The first time, with no control focused yet, the first one
    // in tab order that can take the focus gets it; later activations change nothing.
    void activate();

    // The next control that Tab (or Shift+Tab, backwards) would give the focus to; where the
    // focused control is the only stop, the next that can take the focus at all.
    Control* nextTabStop(Direction direction) const;

    // Called whenever the focus moves, so a view can follow.
    void setFocusListener(std::function<void()> listener) { focusListener_ = std::move(listener); }
    // Called when the window's own description changes.
    void setChangeListener(std::function<void()> listener) { changeListener_ = std::move(listener); }

    const std::vector<Timer*>& timers() const { return timers_; }

    // The user asks to close the window (its close button, the system menu, the desktop's
    // close key). Raises onCloseQuery, whose handler may refuse; returns whether the window
    // may close. A handler that fails keeps the window open.
    bool userClose();

    std::function<void(bool& canClose)> onCloseQuery;

    // The program asks to close the window, as the user's close would (onCloseQuery first);
    // the view closes it. Nothing happens without a view.
    void requestClose() const
    {
        if (closeRequestListener_)
            closeRequestListener_();
    }
    void setCloseRequestListener(std::function<void()> listener)
    {
        closeRequestListener_ = std::move(listener);
    }

    // While held, the user's doors of every control raise nothing and change nothing, as for a
    // disabled control, though each looks as before: for a moment in which the program must
    // not be changed under its hands. The window is still drawn, moved and closed as asked.
    // A view shows the focus where it was until the input is let go, and then where it is: its
    // moves meanwhile are the program's own, not the user's to hear.
    bool inputHeld() const { return inputHeld_; }
    void setInputHeld(bool held)
    {
        inputHeld_ = held;
        if (!held && focusListener_)
            focusListener_();
    }

private:
    friend class Control;
    friend class Timer;
    void add(Control* control);
    void remove(Control* control);
    void addTimer(Timer* timer) { timers_.push_back(timer); }
    void removeTimer(Timer* timer) { std::erase(timers_, timer); }
    void setFocused(Control* control);
    // A control that is hidden or disabled loses the focus to the form.
    void controlStateChanged(Control* control);

    Application& application_;
    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    Color color_ = clActiveCaption;
    Font font_;
    std::string accessibleDescription_;
    std::vector<Control*> controls_;
    std::vector<Timer*> timers_;
    Control* focused_ = nullptr;
    bool activated_ = false;
    bool inputHeld_ = false;
    std::function<void()> focusListener_;
    std::function<void()> changeListener_;
    std::function<void()> closeRequestListener_;
};

}  // namespace studtest::ui
