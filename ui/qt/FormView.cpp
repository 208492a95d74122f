#include "FormView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "speech/Announce.h"
#include "ui/Controls.h"

namespace studtest::ui::qt {

namespace {

// A key that moves the focus or acts on the control that has it: the focus is shown from
// then on. Letters, digits and the editing keys leave it as it is, and so does a space
// typed into a field: there the caret shows where typing goes.
bool movesOrUsesFocus(Key key, Modifiers modifiers, const Control* focused)
{
    if (modifiers.alt)
        return true;  // an accelerator, taken or not
    switch (key) {
    case Key::Tab:
    case Key::Enter:
    case Key::PageUp:
    case Key::PageDown:
    case Key::End:
    case Key::Home:
    case Key::Left:
    case Key::Up:
    case Key::Right:
    case Key::Down:
        return true;
    case Key::Space: {
        const auto* field = dynamic_cast<const Edit*>(focused);
        return !field || field->readOnly();
    }
    }
    return false;
}

// The layout's pixels were drawn for 96 dpi; at a higher density the window may outgrow a
// small screen, and then all of it is drawn smaller alike, with room left for the desktop's
// frame round it, which is known only once the window is shown.
double fittingScale(const Form& form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || form.clientWidth() <= 0 || form.clientHeight() <= 0)
        return 1;
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    return std::min({1.0, static_cast<double>(room.width()) / form.clientWidth(),
                     static_cast<double>(room.height()) / form.clientHeight()});
}

}  // namespace

FormView::FormView(Form& form, QWidget* parent) : QWidget(parent), form_(form)
{
    setViewScale(fittingScale(form_));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(toQString(form_.caption()));
    setFixedSize(scaledLength(form_.clientWidth()), scaledLength(form_.clientHeight()));
    setFont(toQFont(form_.font()));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(form_.color()));
    setPalette(palette);
    // Keys reach the form while none of its controls has the focus.
    setFocusPolicy(Qt::NoFocus);

    // Later children lie above earlier ones: first what cannot take the focus (labels and
    // question buttons, drawn on the window's surface), then the windowed controls in the
    // form's order.
    for (bool graphicPass : {true, false})
        for (Control* control : form_.controls())
            if (!control->focusable() == graphicPass)
                slots_.push_back({control, nullptr});
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i].control->setChangeListener([this, i] { controlChanged(i); });
    makeViews(Which::Shown);
    form_.setFocusListener([this] { syncFocus(); });
    // Later, as a close button's click comes: never inside the handler that asks for it.
    form_.setCloseRequestListener([this] { QTimer::singleShot(0, this, [this] { close(); }); });
    // A new description of the window is spoken while no control has the focus, which would
    // tell it otherwise: the window has no focus of its own to be read by.
    const auto describe = [this] {
        const QString description = toQString(form_.accessibleDescription());
        const bool changed = accessibleDescription() != description;
        describeForScreenReader(this, description);
        if (changed && !description.isEmpty() && !form_.focusedControl())
            speech::speak(this, description);
    };
    describe();
    form_.setChangeListener(describe);

    // The form's timers count on Qt's clock.
    for (Timer* timer : form_.timers()) {
        auto* clock = new QTimer(this);
        QObject::connect(clock, &QTimer::timeout, this, [timer] { timer->elapse(); });
        const auto follow = [timer, clock] {
            if (timer->enabled())
                clock->start(timer->interval());
            else
                clock->stop();
        };
        timer->setChangeListener(follow);
        follow();
    }

    focusFrame_ = new FocusFrame(this);
    focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this] { followFocusSoon(); });
    qApp->installEventFilter(this);
}

FormView::~FormView()
{
    qApp->removeEventFilter(this);
    QObject::disconnect(focusWatch_);  // the children's destruction moves the focus
    form_.setFocusListener({});
    form_.setChangeListener({});
    form_.setCloseRequestListener({});
    for (Slot& slot : slots_)
        slot.control->setChangeListener({});
    for (Timer* timer : form_.timers())
        timer->setChangeListener({});
}

