#include "VorixAccessibleElement.h"

#include <QWidget>

namespace VorixAccessibleElement {

Leaf::Leaf(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

int Leaf::childCount() const { return 0; }

QAccessibleInterface* Leaf::child(int) const { return nullptr; }

int Leaf::indexOfChild(const QAccessibleInterface*) const { return -1; }

QString Leaf::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name)
        return widget()->accessibleName();
    return QAccessibleWidget::text(kind);
}

namespace {

constexpr const char* roleProperty = "vorixAccessibleElementRole";

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new Leaf(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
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
