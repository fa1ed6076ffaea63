#pragma once

#include "PrivateSessionBus.h"

namespace VorixTest {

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

    QString runtimeFolder() const { return m_session.runtimeFolder(); }
    QString sessionBus() const { return m_session.address(); }
    QString accessibilityBus() const { return m_accessibilityBus; }
    // The environment the buses run in (see PrivateSessionBus::environment).
    QProcessEnvironment environment() const { return m_session.environment(); }

private:
    PrivateSessionBus m_session;
    QString m_accessibilityBus;
    QProcess m_busLauncher;
};

} // namespace VorixTest