void FormView::makeViews(Which which)
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i].view && (which == Which::All || slots_[i].control->visible()))
            makeViewOf(i);
}

void FormView::makeViewOf(std::size_t slot)
{
    Slot& s = slots_[slot];
    s.view = makeView(*s.control, this);
    if (s.view && s.control->visible())
        stack(slot);
}

void FormView::stack(std::size_t slot)
{
    // A new child lies on top: put it beneath the first later control whose widget is in its
    // place, or else beneath the focus frame, which lies above them all.
    Slot& s = slots_[slot];
    s.stacked = true;
    QWidget* above = focusFrame_;
    for (std::size_t later = slot + 1; later < slots_.size(); ++later) {
        if (slots_[later].stacked) {
            above = slots_[later].view->widget();
            break;
        }
    }
    if (above)
        s.view->widget()->stackUnder(above);
}

void FormView::makeHiddenViews()
{
    // One widget made a turn of the event loop, so that whatever else the window is asked
    // meanwhile (the desktop's second expose of a new window, a key) is not kept waiting.
    while (hiddenNext_ < slots_.size()) {
        const std::size_t slot = hiddenNext_++;
        if (slots_[slot].control->visible() || slots_[slot].later)
            continue;
        const bool made = !slots_[slot].view;
        if (made)
            makeViewOf(slot);
        if (slots_[slot].view)
            drawAhead(slots_[slot].view->widget());
        if (made)
            break;
    }
    if (hiddenNext_ < slots_.size())
        QTimer::singleShot(0, this, [this] { makeHiddenViews(); });
    else
        runIdleJob();
}

void FormView::makeRest()
{
    if (rest_ != Rest::Waiting)
        return;
    rest_ = Rest::Made;
    makeHiddenViews();
}

void FormView::drawAhead(QWidget* widget)
{
    // Drawn once off the screen, a hidden widget leaves its glyphs and the style's pieces in
    // Qt's caches, which the first frame that shows it then finds ready. The caches are filled
    // before anything is clipped, so a tiny image does: one of the window's size would be a
    // megabyte more at the program's peak.
    // The style keys its pieces by the whole state drawn. An active window's are not those
    // of one not yet active: drawn now, they would be drawn for nothing.
    if (!isActiveWindow()) {
        undrawn_ = true;
        return;
    }
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    widget->render(&scratch);
    // Once the keyboard has moved the focus every piece is drawn in a window that says so,
    // and the names are mostly typed.
    if (testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    setAttribute(Qt::WA_KeyboardFocusChange, true);
    widget->render(&scratch);
    setAttribute(Qt::WA_KeyboardFocusChange, false);
}

void FormView::drawHiddenViewsAhead()
{
    // One widget a turn of the event loop, as they were made.
    while (redrawNext_ < hiddenNext_) {
        const Slot& s = slots_[redrawNext_++];
        if (s.view && !s.control->visible()) {
            drawAhead(s.view->widget());
            break;
        }
    }
    if (redrawNext_ < hiddenNext_)
        QTimer::singleShot(0, this, [this] { drawHiddenViewsAhead(); });
}

void FormView::makeLaterViews()
{
    const auto due = [this](const Slot& s) { return s.later && !s.view && !s.control->visible(); };
    const auto next = std::find_if(slots_.begin(), slots_.end(), due);
    if (next == slots_.end())
        return;
    makeViewOf(static_cast<std::size_t>(next - slots_.begin()));
    if (next->view)
        drawAhead(next->view->widget());
    if (std::any_of(next, slots_.end(), due))
        QTimer::singleShot(0, this, [this] { makeLaterViews(); });
}

void FormView::makeLater(const Control& control)
{
    for (Slot& slot : slots_)
        if (slot.control == &control)
            slot.later = true;
}

void FormView::addIdleJob(std::function<void()> job)
{
    idleJobs_.push_back(std::move(job));
}

void FormView::runIdleJob()
{
    if (idleJobs_.empty())
        return;
    const std::function<void()> job = std::move(idleJobs_.front());
    idleJobs_.pop_front();
    job();
    if (!idleJobs_.empty())
        QTimer::singleShot(0, this, [this] { runIdleJob(); });
}

void FormView::controlChanged(std::size_t slot)
{
    if (ControlView* view = slots_[slot].view.get()) {
        if (!slots_[slot].stacked && slots_[slot].control->visible()) {
            stack(slot);
            laterDue_ =
                std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.later && !s.view; });
        }
        view->sync();
    } else if (slots_[slot].control->visible())
        makeViews(Which::All);  // each made with its control's whole state
}

