// One adaptor per kind of control: it copies the control's state into a Qt widget with
// the widget's signals blocked, and hands only the user's own actions to the control.
#pragma once

#include <QWidget>
#include <memory>

#include "ui/Controls.h"

namespace studtest::ui::qt {

class ControlView {
public:
    ControlView(Control& control, QWidget* widget);
    virtual ~ControlView() = default;
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    Control& control() const { return control_; }
    QWidget* widget() const { return widget_; }
    // The widget that holds the keyboard focus while the control has it.
    virtual QWidget* focusTarget() const { return widget_; }
    // Whether `widget` is this control's widget or a part of it.
    bool owns(const QWidget* widget) const;
    // What a screen reader speaks when the control is given no name of its own: the
    // caption of a control that has one.
    QString caption() const;
    // A key the form passed on to the focused control: true when the control takes it
    // itself because its widget would answer it otherwise.
    virtual bool keyPress(Key /*key*/, Modifiers /*modifiers*/) { return false; }

    // Copies the whole state of the control into the widget.
    void sync();

protected:
    virtual void syncState() = 0;
    // What a screen reader is told of the control after its name.
    virtual QString description() const;
    // Where the widget goes; a view may grow it so that its text is not cut.
    virtual QRect geometry() const;

private:
    Control& control_;
    QWidget* widget_;
};

// Gives `widget` an accessible description; only a change reaches a screen reader.
void describeForScreenReader(QWidget* widget, const QString& description);

// The view for any control of the layer, as a child of `parent`.
std::unique_ptr<ControlView> makeView(Control& control, QWidget* parent);

}  // namespace studtest::ui::qt
