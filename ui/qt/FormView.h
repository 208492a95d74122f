// The window of a form: one Qt widget per control, stacked as the toolkit stacked them,
// with the keyboard focus and the application's key handling kept by the form, not by Qt.
// The controls hidden at the start get their widgets just after the window's first frame (or
// earlier, when one of them is shown or asked for): the window opens with the widgets it shows.
#pragma once

#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ControlViews.h"
#include "FocusFrame.h"
#include "Style.h"
#include "ui/Form.h"

namespace studtest::ui::qt {

class FormView : public QWidget {
public:
    explicit FormView(Form& form, QWidget* parent = nullptr);
    ~FormView() override;
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    // Shows the window in the middle of its screen: the client area at first, then the whole
    // window with its frame once the desktop reports the frame.
    void showCentered();

    // The widget that renders `control`, for instance to click it; made now if need be.
    QWidget* widgetFor(const Control& control);

    // Leaves a hidden control out of the widgets made after the first frame: one that the
    // screen shown next never shows. Its widget is made, and drawn once off the screen, only
    // after the first frame that shows a control hidden at the start, so that the start holds
    // no more than that next screen needs.
    void makeLater(const Control& control);

    // Work that readies a later screen, run once the hidden widgets are made, one job a turn
    // of the event loop, so that nothing the user does meanwhile waits behind it.
    void addIdleJob(std::function<void()> job);

    // The key a Qt key event stands for, and its Shift, Ctrl and Alt.
    static std::optional<Key> toKey(const QKeyEvent& event);
    static Modifiers toModifiers(const QKeyEvent& event);

    // The ring round the control with the focus.
    const FocusFrame& focusFrame() const { return *focusFrame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // The user's close goes to the form, which may keep the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    // A control and its view, in stacking order, lowest first.
    struct Slot {
        Control* control;
        std::unique_ptr<ControlView> view;
        bool stacked = false;  // its widget lies in its place among the others
        bool later = false;    // made ahead only once a hidden control has been shown
    };

    // Makes the view of every slot without one, each stacked in its place: of every control,
    // or only of those that are visible.
    enum class Which : std::uint8_t { All, Shown };
    void makeViews(Which which);
    void makeViewOf(std::size_t slot);
    // After the first frame: the views still missing, each drawn once off the screen.
    void makeHiddenViews();
    // Starts makeHiddenViews, once.
    void makeRest();
    // After the first frame that shows a control hidden at the start: the views left for later.
    void makeLaterViews();
    // Draws `widget` off the screen, in each state the window may show it in.
    void drawAhead(QWidget* widget);
    // Draws ahead the hidden widgets left undrawn while the window was not active.
    void drawHiddenViewsAhead();
    void runIdleJob();
    // Puts the slot's widget beneath the first later widget in its place, or beneath the focus
    // frame. Done when the widget is first shown: Qt repaints the place of a widget it
    // restacks, shown or not, and a hidden widget's place among the others matters to nobody.
    void stack(std::size_t slot);
    void controlChanged(std::size_t slot);
    ControlView* viewOwning(const QWidget* widget) const;
    ControlView* viewOf(const Control* control) const;
    // Puts Qt's focus where the form has it: a control's widget, or the window itself.
    void syncFocus();
    bool focusInStep() const;
    // Moves the focus frame to the focus widget once the events at hand are handled, or
    // puts it away while the focus is not shown.
    void followFocusSoon();
    // Shows the focus from a key that moves or uses it on, hides it at a mouse press.
    void setFocusShown(bool shown);
    // Centres the frame the desktop drew, once it is known; true when done.
    bool centreFrame();

    Form& form_;
    std::vector<Slot> slots_;
    bool syncingFocus_ = false;
    FocusFrame* focusFrame_ = nullptr;
    QMetaObject::Connection focusWatch_;
    bool followPending_ = false;
    // Shown only once the keyboard is used to move or act, until the mouse is pressed again,
    // so that a mouse user never sees a ring.
    bool focusShown_ = false;
    bool centring_ = false;
    // The hidden controls' widgets: before the first frame, waiting to be made, made or on
    // their way.
    enum class Rest : std::uint8_t { BeforeFirstFrame, Waiting, Made };
    Rest rest_ = Rest::BeforeFirstFrame;
    // How long the rest waits for the desktop to activate a new window; a desktop that does
    // not is not waited for longer.
    static constexpr int restWaitMs = 200;
    std::size_t hiddenNext_ = 0;  // the slot that makeHiddenViews looks at next
    std::size_t redrawNext_ = 0;  // and drawHiddenViewsAhead
    bool undrawn_ = false;        // a hidden widget was left undrawn, the window not active
    bool laterDue_ = false;       // a hidden control was shown: the views left for later follow its frame
    std::deque<std::function<void()>> idleJobs_;
};

}  // namespace studtest::ui::qt