void FormView::showCentered()
{
    // The client area goes in the middle first: the desktop tells its frame only once the
    // window is shown, and then the whole window moves to the middle.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QRect client(QPoint(), size());
    client.moveCenter(screen->availableGeometry().center());
    setGeometry(client);
    centring_ = true;
    show();
    centring_ = !centreFrame();
}

bool FormView::centreFrame()
{
    const QRect frame = frameGeometry();
    if (frame == geometry())
        return false;  // no frame known (yet)
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QRect centred = frame;
    centred.moveCenter(screen->availableGeometry().center());
    if (centred.topLeft() != frame.topLeft())
        move(centred.topLeft());  // a window's position is its frame's
    return true;
}

void FormView::closeEvent(QCloseEvent* event)
{
    if (form_.userClose())
        event->accept();
    else
        event->ignore();
}

void FormView::followFocusSoon()
{
    if (followPending_)
        return;
    followPending_ = true;
    QTimer::singleShot(0, this, [this] {
        followPending_ = false;
        QWidget* focus = QApplication::focusWidget();
        const bool ringed = focusShown_ && focus && focus != this && focus->window() == this;
        focusFrame_->follow(ringed ? focus : nullptr);
    });
}

void FormView::setFocusShown(bool shown)
{
    if (shown == focusShown_)
        return;
    focusShown_ = shown;
    // The style's own focus marks follow the same rule. Only the widget with the focus has
    // them; the rest of the window looks as it did.
    setAttribute(Qt::WA_KeyboardFocusChange, shown);
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this)
        focus->update();
    followFocusSoon();
}

QWidget* FormView::widgetFor(const Control& control)
{
    ControlView* view = viewOf(&control);
    if (!view) {
        makeViews(Which::All);
        view = viewOf(&control);
    }
    return view ? view->widget() : nullptr;
}

ControlView* FormView::viewOwning(const QWidget* widget) const
{
    for (const Slot& slot : slots_)
        if (slot.view && slot.view->owns(widget))
            return slot.view.get();
    return nullptr;
}

ControlView* FormView::viewOf(const Control* control) const
{
    for (const Slot& slot : slots_)
        if (slot.control == control)
            return slot.view.get();
    return nullptr;
}

void FormView::syncFocus()
{
    if (form_.inputHeld() || focusInStep())
        return;
    ControlView* view = viewOf(form_.focusedControl());
    syncingFocus_ = true;
    if (view) {
        view->focusTarget()->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this) {
        // No control has the focus: Qt's goes too, and keys come to the window. On the window
        // itself a screen reader would say the window's title again.
        focus->clearFocus();
    }
    syncingFocus_ = false;
}

bool FormView::focusInStep() const
{
    QWidget* focus = QApplication::focusWidget();
    ControlView* view = viewOf(form_.focusedControl());
    return view ? view->owns(focus) : focus == nullptr || focus == this;
}

std::optional<Key> FormView::toKey(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<Key>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<Key>('0' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Key::Tab;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_PageUp:
        return Key::PageUp;
    case Qt::Key_PageDown:
        return Key::PageDown;
    case Qt::Key_End:
        return Key::End;
    case Qt::Key_Home:
        return Key::Home;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_Backspace:
        return static_cast<Key>(8);
    case Qt::Key_Escape:
        return static_cast<Key>(27);
    case Qt::Key_Delete:
        return static_cast<Key>(46);
    default:
        return std::nullopt;
    }
}

