/*
 * Finds the largest uncovered rectangle of a target widget and lays a masked yellow child widget
 * round it. Nothing here watches the target: follow() works from the positions and stacking of the
 * moment, so it has to be called again when they change.
 */
#include "FocusFrame.h"

#include <QPainter>
#include <QRegion>

#include "Style.h"

namespace studtest::ui::qt {

FocusFrame::FocusFrame(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

QRect FocusFrame::visiblePart(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QRegion region(QRect(widget->mapTo(window, QPoint()), widget->size()));
    // Widgets of the window that lie above this one (or above the child of the window that
    // holds it) hide what they cover.
    const QWidget* own = widget;
    while (own->parentWidget() && own->parentWidget() != window)
        own = own->parentWidget();
    if (own->parentWidget() == window) {
        const QObjectList& siblings = window->children();
        // Qt keeps children in stacking order, so those after this one lie above it.
        // Mouse-transparent ones are skipped, the frame itself among them, or its own rectangle
        // would cut away the part it rings.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(own)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
            if (sibling && sibling->isVisible() &&
                !sibling->testAttribute(Qt::WA_TransparentForMouseEvents) && !sibling->isWindow())
                region -= sibling->geometry();
        }
    }
    region &= window->rect();
    QRect largest;
    for (const QRect& piece : region)
        if (piece.width() * piece.height() > largest.width() * largest.height())
            largest = piece;
    return largest;
}

void FocusFrame::follow(QWidget* target)
{
    target_ = target;
    const QRect part = target && target->isVisible() ? visiblePart(target) : QRect();
    // Empty for no target, a hidden one or one wholly covered.
    if (part.isEmpty()) {
        hide();
        return;
    }
    // Three pixels a side: a 100 by 20 part gets a 106 by 26 ring.
    const int out = gap + width;
    const QRect ring = part.adjusted(-out, -out, out, out);
    if (ring != geometry() || part != ringed_) {
        ringed_ = part;
        // Resized first, because the mask is cut from the new rect().
        setGeometry(ring);
        // Paint only the ring: the mask keeps the controls beneath untouched.
        setMask(QRegion(rect()) - QRegion(rect().adjusted(width, width, -width, -width)));
    }
    raise();
    show();
    update();
}

void FocusFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(clYellow));
}

}  // namespace studtest::ui::qt
