/*
 * Gives a test its own accessibility bus and plays the part of a screen reader on it. start()
 * brings up the buses, opens a named client connection and subscribes record() to the event
 * signals; listen() then tells the registry which events are wanted. The application under test is
 * launched with applicationEnvironment(), which points it at these buses, and its signals collect
 * in events while the event loop runs. call() and property() query it over the same client
 * connection, so they need a successful start() first. stop() undoes this in reverse order.
 */
#include "AtSpiBus.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

#include <functional>

namespace AtSpiBusTest {

namespace {

// QtDBus keeps connections by name for the whole process, so start() and stop() must use the same
// name, and two running instances would share one connection.
const QString clientConnectionName = QStringLiteral("vorix-test-atspi-client");

// Runs the event loop meanwhile, so the bus's messages are read.
bool waitForCondition(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace

// These are registry names in lower case with dashes, not the signal names that start() subscribes
// to: "object:state-changed" arrives on the bus as StateChanged.
QStringList screenReaderEvents()
{
    return { QStringLiteral("object:text-caret-moved"), QStringLiteral("object:text-changed"),
        QStringLiteral("object:text-selection-changed"), QStringLiteral("focus:"),
        QStringLiteral("object:property-change"), QStringLiteral("object:state-changed"),
        QStringLiteral("object:children-changed"),
        QStringLiteral("object:active-descendant-changed"),
        QStringLiteral("object:selection-changed"), QStringLiteral("object:value-changed"),
        QStringLiteral("window:activate"), QStringLiteral("window:deactivate") };
}

QString BusEvent::describe() const
{
    QString kind = member;
    // "StateChanged" reads "state-changed", as libatspi names its events.
    QString dashed;
    for (const QChar c : kind) {
        // A dash goes before each capital except the first letter: "TextCaretMoved" becomes
        // "text-caret-moved", without a leading dash.
        if (c.isUpper() && !dashed.isEmpty())
            dashed += u'-';
        dashed += c.toLower();
    }
    // A StateChanged signal with detail "focused" and the numbers 1 and 0 reads
    // "object:state-changed:focused 1 0", followed by the object path.
    return QStringLiteral("object:%1:%2 %3 %4 %5")
        .arg(dashed, detail)
        .arg(detail1)
        .arg(detail2)
        .arg(path);
}

AccessibilityBus::~AccessibilityBus() { stop(); }

// Signals are subscribed before the registry is told of the listener, so events sent because of
// the registration are already recorded. With later set, the caller must call listen() itself. The
// failure pointer must not be null, and after a false return whatever was started stays up until
// stop() or the destructor.
bool AccessibilityBus::start(QString* failure, const QStringList& listenFor, bool later)
{
    // Kept as a member because a delayed listen() takes no arguments and reads the list from here.
    m_listenFor = listenFor;
    if (!m_buses.start(failure))
        return false;
    m_client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_buses.accessibilityBus(), clientConnectionName));
    if (!m_client->isConnected()) {
        *failure = QStringLiteral("cannot connect to the accessibility bus: ")
            + m_client->lastError().message();
        return false;
    }
    // Every signal of the kinds a screen reader hears is recorded, whichever were asked for.
    const QList<std::pair<QString, QString>> kinds = {
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged") },
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextChanged") },
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextCaretMoved") },
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextSelectionChanged") },
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange") },
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("ChildrenChanged") },
        { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("SelectionChanged") },
        { QStringLiteral("org.a11y.atspi.Event.Object"),
            QStringLiteral("ActiveDescendantChanged") },
        { QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus") },
        { QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Activate") },
        { QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Deactivate") },
    };
    for (const auto& [interface, member] : kinds) {
        // The empty service and path match any sender and any object. The slot is looked up by its
        // text, so its signature must stay in step with the declaration of record().
        if (!m_client->connect(
                QString(), QString(), interface, member, this, SLOT(record(QDBusMessage)))) {
            *failure = QStringLiteral("cannot listen for ") + member;
            return false;
        }
    }
    if (!later && !listen()) {
        *failure = QStringLiteral("the accessibility registry did not take the listener");
        return false;
    }
    return true;
}

bool AccessibilityBus::listen()
{
    // The registry starts with the bus; an application asks it which events anyone listens to
    // and sends only those, as a screen reader's own listener would register them.
    for (const QString& event : std::as_const(m_listenFor)) {
        // The registry may not answer yet just after the bus has started, so the call is repeated
        // until a proper reply comes or the time is up. Each event gets its own time allowance.
        const bool registered = waitForCondition(
            [&] {
                const QDBusMessage reply = call(QStringLiteral("org.a11y.atspi.Registry"),
                    QStringLiteral("/org/a11y/atspi/registry"),
                    QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                    { event });
                return reply.type() == QDBusMessage::ReplyMessage;
            },
            busBoundMs);
        if (!registered)
            return false;
    }
    return true;
}

void AccessibilityBus::stop()
{
    if (m_client) {
        // The handle has to go first: QtDBus closes a named connection once no QDBusConnection
        // object refers to it. The buses are stopped last, when the client has already left.
        m_client.reset();
        QDBusConnection::disconnectFromBus(clientConnectionName);
    }
    m_buses.stop();
}

// The addresses come from the running buses, so this is useful after start() has succeeded.
QProcessEnvironment AccessibilityBus::applicationEnvironment(const QString& display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_buses.sessionBus());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_buses.runtimeFolder());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt normally turns its accessibility bridge on when the desktop asks for it; this variable
    // turns it on without such a desktop.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // An inherited address would lead the application to the accessibility bus of the surrounding
    // desktop, and its events would not arrive here. The Wayland variable is removed so that the
    // given X display is the one in use.
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QDBusMessage AccessibilityBus::call(const QString& service, const QString& path,
    const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Blocks without running the event loop, so signals that arrive meanwhile are recorded later.
    // A failure or timeout comes back as an error message, so callers have to check the type of
    // the reply.
    return m_client->call(message, QDBus::Block, busBoundMs);
}

QVariant AccessibilityBus::property(
    const QString& service, const QString& path, const QString& interface, const QString& name)
{
    const QDBusMessage reply
        = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), { interface, name });
    // An invalid QVariant stands for any failure, so the caller cannot tell a missing property
    // from an object that did not answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get returns its result wrapped in a D-Bus variant, which is unwrapped here to the
    // plain value.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

void AccessibilityBus::record(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    BusEvent event;
    event.sender = message.service();
    event.path = message.path();
    event.interface = message.interface();
    event.member = message.member();
    event.signature = message.signature();
    // The arguments are expected as a text, two integers and a variant. A shorter message is still
    // recorded, with the fields it lacks left at their defaults.
    if (arguments.size() >= 3) {
        event.detail = arguments.at(0).toString();
        event.detail1 = arguments.at(1).toInt();
        event.detail2 = arguments.at(2).toInt();
    }
    if (arguments.size() >= 4) {
        const QVariant inner = qvariant_cast<QDBusVariant>(arguments.at(3)).variant();
        // QtDBus hands over a structure it has no registered type for as a QDBusArgument still to
        // be read, while plain text arrives as a QString.
        if (inner.canConvert<QDBusArgument>()) {
            const QDBusArgument reference = inner.value<QDBusArgument>();
            // The signature is checked before reading, because extraction must match the data:
            // "(so)" is a string followed by an object path. The service is read to get past it,
            // and the path is what is kept.
            if (reference.currentSignature() == u"(so)") {
                QString service;
                QDBusObjectPath path;
                reference.beginStructure();
                reference >> service >> path;
                reference.endStructure();
                event.objectInVariant = path.path();
            }
        } else if (inner.typeId() == QMetaType::QString) {
            event.textInVariant = inner.toString();
        }
    }
    events.append(event);
}

} // namespace AtSpiBusTest
