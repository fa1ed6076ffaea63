#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

namespace Perception {

class AccessibilityBackend;

// What one run needs from the outside world; the program fills it with the Linux layers, tests
// with fakes.
struct HelperEnvironment
{
    AccessibilityBackend* accessibility = nullptr;
    DesktopBackend* desktop = nullptr;
    SensitiveAppsSources configSources;
    QDateTime now;
    // How long a screen capture may take; nothing for the program's own limit.
    std::optional<qint64> captureTimeLimitMs;
};

// The application named by the request: by desktop-file id (trimmed), else by any of its ids or
// window class halves ignoring case, else by name ignoring case. Of several that match one way,
// the one with the active window, else one with a window on screen, else a regular one, else the
// first.
std::optional<ResolvedTargetApp> resolveTargetApp(DesktopBackend& desktop,
    const std::optional<QString>& bundleId, const std::optional<QString>& name);

// One run: reads the request bytes (a decoding note goes to `diagnostics`), captures, and returns
// the reply object. Never throws.
QJsonObject runHelper(
    const QByteArray& input, HelperEnvironment& environment, QByteArray* diagnostics);

QJsonObject errorReply(const HelperError& error);
// The reply as compact JSON followed by nothing; the fixed fallback when it cannot be serialised.
QByteArray serializeReply(const QJsonObject& reply);

} // namespace Perception
