#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <memory>

namespace PerceptionTest {

// What one run of the helper program gave.
struct HelperResult
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
    QJsonObject reply;
    qint64 elapsedMs = 0;
};

// A private desktop on the test X server: a D-Bus session bus with the AT-SPI accessibility bus
// and registry, openbox as window manager, and the fixture window. Everything it starts is
// stopped again by stop().
class X11Harness
{
public:
    X11Harness();
    ~X11Harness();

    // Starts the desktop on `display`; false with the reason when a part does not come up.
    bool start(const QString& display, QString* failure);
    void stop();

    // Switches assistive technologies on or off for the desktop (org.a11y.Status IsEnabled).
    bool setAssistiveTechnologies(bool on);
    // Starts a second application whose window lies over `frame` on top of everything, or stops
    // it again.
    bool startCover(const QRect& frame, QString* failure);
    void stopCover();

    // The environment the helper runs in on this desktop.
    QProcessEnvironment helperEnvironment() const;
    qint64 fixturePid() const;

    // Runs the helper program once with the request on standard input.
    static HelperResult runHelper(
        const QByteArray& request, const QProcessEnvironment& environment);

private:
    bool startProcess(QProcess& process, const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, QString* failure);
    // Starts the fixture program and waits until its window is shown.
    bool startWindow(QProcess& process, const QStringList& arguments,
        const QProcessEnvironment& environment, QString* failure);
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
    QProcessEnvironment baseEnvironment() const;

    QString m_display;
    QString m_sessionBus;
    std::unique_ptr<QTemporaryDir> m_runtime;
    QProcess m_sessionDaemon;
    QProcess m_busLauncher;
    QProcess m_windowManager;
    QProcess m_fixture;
    QProcess m_cover;
};

} // namespace PerceptionTest
