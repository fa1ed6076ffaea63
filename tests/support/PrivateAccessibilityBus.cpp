/*
 * Brings up a session bus, then the accessibility bus launcher on it, and keeps the address that
 * launcher's bus reports. A start that fails part way leaves what already runs to `stop()`, which
 * the destructor calls too.
 */
#include "PrivateAccessibilityBus.h"

#include <QFileInfo>

namespace VorixTest {

namespace {

const QString atSpiBusLauncherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

} // namespace

PrivateAccessibilityBus::~PrivateAccessibilityBus() { stop(); }

bool PrivateAccessibilityBus::start(QString* failure)
{
    if (!m_session.start(failure))
        return false;
    if (!QFileInfo(atSpiBusLauncherPath).isExecutable()) {
        *failure = atSpiBusLauncherPath + QStringLiteral(" is missing (package at-spi2-core)");
        return false;
    }
    const QProcessEnvironment busEnvironment = environment();
    m_busLauncher.setProcessEnvironment(busEnvironment);
    m_busLauncher.start(atSpiBusLauncherPath, { QStringLiteral("--launch-immediately") });
    if (!m_busLauncher.waitForStarted(childBoundMs)) {
        *failure = QStringLiteral("at-spi-bus-launcher did not start");
        return false;
    }
    // A started launcher process does not mean its bus answers yet, so the address is asked for
    // again until one comes or the time bound passes.
    const bool busUp = pollUntil(
        [&] {
            const auto address = runToCompletion(QStringLiteral("dbus-send"),
                { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                    QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus.GetAddress") },
                busEnvironment);
            // A failed call counts as an empty address, which keeps the polling going.
            m_accessibilityBus = QString::fromUtf8(address.value_or(QByteArray())).trimmed();
            return !m_accessibilityBus.isEmpty();
        },
        childBoundMs);
    if (!busUp) {
        *failure = QStringLiteral("the accessibility bus did not come up");
        return false;
    }
    return true;
}

void PrivateAccessibilityBus::stop()
{
    // The launcher goes first, as it depends on the session bus.
    stopChild(m_busLauncher);
    m_session.stop();
}

} // namespace VorixTest