Modifiers FormView::toModifiers(const QKeyEvent& event)
{
    // The keypad's Enter carries the keypad flag; it is not Shift, Ctrl or Alt.
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    return {.shift = held.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab,
            .ctrl = held.testFlag(Qt::ControlModifier),
            .alt = held.testFlag(Qt::AltModifier)};
}

bool FormView::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        form_.activate();
        syncFocus();
        if (undrawn_) {
            undrawn_ = false;
            redrawNext_ = 0;
            QTimer::singleShot(0, this, [this] { drawHiddenViewsAhead(); });
        }
        // After the frame the activation draws (the caret in its field): a timer comes once
        // the events at hand, that frame among them, are handled.
        if (rest_ == Rest::Waiting)
            QTimer::singleShot(1, this, [this] { makeRest(); });
    }
    // The desktop reports its frame a moment after the window is shown.
    if (centring_ && (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate ||
                      event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest))
        centring_ = !centreFrame();
    if (event->type() == QEvent::Paint && rest_ == Rest::BeforeFirstFrame) {
        // The rest once the first frame is out, so that neither the window waits for them
        // nor the start of the test; and in a window the desktop is about to activate, once
        // that is drawn too, or the student's caret would wait for a widget made meanwhile.
        rest_ = Rest::Waiting;
        if (isActiveWindow())
            QTimer::singleShot(0, this, [this] { makeRest(); });
        else
            QTimer::singleShot(restWaitMs, this, [this] { makeRest(); });
    }
    if (event->type() == QEvent::UpdateRequest && laterDue_) {
        // Queued now, run once this frame is painted and sent.
        laterDue_ = false;
        QTimer::singleShot(0, this, [this] { makeLaterViews(); });
    }
    return QWidget::event(event);
}

bool FormView::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        speech::countUserInput();
        setFocusShown(false);
        break;
    case QEvent::Shortcut:
        setFocusShown(true);  // an accelerator, delivered without its key press
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // What the focus frame rings may have moved, or been covered or uncovered.
        if (widget != focusFrame_ && widget != this)
            followFocusSoon();
        break;
    default:
        break;
    }

    if (event->type() == QEvent::KeyPress) {
        // A key that a child leaves passes here again for each parent: take it once, at
        // the widget that has the focus.
        QWidget* focus = QApplication::focusWidget();
        if (widget != (focus ? focus : this))
            return false;
        speech::countUserInput();
        const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
        const Modifiers modifiers = toModifiers(keyEvent);
        if (const std::optional<Key> key = toKey(keyEvent)) {
            // Before the key moves the focus, so that the ring comes with the move.
            if (movesOrUsesFocus(*key, modifiers, form_.focusedControl()))
                setFocusShown(true);
            if (form_.preprocessKey(*key, modifiers))
                return true;
            ControlView* view = viewOwning(widget);
            if (view && view->control().focused() && view->keyPress(*key, modifiers))
                return true;
        }
        // Alt and a letter that no accelerator took types nothing, as in the toolkit the form
        // follows; Qt's fields would type the letter.
        const QString text = keyEvent.text();
        return modifiers.alt && !modifiers.ctrl && !text.isEmpty() && text.front().isPrint();
    }

    if (event->type() == QEvent::FocusIn)
        speech::noteFocusIn(widget);
    if (event->type() == QEvent::FocusIn && !syncingFocus_) {
        // Only the user's mouse and accelerators move the form's focus; Qt's own moves
        // (a hidden widget passing it on, a window coming back) are put right afterwards.
        const Qt::FocusReason reason = static_cast<const QFocusEvent&>(*event).reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)
            if (ControlView* view = viewOwning(widget))
                view->control().userFocus();
        if (!focusInStep())
            QTimer::singleShot(0, this, [this] { syncFocus(); });
    }
    return false;
}

}  // namespace studtest::ui::qt
