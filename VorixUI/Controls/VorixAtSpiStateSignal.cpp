#include "VorixAtSpiStateSignal.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// An AT-SPI object reference, the D-Bus struct (so): the bus name of the application's
// connection and the object's path.
struct AtSpiObjectReference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const AtSpiObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AtSpiObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(AtSpiObjectReference)

namespace {

// The name under which Qt's bridge opens its connection to the accessibility bus.
const QString atSpiBridgeConnectionName = QStringLiteral("a11y");
const QString atSpiObjectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

// The path Qt's bridge serves an interface at: the application is the root, every other
// interface its unique id.
QString atSpiPathOf(QAccessibleInterface* iface)
{
    if (iface->role() == QAccessible::Application)
        return atSpiObjectPathPrefix + QStringLiteral("root");
    return atSpiObjectPathPrefix + QString::number(QAccessible::uniqueId(iface));
}

} // namespace

void VorixAtSpiStateSignal::relay(QAccessibleEvent* event)
{
    // Cheap checks first: most events are not this one, and most sessions have no bridge.
    if (event->type() != QAccessible::StateChanged || !QAccessible::isActive())
        return;
    const QAccessible::State changed
        = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    if (!changed.expanded && !changed.selected && !changed.busy)
        return;
    QDBusConnection bus(atSpiBridgeConnectionName);
    if (!bus.isConnected())
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    if (!iface || !iface->isValid())
        return;
    static const int registered = qDBusRegisterMetaType<AtSpiObjectReference>().id();
    Q_UNUSED(registered);

    const QString path = atSpiPathOf(iface);
    const AtSpiObjectReference self { bus.baseService(), QDBusObjectPath(path) };
    const AtSpiObjectReference root { bus.baseService(),
        QDBusObjectPath(atSpiObjectPathPrefix + QStringLiteral("root")) };
    const QAccessible::State now = iface->state();
    const auto send = [&](const QString& state, bool value) {
        // As Qt's bridge packs a state change: the state's name, its new value, 0, the object
        // itself in a variant, and the application's root object.
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
        signal << state << (value ? 1 : 0) << 0
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(self)))
               << QVariant::fromValue(root);
        bus.send(signal);
    };
    if (changed.expanded)
        send(QStringLiteral("expanded"), now.expanded);
    if (changed.selected)
        send(QStringLiteral("selected"), now.selected);
    if (changed.busy)
        send(QStringLiteral("busy"), now.busy);
}
