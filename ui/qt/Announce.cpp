#include "Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace studtest::ui::qt {

namespace {

constexpr const char* statusLineProperty = "studtestStatusLine";

class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<const QLabel*>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* statusLineFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("QLabel") && object && object->property(statusLineProperty).toBool())
        return new StatusLineAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

}  // namespace

void makeStatusLine(QLabel* label)
{
    static const bool installed = [] {
        QAccessible::installFactory(statusLineFactory);
        return true;
    }();
    (void)installed;
    label->setProperty(statusLineProperty, true);
}

void announce(QLabel* label)
{
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace studtest::ui::qt
