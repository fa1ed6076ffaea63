#include "X11Harness.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <functional>

namespace PerceptionTest {

namespace {

const QString busLauncherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// Runs a short tool to completion and returns its standard output, or nothing when it failed.
std::optional<QByteArray> runTool(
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

void terminate(QProcess& process)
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

X11Harness::X11Harness() = default;

X11Harness::~X11Harness() { stop(); }

QProcessEnvironment X11Harness::baseEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.remove(QStringLiteral("VORIX_PERCEPTION_CONFIG"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QProcessEnvironment X11Harness::helperEnvironment() const { return baseEnvironment(); }

qint64 X11Harness::fixturePid() const { return m_fixture.processId(); }

bool X11Harness::startProcess(QProcess& process, const QString& program,
    const QStringList& arguments, const QProcessEnvironment& environment, QString* failure)
{
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        *failure = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

bool X11Harness::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

bool X11Harness::start(const QString& display, QString* failure)
{
    m_display = display;
    m_runtime = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_runtime->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A session bus of our own, so the accessibility bus and the fixture are private to this run.
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.remove(QStringLiteral("DISPLAY"));
    if (!startProcess(m_sessionDaemon, QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") },
            plain, failure))
        return false;
    if (!waitUntil(
            [&] { return m_sessionDaemon.canReadLine() || m_sessionDaemon.waitForReadyRead(100); },
            5000)) {
        *failure = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    m_sessionBus = QString::fromUtf8(m_sessionDaemon.readLine()).trimmed();

    // The accessibility bus. Started without DISPLAY, it publishes its address only on our session
    // bus and not on the shared X server's root window.
    if (!QFileInfo(busLauncherPath).isExecutable()) {
        *failure = busLauncherPath + QStringLiteral(" is missing (package at-spi2-core)");
        return false;
    }
    QProcessEnvironment launcherEnvironment = baseEnvironment();
    launcherEnvironment.remove(QStringLiteral("DISPLAY"));
    if (!startProcess(m_busLauncher, busLauncherPath, { QStringLiteral("--launch-immediately") },
            launcherEnvironment, failure))
        return false;
    QByteArray accessibilityBus;
    const bool busUp = waitUntil(
        [&] {
            const auto address = runTool(QStringLiteral("dbus-send"),
                { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                    QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus.GetAddress") },
                launcherEnvironment);
            accessibilityBus = address.value_or(QByteArray()).trimmed();
            return !accessibilityBus.isEmpty();
        },
        10000);
    if (!busUp) {
        *failure = QStringLiteral("the accessibility bus did not come up");
        return false;
    }
    // The registry must be running before an application announces itself on the bus.
    const bool registryUp = waitUntil(
        [&] {
            return runTool(QStringLiteral("dbus-send"),
                { QStringLiteral("--bus=") + QString::fromUtf8(accessibilityBus),
                    QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.a11y.atspi.Registry"),
                    QStringLiteral("/org/a11y/atspi/accessible/root"),
                    QStringLiteral("org.a11y.atspi.Accessible.GetChildren") },
                launcherEnvironment)
                .has_value();
        },
        10000);
    if (!registryUp) {
        *failure = QStringLiteral("the accessibility registry did not come up");
        return false;
    }

    // A desktop with assistive technologies on, as one where the helper can read trees.
    if (!setAssistiveTechnologies(true)) {
        *failure = QStringLiteral("could not switch assistive technologies on");
        return false;
    }

    // A window manager, for the client list and the active window.
    if (!startProcess(m_windowManager, QStringLiteral("openbox"),
            { QStringLiteral("--sm-disable") }, baseEnvironment(), failure))
        return false;
    const bool managed = waitUntil(
        [&] {
            const auto out = runTool(QStringLiteral("xprop"),
                { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") },
                baseEnvironment());
            return out && out->contains("window id");
        },
        10000);
    if (!managed) {
        *failure = QStringLiteral("openbox did not take over the display %1: %2")
                       .arg(m_display, QString::fromUtf8(m_windowManager.readAllStandardError()));
        return false;
    }

    QProcessEnvironment fixtureEnvironment = baseEnvironment();
    fixtureEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    fixtureEnvironment.insert(
        QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (!startWindow(m_fixture, {}, fixtureEnvironment, failure))
        return false;
    // Ready once the helper sees the fixture's tree.
    const bool treeReady = waitUntil(
        [&] {
            const HelperResult result = runHelper(
                R"({"app_name":"PerceptionFixture","level":"ax_only"})", helperEnvironment());
            return result.reply.value(QStringLiteral("data"))
                       .toObject()
                       .value(QStringLiteral("ax_node_count"))
                       .toInteger()
                > 20;
        },
        15000);
    if (!treeReady) {
        *failure = QStringLiteral("the fixture's accessibility tree never appeared");
        return false;
    }
    return true;
}

bool X11Harness::setAssistiveTechnologies(bool on)
{
    QProcessEnvironment environment = baseEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    return runTool(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties.Set"),
            QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
            on ? QStringLiteral("variant:boolean:true") : QStringLiteral("variant:boolean:false") },
        environment)
        .has_value();
}

bool X11Harness::startCover(const QRect& frame, QString* failure)
{
    QProcessEnvironment environment = baseEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return startWindow(m_cover,
        { QStringLiteral("--cover"), QString::number(frame.x()), QString::number(frame.y()),
            QString::number(frame.width()), QString::number(frame.height()) },
        environment, failure);
}

bool X11Harness::startWindow(QProcess& process, const QStringList& arguments,
    const QProcessEnvironment& environment, QString* failure)
{
    if (!startProcess(
            process, QStringLiteral(VORIX_PERCEPTION_FIXTURE), arguments, environment, failure))
        return false;
    if (!waitUntil(
            [&] {
                process.waitForReadyRead(100);
                return process.readAllStandardOutput().contains("ready")
                    || process.state() != QProcess::Running;
            },
            10000)
        || process.state() != QProcess::Running) {
        *failure = QStringLiteral("the fixture window did not start: ")
            + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

void X11Harness::stopCover() { terminate(m_cover); }

void X11Harness::stop()
{
    if (m_fixture.processId() > 0)
        ::kill(pid_t(m_fixture.processId()), SIGCONT);
    terminate(m_cover);
    terminate(m_fixture);
    terminate(m_windowManager);
    terminate(m_busLauncher);
    terminate(m_sessionDaemon);
}

HelperResult X11Harness::runHelper(
    const QByteArray& request, const QProcessEnvironment& environment)
{
    HelperResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VORIX_PERCEPTION_HELPER), {});
    if (!process.waitForStarted(5000))
        return result;
    process.write(request);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    result.elapsedMs = clock.elapsed();
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.reply = QJsonDocument::fromJson(result.standardOutput).object();
    return result;
}

} // namespace PerceptionTest
