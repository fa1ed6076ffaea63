#include "VorixAccessibleElement.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace VorixAccessibleElement {

namespace {

constexpr const char* roleProperty = "vorixAccessibleElementRole";

class SingleElement : public QAccessibleWidget
{
public:
    SingleElement(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new SingleElement(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void install(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

} // namespace VorixAccessibleElement
