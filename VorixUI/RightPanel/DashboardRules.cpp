/*
 * Turns snapshot values into the labels, colours and symbol names that the dashboard shows.
 * Results depend on the arguments and on the language, locale and theme read during the call;
 * nothing is stored between calls and no order of calls is required. The functions feed one
 * another: the node picked by localAgentNode goes to localAgentLabel and localAgentDot, a
 * presentation's tone goes to toneTileFill and toneIcon, and scheduleLabel and pulseTooltip build
 * on intervalLabel and heartbeatTaskLabel. Missing or unknown values end in a dash, a fallback
 * text or a muted colour, so callers need no checks of their own.
 */
#include "DashboardRules.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"
#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/L10n/RelativeTimeFormatter.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>

using Status = HeartbeatStatusDisplay::Status;
using Tone = VorixBadge::Tone;
using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace DashboardRules {

QString emDash() { return QStringLiteral("\u2014"); }

// Works in three layers: the status picks a row of defaults, a reason code or a service message
// may replace the row's text, and a stale reading then overrides tone and reason.
HeartbeatPresentation heartbeatPresentation(
    const std::optional<HeartbeatStatusDisplay>& status, bool current)
{
    // With no status at all, a default-constructed one is used, so the rest of the function needs
    // no empty case.
    const HeartbeatStatusDisplay value = status.value_or(HeartbeatStatusDisplay {});
    struct Row
    {
        Key title;
        Key pill;
        Tone tone;
        const char* symbol;
        Key message;
    };
    // The switch names each status and has no default, so a compiler that checks enum switches can
    // point here when a status is added.
    auto row = [](Status s) -> Row {
        switch (s) {
        case Status::quiet:
            return { Key::heartbeatTitleWatching, Key::heartbeatPillQuiet, Tone::success, "heart",
                Key::heartbeatMessageQuiet };
        case Status::attention:
            return { Key::heartbeatTitleRunning, Key::heartbeatPillActive, Tone::success,
                "heart.fill", Key::heartbeatMessageAttention };
        case Status::muted:
            return { Key::heartbeatTitleMuted, Key::heartbeatPillMuted, Tone::neutral, "bell.slash",
                Key::heartbeatMessageMuted };
        case Status::needsReview:
            return { Key::heartbeatTitleReviewNeeded, Key::heartbeatPillReview, Tone::warning,
                "exclamationmark.triangle.fill", Key::heartbeatMessageNeedsReview };
        case Status::off:
            return { Key::heartbeatTitleOff, Key::heartbeatPillOff, Tone::neutral, "power",
                Key::heartbeatMessageOff };
        // Unknown shares its title and heart symbol with quiet; the loading pill, the neutral tone
        // and the message tell them apart.
        case Status::unknown:
            break;
        }
        return { Key::heartbeatTitleWatching, Key::heartbeatPillLoading, Tone::neutral, "heart",
            Key::heartbeatMessageLoading };
    };
    const Row r = row(value.status);
    HeartbeatPresentation out;
    out.title = VorixL10n::text(r.title);
    out.pill = VorixL10n::text(r.pill);
    out.tone = r.tone;
    out.symbolName = QString::fromLatin1(r.symbol);
    // The code is tested whatever the status is, and a recognised one wins over the service's
    // message. An absent or unrecognised code falls through to that message, then to the row's own
    // text.
    const QString code = value.needsReviewReason.value_or(QString());
    if (code == u"missing_checklist")
        out.reason = VorixL10n::text(Key::heartbeatReasonMissingChecklist);
    else if (code == u"never_checked")
        out.reason = VorixL10n::text(Key::heartbeatReasonNeverChecked);
    else if (code == u"stale_checks")
        out.reason = VorixL10n::text(Key::heartbeatReasonStaleChecks);
    // The service's own words, not a bare code of its (the status's own text says it then).
    else if (!value.message.isEmpty() && !UserErrorText::isBareCode(value.message))
        out.reason = value.message;
    else
        out.reason = VorixL10n::text(r.message);
    // Must come after the choices above, because it overwrites their results. Title, pill and
    // symbol are left alone and still show the last known state.
    if (!current) {
        // Green "Active" would claim the backend is running its checks right now.
        out.tone = Tone::neutral;
        out.reason = VorixL10n::text(Key::commonOutOfDate);
    }
    return out;
}

// Makes one pass over the tasks for each scope, which keeps the snapshot's order inside a group
// while fixing the order of the groups: system, user, unknown.
QList<HeartbeatScopeGroup> heartbeatScopeGroups(const QList<HeartbeatTaskDisplay>& tasks)
{
    using Scope = HeartbeatTaskDisplay::Scope;
    QList<HeartbeatScopeGroup> groups;
    // A scope missing from this list would have its tasks silently left out of the result.
    for (Scope scope : { Scope::system, Scope::user, Scope::unknown }) {
        HeartbeatScopeGroup group;
        group.scope = scope;
        for (const HeartbeatTaskDisplay& task : tasks) {
            if (task.scope == scope)
                group.tasks.append(task);
        }
        // A scope without tasks gives no group, so no heading appears above nothing. An empty task
        // list therefore gives an empty result.
        if (group.tasks.isEmpty())
            continue;
        group.label = scope == Scope::system ? VorixL10n::text(Key::dashboardHeartbeatScopeSystem)
            : scope == Scope::user           ? VorixL10n::text(Key::dashboardHeartbeatScopeUser)
                                             : QStringLiteral("unknown");
        groups.append(group);
    }
    return groups;
}

// Three keys have translated names. Other keys are made readable from their own text:
// "daily__report" becomes "Daily Report", and an empty key gives an empty label.
QString heartbeatTaskLabel(const QString& key)
{
    if (key == u"check_in")
        return VorixL10n::text(Key::dashboardHeartbeatTaskCheckIn);
    if (key == u"maintenance")
        return VorixL10n::text(Key::dashboardHeartbeatTaskMaintenance);
    if (key == u"canonical_extraction")
        return VorixL10n::text(Key::dashboardHeartbeatTaskCanonicalExtraction);
    QStringList words;
    // Skipping empty parts is what makes piece.at(0) valid below; doubled, leading or trailing
    // underscores would otherwise yield empty pieces.
    for (const QString& piece : key.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        // The first character only, whatever the locale; a surrogate pair stays whole.
        const qsizetype first = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        words.append(piece.left(first).toUpper() + piece.mid(first));
    }
    return words.join(QLatin1Char(' '));
}

// Rounds down to whole minutes, with a minimum of one, and uses hours only when the minutes divide
// evenly. So 30 seconds reads as 1 minute, 5400 as 90 minutes, 7200 as 2 hours, and 3659 as 1 hour
// because the odd 59 seconds are dropped.
QString cadenceLabel(qint64 seconds)
{
    qint64 minutes = seconds / 60;
    if (minutes < 1)
        minutes = 1;
    if (seconds < 3600 || minutes % 60 != 0)
        return VorixL10n::text(
            Key::dashboardHeartbeatCadenceMinutes, { { u"count", QString::number(minutes) } });
    return VorixL10n::text(
        Key::dashboardHeartbeatCadenceHours, { { u"count", QString::number(minutes / 60) } });
}

QString lastRunLabel(
    const std::optional<QDateTime>& lastRunAt, bool enabled, const RelativeTimeFormatter& time)
{
    // Tested before the run time, so a disabled task reads as disabled even when it has run
    // before.
    if (!enabled)
        return VorixL10n::text(Key::dashboardHeartbeatDisabled);
    if (!lastRunAt)
        return VorixL10n::text(Key::dashboardHeartbeatPulsesEmpty);
    const QString when = time.pastLabel(*lastRunAt);
    return VorixL10n::text(Key::dashboardHeartbeatLastRunRelative, { { u"time", when } });
}

// Shows the time of day alone, converted to local time and written in the locale's short format;
// the date is not part of the text.
QString pulseTooltip(const HeartbeatPulseDisplay& pulse)
{
    using Result = HeartbeatTaskDisplay::Result;
    QString result;
    switch (pulse.result) {
    case Result::ok:
        result = VorixL10n::text(Key::dashboardHeartbeatPulseResultOk);
        break;
    case Result::skipped:
        result = VorixL10n::text(Key::dashboardHeartbeatPulseResultSkipped);
        break;
    case Result::error:
        result = VorixL10n::text(Key::commonError);
        break;
    // An unknown result leaves the text empty, and the tooltip is filled in with nothing in that
    // place.
    case Result::unknown:
        break;
    }
    const QString task = heartbeatTaskLabel(pulse.taskKey);
    const QString time = VorixLocaleFormat::locale().toString(
        pulse.runAt.toLocalTime().time(), QLocale::ShortFormat);
    return VorixL10n::text(Key::dashboardHeartbeatPulseTooltip,
        { { u"task", task }, { u"time", time }, { u"result", result } });
}

// A disabled task is muted whatever its last result was. For an enabled one, skipped and unknown
// results are muted too.
ColorRole taskStatusColor(const HeartbeatTaskDisplay& task)
{
    using Result = HeartbeatTaskDisplay::Result;
    if (task.enabled && task.lastResult == Result::ok)
        return ColorRole::success;
    if (task.enabled && task.lastResult == Result::error)
        return ColorRole::danger;
    return ColorRole::textMuted;
}

// Same colours as taskStatusColor, but without the enabled test, since a pulse carries only the
// result of its run.
ColorRole pulseColor(HeartbeatTaskDisplay::Result result)
{
    using Result = HeartbeatTaskDisplay::Result;
    return result == Result::ok   ? ColorRole::success
        : result == Result::error ? ColorRole::danger
                                  : ColorRole::textMuted;
}

// Covers the same tones as toneIcon, so a tile and its icon stay in one colour family. Change the
// two together.
ColorRole toneTileFill(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return ColorRole::successMuted;
    case Tone::warning:
        return ColorRole::warningMuted;
    case Tone::danger:
        return ColorRole::dangerMuted;
    default:
        return ColorRole::surfaceMuted;
    }
}

