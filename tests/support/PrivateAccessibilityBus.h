#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace VorixTest {

// Runs a short program to completion; its standard output, or nothing when it failed.
std::optional<QByteArray> runToCompletion(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

// Ends a child process: asked first, then killed.
void stopChild(QProcess& process);

// A D-Bus session bus of its own with an AT-SPI accessibility bus, in a private runtime folder:
// applications run with assistive technology on without touching the desktop's buses. The bus
// launcher runs without DISPLAY, so it publishes the accessibility bus only on this session bus
// and not on the root window of a shared X server.
class PrivateAccessibilityBus
{
public:
    PrivateAccessibilityBus() = default;
    ~PrivateAccessibilityBus();
    PrivateAccessibilityBus(const PrivateAccessibilityBus&) = delete;
    PrivateAccessibilityBus& operator=(const PrivateAccessibilityBus&) = delete;

    // Starts both buses; on failure says why.
    bool start(QString* failure);
    void stop();

    QString runtimeFolder() const;
    QString sessionBus() const { return m_sessionBus; }
    QString accessibilityBus() const { return m_accessibilityBus; }
    // The system's environment without DISPLAY and AT_SPI_BUS_ADDRESS, with the private runtime
    // folder and session bus: the one the buses run in.
    QProcessEnvironment environment() const;

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString m_sessionBus;
    QString m_accessibilityBus;
    QProcess m_sessionDaemon;
    QProcess m_busLauncher;
};

} // namespace VorixTest
