#include "AtSpiBus.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <optional>

namespace AtSpiBusTest {

namespace {

const QString atSpiBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString clientConnectionName = QStringLiteral("vorix-test-atspi-client");

bool waitForCondition(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Runs dbus-send to completion; its standard output, or nothing when it failed.
std::optional<QByteArray> dbusSend(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("dbus-send"), arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

QString BusEvent::describe() const
{
    QString kind = member;
    // "StateChanged" reads "state-changed", as libatspi names its events.
    QString dashed;
    for (const QChar c : kind) {
        if (c.isUpper() && !dashed.isEmpty())
            dashed += u'-';
        dashed += c.toLower();
    }
    return QStringLiteral("object:%1:%2 %3 %4 %5")
        .arg(dashed, detail)
        .arg(detail1)
        .arg(detail2)
        .arg(path);
}

AccessibilityBus::~AccessibilityBus() { stop(); }

bool AccessibilityBus::start(QString* failure)
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_runtime->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.remove(QStringLiteral("DISPLAY"));
    plain.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    plain.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());

    m_sessionDaemon.setProcessEnvironment(plain);
    m_sessionDaemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_sessionDaemon.waitForStarted(5000)
        || !waitForCondition(
            [&] { return m_sessionDaemon.canReadLine() || m_sessionDaemon.waitForReadyRead(50); },
            5000)) {
        *failure = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    m_sessionBus = QString::fromUtf8(m_sessionDaemon.readLine()).trimmed();
    plain.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);

    if (!QFileInfo(atSpiBusLauncher).isExecutable()) {
        *failure = atSpiBusLauncher + QStringLiteral(" is missing (package at-spi2-core)");
        return false;
    }
    m_busLauncher.setProcessEnvironment(plain);
    m_busLauncher.start(atSpiBusLauncher, { QStringLiteral("--launch-immediately") });
    if (!m_busLauncher.waitForStarted(5000)) {
        *failure = QStringLiteral("at-spi-bus-launcher did not start");
        return false;
    }
    const bool busUp = waitForCondition(
        [&] {
            const auto address = dbusSend(
                { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                    QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus.GetAddress") },
                plain);
            m_accessibilityBus = QString::fromUtf8(address.value_or(QByteArray())).trimmed();
            return !m_accessibilityBus.isEmpty();
        },
        10000);
    if (!busUp) {
        *failure = QStringLiteral("the accessibility bus did not come up");
        return false;
    }

    m_client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_accessibilityBus, clientConnectionName));
    if (!m_client->isConnected()) {
        *failure = QStringLiteral("cannot connect to the accessibility bus: ")
            + m_client->lastError().message();
        return false;
    }
    // The registry starts with the bus; an application asks it which events anyone listens to
    // and sends only those, as a screen reader's own listener would register them.
    const bool registered = waitForCondition(
        [&] {
            const QDBusMessage reply = call(QStringLiteral("org.a11y.atspi.Registry"),
                QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                { QStringLiteral("object:state-changed") });
            return reply.type() == QDBusMessage::ReplyMessage;
        },
        10000);
    if (!registered) {
        *failure = QStringLiteral("the accessibility registry did not take the listener");
        return false;
    }
    if (!m_client->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
            QStringLiteral("StateChanged"), this, SLOT(record(QDBusMessage)))) {
        *failure = QStringLiteral("cannot listen for state changes");
        return false;
    }
    return true;
}

void AccessibilityBus::stop()
{
    if (m_client) {
        m_client.reset();
        QDBusConnection::disconnectFromBus(clientConnectionName);
    }
    stopProcess(m_busLauncher);
    stopProcess(m_sessionDaemon);
}

QProcessEnvironment AccessibilityBus::applicationEnvironment(const QString& display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QDBusMessage AccessibilityBus::call(const QString& service, const QString& path,
    const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return m_client->call(message, QDBus::Block, 5000);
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
    if (arguments.size() >= 3) {
        event.detail = arguments.at(0).toString();
        event.detail1 = arguments.at(1).toInt();
        event.detail2 = arguments.at(2).toInt();
    }
    if (arguments.size() >= 4) {
        const QVariant inner = qvariant_cast<QDBusVariant>(arguments.at(3)).variant();
        if (inner.canConvert<QDBusArgument>()) {
            const QDBusArgument reference = inner.value<QDBusArgument>();
            if (reference.currentSignature() == u"(so)") {
                QString service;
                QDBusObjectPath path;
                reference.beginStructure();
                reference >> service >> path;
                reference.endStructure();
                event.objectInVariant = path.path();
            }
        }
    }
    events.append(event);
}

} // namespace AtSpiBusTest