ColorRole toneIcon(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return ColorRole::success;
    case Tone::warning:
        return ColorRole::warning;
    case Tone::danger:
        return ColorRole::danger;
    default:
        return ColorRole::textMuted;
    }
}

// Searches from the end so that a repeated id resolves to its last entry: with ids a, b, a and a
// selected, the entry at index 2 is returned. The result is empty only when the list is.
std::optional<HeartbeatPulseDisplay> detailPulse(
    const QList<HeartbeatPulseDisplay>& pulses, const std::optional<QString>& selectedId)
{
    if (pulses.isEmpty())
        return std::nullopt;
    if (selectedId) {
        // The strip is the reversed list; its first match is the snapshot's last match.
        for (qsizetype i = pulses.size() - 1; i >= 0; --i) {
            if (pulses.at(i).id == *selectedId)
                return pulses.at(i);
        }
    }
    return pulses.first();
}

// A count of zero or less is treated as not reported. With 12 pending and 5 listed the result is
// 12; with 0 pending and 3 listed it is 3.
qint64 effectiveAttentionCount(qint64 pendingCount, qsizetype listed)
{
    return pendingCount > 0 ? pendingCount : qint64(listed);
}

// Takes the first preferred node that has tools, then the first node with tools. A preferred node
// with no tools loses to an ordinary one with three. Connection state plays no part, so the node
// returned may be disconnected.
std::optional<NodeDisplay> localAgentNode(const QList<NodeDisplay>& nodes)
{
    for (const NodeDisplay& node : nodes) {
        if (node.isPreferred && node.toolCount > 0)
            return node;
    }
    for (const NodeDisplay& node : nodes) {
        if (node.toolCount >= 1)
            return node;
    }
    return std::nullopt;
}

