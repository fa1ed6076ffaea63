#include "Helpers/PerceptionHelper/HelperRun.h"

#include "Helpers/PerceptionHelper/AXTreeCapture.h"
#include "Helpers/PerceptionHelper/AccessibilityBackend.h"
#include "Helpers/PerceptionHelper/LevelPolicy.h"
#include "Helpers/PerceptionHelper/Request.h"
#include "Helpers/PerceptionHelper/ScreenCapture.h"
#include "Helpers/PerceptionHelper/SensitiveWindows.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace Perception {

namespace {

// Identifiers in the request may carry stray white space and line breaks from whoever built it.
QString trimmedIdentifier(const std::optional<QString>& value)
{
    return value ? value->trimmed() : QString();
}

bool isNonEmpty(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// Why nothing on the screen can be reached here (no display, or Wayland without X), or nothing.
std::optional<HelperError> captureUnavailable(DesktopBackend& desktop)
{
    switch (desktop.captureAvailability()) {
    case CaptureAvailability::NoDisplay:
        return HelperError::screenCaptureUnavailable();
    case CaptureAvailability::WaylandOnly:
        return HelperError::captureFailedOnWayland();
    case CaptureAvailability::Available:
        break;
    }
    return std::nullopt;
}

QJsonObject describeWindow(const WindowInfo& window)
{
    return { { QStringLiteral("title"), window.title },
        { QStringLiteral("frame"),
            QJsonArray {
                window.frame.x(), window.frame.y(), window.frame.width(), window.frame.height() } },
        { QStringLiteral("active"), window.active } };
}

QJsonObject run(const Request& request, HelperEnvironment& environment)
{
    DesktopBackend& desktop = *environment.desktop;
    AccessibilityBackend& accessibility = *environment.accessibility;

    const Level requestedLevel = request.level.value_or(Level::Auto);
    const bool includeImage = request.includeImage.value_or(requestedLevel != Level::AxOnly);
    const bool includeTree = request.includeAxTree.value_or(true);

    Target target;
    if (request.target) {
        target = *request.target;
    } else if (isNonEmpty(request.appBundleId) || isNonEmpty(request.appName)) {
        target = Target::App;
    } else {
        return errorReply(HelperError::targetRequired());
    }

    std::optional<ResolvedTargetApp> targetApp;
    if (target == Target::App) {
        targetApp = resolveTargetApp(desktop, request.appBundleId, request.appName);
        if (!targetApp) {
            // Without a display no application's windows can be listed at all: that is the
            // failure to report, not the application.
            if (const std::optional<HelperError> unavailable = captureUnavailable(desktop))
                return errorReply(*unavailable);
            const QString identifier = request.appBundleId ? *request.appBundleId
                : request.appName                          ? *request.appName
                                                           : QStringLiteral("<unspecified>");
            return errorReply(HelperError::targetAppNotRunning(identifier));
        }
    }

    const SensitiveAppsConfig config = loadSensitiveAppsConfig(environment.configSources);

    std::optional<RunningApplication> frontmost;
    if (target != Target::App)
        frontmost = desktop.frontmostApplication();
    const std::optional<RunningApplication>& testedApp = targetApp ? targetApp : frontmost;
    std::optional<QString> sensitiveBundleId;
    if (testedApp)
        sensitiveBundleId = sensitiveIdOf(config, *testedApp);
    const bool sensitiveMatch = sensitiveBundleId.has_value();

    // Image and tree come from the same window of the target application.
    std::optional<WindowInfo> appWindow;
    if (target == Target::App)
        appWindow = chooseAppWindow(desktop.windows(), *targetApp);

    // A sensitive application's tree is withheld as well as its image: titles and unblocked values
    // would otherwise leave the helper while the reply says they were redacted. Screens and
    // regions have no application and so no tree. Only a tree that is read needs assistive
    // technologies: nothing else waits for the accessibility bus.
    const bool treeRead = includeTree && !sensitiveMatch
        && (target == Target::App || target == Target::FocusedElement);
    AccessibilityStatus accessibilityStatus = AccessibilityStatus::On;
    AXSummary summary;
    QString treeStatus = QStringLiteral("not_taken");
    if (treeRead) {
        accessibilityStatus = accessibility.status();
        if (accessibilityStatus != AccessibilityStatus::Unreachable) {
            std::optional<qint64> pid;
            if (target == Target::App)
                pid = targetApp->pid;
            else if (frontmost)
                pid = frontmost->pid;
            // The window whose size tells the scale of an application that scales itself: the
            // one captured, or for the focused element the application's front window.
            std::optional<WindowInfo> treeWindow = appWindow;
            if (target == Target::FocusedElement && frontmost) {
                if (auto front = frontWindowOf(desktop.windows(), frontmost->pid))
                    treeWindow = front;
            }
            summary = captureAXTree(
                accessibility, target, pid, config, treeWindow ? &*treeWindow : nullptr);
            treeStatus = !summary.tree                 ? QStringLiteral("unavailable")
                : summary.partial || summary.truncated ? QStringLiteral("partial")
                                                       : QStringLiteral("complete");
        }
    }
    // With assistive technologies switched off, a tree read all the same shows they were not
    // needed; only a target that published nothing makes them the missing piece.
    const bool accessibilityAvailable = accessibilityStatus == AccessibilityStatus::On
        || (accessibilityStatus == AccessibilityStatus::SwitchedOff && summary.tree);
    const HelperError accessibilityError = accessibilityStatus == AccessibilityStatus::SwitchedOff
        ? HelperError::accessibilitySwitchedOff()
        : HelperError::accessibilityUnavailable();

    // The counts of a partial tree are lower bounds. "glance" needs both above its thresholds, so
    // a partial count that passes them decides soundly; one that does not leaves "read", the
    // fuller image, which the reply marks as chosen from a partial tree.
    const Level levelUsed = resolveLevel(requestedLevel, summary.nodeCount, summary.textChars);
    const bool levelFromPartialTree = requestedLevel == Level::Auto && summary.partial;
    const ImageParameters defaults = parametersFor(levelUsed);
    const qint64 longEdge = request.maxLongEdgePx.value_or(defaults.longEdgePx);
    const QString format = request.format.value_or(defaults.format);

    // Every target paints over what a sensitive application shows in it, not only the frontmost
    // one tested above, also a window that appears while the capture runs: captures of the
    // display (screen, region, and a focused element without a window) every visible window of
    // one, window captures those embedded in the window.
    const SensitiveWindows sensitiveWindows(config, desktop.runningApplications());

    QJsonValue image = QJsonValue::Null;
    bool painted = false;
    if (includeImage && levelUsed != Level::AxOnly && !sensitiveMatch) {
        if (const std::optional<HelperError> unavailable = captureUnavailable(desktop))
            return errorReply(*unavailable);
        try {
            const CapturedImage captured = captureScreenImage(desktop, target, targetApp,
                request.region, longEdge, format, defaults.quality, sensitiveWindows,
                environment.captureTimeLimitMs.value_or(captureTimeLimitMs));
            image = captured.dataURL;
            painted = captured.coveredAreasPainted || captured.sensitiveAreasPainted;
        } catch (const CaptureImageError& failure) {
            if (treeRead && !accessibilityAvailable)
                return errorReply(accessibilityError);
            return errorReply(failure.reply());
        }
    } else if (treeRead && !accessibilityAvailable) {
        return errorReply(accessibilityError);
    } else if (treeStatus == QLatin1String("unavailable")) {
        // Nothing was captured at all: an empty success would read as "the window is empty".
        return errorReply(HelperError::accessibilityTreeUnavailable(summary.partial));
    }

    // A tree that was wanted but not read (a screen, a sensitive application) still reports
    // whether one could have been: asked only now, so the image never waits for the bus.
    const bool accessibilityReported = !includeTree || treeRead
        ? accessibilityAvailable
        : accessibility.status() == AccessibilityStatus::On;

    QJsonObject data;
    data.insert(QStringLiteral("level_used"), toRaw(levelUsed));
    data.insert(QStringLiteral("context"), captureContext(desktop, targetApp, environment.now));
    data.insert(QStringLiteral("image"), image);
    data.insert(QStringLiteral("ax_tree"),
        summary.tree ? QJsonValue(*summary.tree) : QJsonValue(QJsonValue::Null));
    data.insert(QStringLiteral("caption"), QJsonValue::Null);
    data.insert(QStringLiteral("cache_hit"), false);
    data.insert(QStringLiteral("ax_node_count"), summary.nodeCount);
    data.insert(QStringLiteral("ax_text_chars"), summary.textChars);
    data.insert(QStringLiteral("tcc_screen_recording"), true);
    data.insert(QStringLiteral("tcc_accessibility"), accessibilityReported);
    data.insert(QStringLiteral("ax_tree_status"), treeStatus);
    if (levelFromPartialTree)
        data.insert(QStringLiteral("level_from_partial_tree"), true);
    data.insert(
        QStringLiteral("redaction_applied"), sensitiveMatch || summary.redactionApplied || painted);
    if (sensitiveMatch) {
        data.insert(QStringLiteral("sensitive_app_match"), true);
        data.insert(QStringLiteral("sensitive_bundle_id"), *sensitiveBundleId);
    } else if (appWindow) {
        // Which of the application's windows the tree and the image show.
        data.insert(QStringLiteral("captured_window"), describeWindow(*appWindow));
    }
    return QJsonObject { { QStringLiteral("ok"), true }, { QStringLiteral("data"), data } };
}

} // namespace

std::optional<ResolvedTargetApp> resolveTargetApp(DesktopBackend& desktop,
    const std::optional<QString>& bundleId, const std::optional<QString>& name)
{
    const QString wantedId = trimmedIdentifier(bundleId);
    const QString wantedName = trimmedIdentifier(name);
    if (wantedId.isEmpty() && wantedName.isEmpty())
        return std::nullopt;
    const QList<RunningApplication> applications = desktop.runningApplications();
    // Several processes may go by one id or name (instances of one program): the one whose window
    // is active comes first, then one with a window on screen, then a regular one (not only a
    // panel or dialog), and on a tie the one listed first.
    QHash<qint64, int> shown;
    for (const WindowInfo& window : desktop.windows())
        if (window.onScreen && !window.bypassesManager)
            shown[window.ownerPid] = std::max(shown.value(window.ownerPid), window.active ? 2 : 1);
    const auto rank = [&](const RunningApplication& app) {
        return shown.value(app.pid) * 2 + (app.regular ? 1 : 0);
    };
    const auto bestMatching = [&](const auto& matches) -> std::optional<RunningApplication> {
        std::optional<RunningApplication> best;
        for (const RunningApplication& app : applications)
            if (matches(app) && (!best || rank(app) > rank(*best)))
                best = app;
        return best;
    };
    if (!wantedId.isEmpty()) {
        if (auto exact
            = bestMatching([&](const RunningApplication& app) { return app.bundleId == wantedId; }))
            return exact;
        // People read ids off the window (its class) or the desktop file, in whatever case.
        const auto sameId
            = [&](const QString& id) { return id.compare(wantedId, Qt::CaseInsensitive) == 0; };
        if (auto alias = bestMatching([&](const RunningApplication& app) {
                return sameId(app.bundleId)
                    || std::any_of(app.otherIds.cbegin(), app.otherIds.cend(), sameId);
            }))
            return alias;
    }
    // An application that shows only dialogs (or other non-regular windows) is still found by
    // its name.
    if (!wantedName.isEmpty())
        return bestMatching([&](const RunningApplication& app) {
            return app.name.compare(wantedName, Qt::CaseInsensitive) == 0;
        });
    return std::nullopt;
}

QJsonObject errorReply(const HelperError& error)
{
    QJsonObject reply { { QStringLiteral("ok"), false }, { QStringLiteral("code"), error.code },
        { QStringLiteral("error"), error.message } };
    if (!error.hint.isEmpty())
        reply.insert(QStringLiteral("hint"), error.hint);
    return reply;
}

QByteArray serializeReply(const QJsonObject& reply)
{
    const QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    if (bytes.isEmpty())
        return QByteArrayLiteral("{\"ok\": false, \"code\": \"helper_serialize_failed\"}");
    return bytes;
}

QJsonObject runHelper(
    const QByteArray& input, HelperEnvironment& environment, QByteArray* diagnostics)
{
    Request request;
    if (!input.isEmpty()) {
        QString error;
        if (const auto decoded = decodeRequest(input, &error)) {
            request = *decoded;
        } else if (diagnostics) {
            *diagnostics += QByteArrayLiteral("[vorix-perception-helper] decode error: ")
                + error.toUtf8() + '\n';
        }
    }
    try {
        return run(request, environment);
    } catch (const std::exception& failure) {
        // Nothing below is expected to throw; should it, the caller still gets a coded reply.
        return errorReply(HelperError::captureFailed());
    }
}

} // namespace Perception
