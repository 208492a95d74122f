#include "Form.h"

#include <algorithm>

#include "Controls.h"

namespace studtest::ui {

Form::Form(Application& application, std::string caption)
    : application_(application), caption_(std::move(caption))
{
}

void Form::setAccessibleDescription(std::string description)
{
    if (accessibleDescription_ == description)
        return;
    accessibleDescription_ = std::move(description);
    if (changeListener_)
        changeListener_();
}

void Form::add(Control* control)
{
    controls_.push_back(control);
}

void Form::remove(Control* control)
{
    std::erase(controls_, control);
    if (focused_ == control)
        focused_ = nullptr;
}

void Form::setFocused(Control* control)
{
    if (focused_ == control)
        return;
    focused_ = control;
    if (focusListener_)
        focusListener_();
}

void Form::controlStateChanged(Control* control)
{
    if (focused_ == control && !control->canFocus())
        setFocused(nullptr);
}

Control* Form::nextTabStop(Direction direction) const
{
    // The controls that `takes` in tab order; the focused control stays in to say where Tab
    // starts from.
    const auto ringOf = [this](auto takes) {
        std::vector<Control*> ring;
        for (Control* c : controls_)
            if (c->tabOrder() >= 0 && (c == focused_ || takes(c)))
                ring.push_back(c);
        std::stable_sort(ring.begin(), ring.end(),
                         [](const Control* a, const Control* b) { return a->tabOrder() < b->tabOrder(); });
        return ring;
    };
    const std::vector<Control*> ring = ringOf([](const Control* c) { return c->acceptsTab(); });
    if (ring.empty())
        return nullptr;

    auto here = std::find(ring.begin(), ring.end(), focused_);
    if (here == ring.end())
        return direction == Direction::Backward ? ring.back() : ring.front();
    const std::optional<std::size_t> next =
        nextInRing(ring.size(), static_cast<std::size_t>(here - ring.begin()), direction,
                   [&ring](std::size_t place) { return ring[place]->acceptsTab(); });
    if (next)
        return ring[*next];

    // The focused control is the only stop: Tab goes on to one that takes the focus without
    // being a stop (a group with no option chosen), so that it never sticks where it is.
    const std::vector<Control*> focusable = ringOf([](const Control* c) { return c->canFocus(); });
    const auto at = std::find(focusable.begin(), focusable.end(), focused_);
    const std::optional<std::size_t> other =
        nextInRing(focusable.size(), static_cast<std::size_t>(at - focusable.begin()), direction,
                   [](std::size_t) { return true; });
    return other ? focusable[*other] : nullptr;
}

bool Form::preprocessKey(Key key, Modifiers modifiers)
{
    if (application_.shortCut(key, modifiers))
        return true;

    // The application's handler may have moved the focus; the dialog keys see where to.
    if (key == Key::Enter && !modifiers.any()) {
        if (auto* button = dynamic_cast<Button*>(focused_);
            button && button->visible() && button->enabled()) {
            button->userClick();
            return true;
        }
    }
    if (key == Key::Tab && !modifiers.ctrl && !modifiers.alt) {
        if (Control* next = nextTabStop(modifiers.shift ? Direction::Backward : Direction::Forward))
            next->setFocus();
        return true;
    }
    return false;
}

void Form::keyDown(Key key, Modifiers modifiers)
{
    Control* target = focused_;
    if (preprocessKey(key, modifiers))
        return;

    // The key belongs to the control that had the focus when it was pressed, if that
    // control can still take it.
    if (target && std::find(controls_.begin(), controls_.end(), target) != controls_.end() &&
        target->canFocus())
        target->keyDown(key, modifiers);
}

void Form::activate()
{
    if (activated_)
        return;
    activated_ = true;
    if (focused_ == nullptr)
        if (Control* first = nextTabStop(Direction::Forward))
            first->setFocus();
}

bool Form::userClose()
{
    bool canClose = true;
    if (!raiseEvent(application_, onCloseQuery, canClose))
        return false;
    return canClose;
}

}  // namespace studtest::ui