// A disconnected node shows that state in place of its name. A connected one shows its device
// name, or its id when the name is absent or empty.
QString localAgentLabel(const std::optional<NodeDisplay>& node)
{
    if (!node)
        return VorixL10n::text(Key::dashboardSystemAgentNotDetected);
    if (!node->wsConnected)
        return VorixL10n::text(Key::dashboardSystemAgentDisconnected);
    if (node->deviceName && !node->deviceName->isEmpty())
        return *node->deviceName;
    return node->deviceId;
}

// Follows the same cases as localAgentLabel: danger for not detected, warning for disconnected,
// success for connected.
ColorRole localAgentDot(const std::optional<NodeDisplay>& node)
{
    if (!node)
        return ColorRole::danger;
    return node->wsConnected ? ColorRole::success : ColorRole::warning;
}

// Returns the host alone, without scheme, port or path.
QString backendHost(const std::optional<QString>& backendURL)
{
    if (!backendURL)
        return emDash();
    // Strict mode makes malformed text invalid instead of having Qt repair it. Text can also parse
    // as valid yet have no host, as a bare name followed by a colon and port does, hence the
    // second test.
    const QUrl url(*backendURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return emDash();
    return url.host();
}

// Only an explicit offline status counts as not answering. A missing gateway reading, or an
// unknown or degraded status, counts as answering, so dotWhileBackendAnswers leaves the colour
// unchanged then.
bool backendAnswers(const DashboardSnapshot& snapshot)
{
    return !snapshot.gateway || snapshot.gateway->status != GatewayHealthDisplay::Status::offline;
}

ColorRole dotWhileBackendAnswers(const DashboardSnapshot& snapshot, ColorRole known)
{
    return backendAnswers(snapshot) ? known : ColorRole::textMuted;
}

ColorRole backendDot(const DashboardSnapshot& snapshot)
{
    using GStatus = GatewayHealthDisplay::Status;
    // No reading is muted, not red: red is kept for a gateway reported offline.
    if (!snapshot.gateway)
        return ColorRole::textMuted;
    switch (snapshot.gateway->status) {
    case GStatus::ok:
        return ColorRole::success;
    case GStatus::degraded:
        return ColorRole::warning;
    case GStatus::offline:
        return ColorRole::danger;
    case GStatus::unknown:
        break;
    }
    return ColorRole::textMuted;
}

// Shortens a status that starts with a whole number to that number, and otherwise returns the text
// untouched. "12 tools" gives "12" and "+07 ready" gives "7", while "12/15 ready" stays whole
// because its first word is not all digits.
QString toolsKpiValue(const QString& toolkitStatus)
{
    const QStringList pieces = toolkitStatus.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? toolkitStatus : pieces.first();
    if (!first.isEmpty()) {
        bool ok = false;
        // Only an optional sign and digits: no spaces, no other bases.
        QString digits = first;
        // The sign is removed only for the digit test; the conversion below reads the original
        // word, so "-3" keeps its minus.
        if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
            digits = digits.mid(1);
        const bool allDigits = !digits.isEmpty()
            && std::all_of(digits.cbegin(), digits.cend(),
                [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        if (allDigits) {
            const qint64 value = first.toLongLong(&ok, 10);
            // The conversion fails when the digits do not fit in 64 bits, and the full text is
            // returned then.
            if (ok)
                return QString::number(value);
        }
    }
    return toolkitStatus;
}

QString gatewayVersion(const DashboardSnapshot& snapshot)
{
    const QString version
        = snapshot.gateway && snapshot.gateway->version ? *snapshot.gateway->version : emDash();
    return VorixL10n::text(Key::dashboardGatewayVersion, { { u"version", version } });
}

// Tests whether a latency is present, not its value, so a measured zero reads "0ms" and not a
// dash.
QString gatewayLatency(const DashboardSnapshot& snapshot)
{
    const QString value = snapshot.gateway && snapshot.gateway->latencyMs
        ? QString::number(*snapshot.gateway->latencyMs) + QStringLiteral("ms")
        : emDash();
    return VorixL10n::text(Key::dashboardLatency) + QStringLiteral(": ") + value;
}

// A healthy gateway gives no detail even if it sent one. Any other status, unknown included,
// passes its detail on when that is not empty.
std::optional<QString> gatewayDetail(const DashboardSnapshot& snapshot)
{
    const auto& gateway = snapshot.gateway;
    if (!gateway || gateway->status == GatewayHealthDisplay::Status::ok || !gateway->detail
        || gateway->detail->isEmpty())
        return std::nullopt;
    return gateway->detail->text();
}

// Picks the largest unit that divides the interval exactly, so nothing is rounded, unlike
// cadenceLabel. 172800 gives 2 days, 5400 gives 90 minutes and 90 stays 90 seconds.
QString intervalLabel(qint64 seconds)
{
    // Raises zero and negative values to one second. Without this, zero would divide evenly by a
    // day and read as 0 days.
    const qint64 s = seconds > 1 ? seconds : 1;
    auto fill = [](Key key, qint64 n) {
        return VorixL10n::text(key, { { u"count", QString::number(n) } });
    };
    if (s % 86400 == 0)
        return fill(Key::dashboardCronJobsIntervalUnitDays, s / 86400);
    if (s % 3600 == 0)
        return fill(Key::dashboardCronJobsIntervalUnitHours, s / 3600);
    if (s % 60 == 0)
        return fill(Key::dashboardCronJobsIntervalUnitMinutes, s / 60);
    return fill(Key::dashboardCronJobsIntervalUnitSeconds, s);
}

QString scheduleLabel(const CronJobDisplay::Schedule& schedule)
{
    using Kind = CronJobDisplay::Schedule::Kind;
    switch (schedule.kind) {
    case Kind::cron:
        return VorixL10n::text(
            Key::dashboardCronJobsScheduleCron, { { u"expr", schedule.cronExpression } });
    case Kind::interval: {
        const QString value = intervalLabel(schedule.seconds);
        return VorixL10n::text(Key::dashboardCronJobsScheduleInterval, { { u"value", value } });
    }
    case Kind::oneShot: {
        const QLocale locale = VorixLocaleFormat::locale();
        // Converted once, so that date and time come from the same local moment, even when the
        // change of zone moves it to another day.
        const QDateTime local = schedule.at.toLocalTime();
        const QString when = locale.toString(local.date(), QLocale::ShortFormat)
            + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
        return VorixL10n::text(Key::dashboardCronJobsScheduleOneShot, { { u"when", when } });
    }
    case Kind::unscheduled:
        break;
    }
    return VorixL10n::text(Key::dashboardCronJobsScheduleNone);
}

// Needs a case for each kind that scheduleLabel handles; a kind without one gets the question
// mark.
QString scheduleSymbol(const CronJobDisplay::Schedule& schedule)
{
    using Kind = CronJobDisplay::Schedule::Kind;
    switch (schedule.kind) {
    case Kind::cron:
        return QStringLiteral("calendar");
    case Kind::interval:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case Kind::oneShot:
        return QStringLiteral("bell");
    case Kind::unscheduled:
        break;
    }
    return QStringLiteral("questionmark.circle");
}

// Looks for keywords anywhere in the status text, in English or Chinese, and returns the style of
// the first group that matches. Text with no keyword, empty text included, gets the accent style
// at the end.
FeedbackStatusStyle feedbackStatusStyle(const QString& status)
{
    // The platform's purple and blue: the standard system shades of the dark appearance.
    const QColor purple(0xBF, 0x5A, 0xF2);
    const QColor blue(0x0A, 0x84, 0xFF);
    // Multiplies the colour's existing alpha, so an opaque purple at 0.16 ends up with alpha 0.16.
    auto faded = [](QColor c, qreal opacity) {
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    };
    auto role = [](ColorRole r) { return VorixTheme::color(r); };
    struct Group
    {
        QStringList keywords;
        FeedbackStatusStyle style;
    };
    // The order decides when a text holds keywords of several groups: "Thanks, resolved" takes the
    // thanks style because that group comes before resolved. Check for such overlaps before adding
    // or moving a group.
    const QList<Group> groups = {
        { { QStringLiteral("taken"), QStringLiteral("adopted"), QStringLiteral("已采纳"),
              QStringLiteral("采纳") },
            { faded(purple, 0.16), purple, QStringLiteral("\u2728") } },
        { { QStringLiteral("thank you"), QStringLiteral("thanks"), QStringLiteral("谢谢"),
              QStringLiteral("感谢") },
            { VorixTheme::color(ColorRole::success, 0.18), role(ColorRole::success),
                QStringLiteral("\u2764\uFE0F") } },
        { { QStringLiteral("dev in progress"), QStringLiteral("developing"),
              QStringLiteral("开发中") },
            { VorixTheme::color(ColorRole::warning, 0.2), role(ColorRole::warning),
                QString::fromUtf8("\U0001F6A7") } },
        { { QStringLiteral("pending"), QStringLiteral("待处理"), QStringLiteral("收到") },
            { VorixTheme::color(ColorRole::textMuted, 0.18), role(ColorRole::textMuted),
                QStringLiteral("\u23F3") } },
        { { QStringLiteral("processing"), QStringLiteral("处理中"), QStringLiteral("进行中") },
            { faded(blue, 0.18), blue, QString::fromUtf8("\U0001F504") } },
        { { QStringLiteral("resolved"), QStringLiteral("已完成"), QStringLiteral("已解决") },
            { VorixTheme::color(ColorRole::success, 0.18), role(ColorRole::success),
                QStringLiteral("\u2705") } },
        { { QStringLiteral("rejected"), QStringLiteral("拒绝"), QStringLiteral("不采用") },
            { VorixTheme::color(ColorRole::danger, 0.18), role(ColorRole::danger),
                QStringLiteral("\u274C") } },
    };
    // Only the status is lowercased, so keywords must be written in lower case to match.
    const QString lower = status.toLower();
    for (const Group& group : groups) {
        for (const QString& keyword : group.keywords) {
            if (lower.contains(keyword))
                return group.style;
        }
    }
    return { VorixTheme::color(ColorRole::accentMuted, 0.5), role(ColorRole::accent),
        QString::fromUtf8("\U0001F4DD") };
}

} // namespace DashboardRules
