#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace VorixTest {

// How long a child program (a bus daemon, a tool asked on it) may take to start or answer: well
// under a second on an idle machine, many times what a loaded one needs.
inline constexpr int childBoundMs = 120'000;

// Runs a short program to completion; its standard output, or nothing when it failed.
std::optional<QByteArray> runToCompletion(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

// Ends a child process: asked first, then killed.
void stopChild(QProcess& process);

// Asks `condition` every 50 ms, without running the event loop, until it holds or `timeoutMs`
// have passed; whether it held.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs);

// A D-Bus session bus of its own, in a private runtime folder: what a test sends or owns on it
// reaches no other test program running at the same time.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the bus; on failure says why.
    bool start(QString* failure);
    void stop();

    QString runtimeFolder() const;
    QString address() const { return m_address; }
    // The system's environment without DISPLAY and AT_SPI_BUS_ADDRESS, with the private runtime
    // folder and (once started) this bus as the session bus.
    QProcessEnvironment environment() const;

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString m_address;
    QProcess m_daemon;
};

} // namespace VorixTest
