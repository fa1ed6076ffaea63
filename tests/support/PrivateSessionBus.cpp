/*
 * Runs a dbus-daemon as a child process, reads the address it prints on its standard output and
 * builds the environment that leads other programs to it. The free functions block the calling
 * thread and need no event loop. The address is known only after start() succeeds.
 */
#include "PrivateSessionBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <functional>

namespace VorixTest {

bool pollUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition comes before the clock, so it is asked at least once, and once more after the
    // last sleep.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

std::optional<QByteArray> runToCompletion(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that cannot start, a time-out, a crash and a non-zero exit code all end here;
    // output written before the failure is dropped.
    if (!process.waitForFinished(childBoundMs) || process.exitStatus() != QProcess::NormalExit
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

PrivateSessionBus::~PrivateSessionBus() { stop(); }

QString PrivateSessionBus::runtimeFolder() const
{
    return m_runtime ? m_runtime->path() : QString();
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    if (!m_address.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

bool PrivateSessionBus::start(QString* failure)
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_runtime->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // On a first start m_address is still empty, so the daemon's environment keeps the inherited
    // session bus address.
    m_daemon.setProcessEnvironment(environment());
    // With --nofork the daemon stays this QProcess's own child, so stopChild() reaches it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    // waitForReadyRead takes the output from the pipe, as no event loop does it here; canReadLine
    // covers a line already buffered.
    if (!m_daemon.waitForStarted(childBoundMs)
        || !pollUntil([&] { return m_daemon.canReadLine() || m_daemon.waitForReadyRead(50); },
            childBoundMs)) {
        *failure = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return true;
}

void PrivateSessionBus::stop() { stopChild(m_daemon); }

} // namespace VorixTest
