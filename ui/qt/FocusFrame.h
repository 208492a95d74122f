// The frame that shows which control holds the keyboard focus, drawn round it on the window
// for every kind of control alike, whatever its style draws of its own.
#pragma once

#include <QPointer>
#include <QWidget>

namespace studtest::ui::qt {

// A child of the window that lies above all its controls, lets the mouse through and
// paints only a ring round the visible part of the widget with the focus.
class FocusFrame : public QWidget {
public:
    explicit FocusFrame(QWidget* window);

    // Rings `target` (a widget of the window, or null for none) where it can be seen now.
    void follow(QWidget* target);
    QWidget* target() const { return target_; }

    // The part of `widget` that no sibling above it covers, in the window's coordinates;
    // of several pieces, the largest.
    static QRect visiblePart(const QWidget* widget);

    // Pixels between the widget and the ring, and the ring's width.
    static constexpr int gap = 1;
    static constexpr int width = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> target_;
    QRect ringed_;
};

}  // namespace studtest::ui::qt
