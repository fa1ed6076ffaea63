#include "PrivateAccessibilityBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

namespace VorixTest {

namespace {

const QString atSpiBusLauncherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

bool pollUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

std::optional<QByteArray> runToCompletion(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

void stopChild(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

PrivateAccessibilityBus::~PrivateAccessibilityBus() { stop(); }

QString PrivateAccessibilityBus::runtimeFolder() const
{
    return m_runtime ? m_runtime->path() : QString();
}

QProcessEnvironment PrivateAccessibilityBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    if (!m_sessionBus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    return environment;
}

bool PrivateAccessibilityBus::start(QString* failure)
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_runtime->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    m_sessionDaemon.setProcessEnvironment(environment());
    m_sessionDaemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_sessionDaemon.waitForStarted(5000)
        || !pollUntil(
            [&] { return m_sessionDaemon.canReadLine() || m_sessionDaemon.waitForReadyRead(50); },
            5000)) {
        *failure = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    m_sessionBus = QString::fromUtf8(m_sessionDaemon.readLine()).trimmed();

    if (!QFileInfo(atSpiBusLauncherPath).isExecutable()) {
        *failure = atSpiBusLauncherPath + QStringLiteral(" is missing (package at-spi2-core)");
        return false;
    }
    const QProcessEnvironment busEnvironment = environment();
    m_busLauncher.setProcessEnvironment(busEnvironment);
    m_busLauncher.start(atSpiBusLauncherPath, { QStringLiteral("--launch-immediately") });
    if (!m_busLauncher.waitForStarted(5000)) {
        *failure = QStringLiteral("at-spi-bus-launcher did not start");
        return false;
    }
    const bool busUp = pollUntil(
        [&] {
            const auto address = runToCompletion(QStringLiteral("dbus-send"),
                { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                    QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus.GetAddress") },
                busEnvironment);
            m_accessibilityBus = QString::fromUtf8(address.value_or(QByteArray())).trimmed();
            return !m_accessibilityBus.isEmpty();
        },
        10000);
    if (!busUp) {
        *failure = QStringLiteral("the accessibility bus did not come up");
        return false;
    }
    return true;
}

void PrivateAccessibilityBus::stop()
{
    stopChild(m_busLauncher);
    stopChild(m_sessionDaemon);
}

} // namespace VorixTest
