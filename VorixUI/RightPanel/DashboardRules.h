#pragma once

#include "Core/RightPanel/CronJobDisplay.h"
#include "Core/RightPanel/HeartbeatStatusDisplay.h"
#include "Core/RightPanel/HeartbeatTaskDisplay.h"
#include "Core/RightPanel/NodeDisplay.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QList>
#include <QString>

#include <optional>

class RelativeTimeFormatter;
struct DashboardSnapshot;

// The wording and colour rules of the dashboard's cards, as plain functions of the snapshot's
// values so they can be checked in tables. No widget is built here.
namespace DashboardRules {

// The heartbeat status as the card shows it.
struct HeartbeatPresentation
{
    QString title;
    QString pill;
    QString reason;
    VorixBadge::Tone tone = VorixBadge::Tone::neutral;
    QString symbolName;
    bool operator==(const HeartbeatPresentation&) const = default;
};

// The heartbeat tasks of one scope, in snapshot order.
struct HeartbeatScopeGroup
{
    HeartbeatTaskDisplay::Scope scope = HeartbeatTaskDisplay::Scope::system;
    QString label;
    QList<HeartbeatTaskDisplay> tasks;
    bool operator==(const HeartbeatScopeGroup&) const = default;
};

// The heartbeat as `status` has it. Not `current` (the backend away, or the last load failed):
// the last known state, greyed, and saying that it may not be current instead of its message.
HeartbeatPresentation heartbeatPresentation(
    const std::optional<HeartbeatStatusDisplay>& status, bool current = true);
QList<HeartbeatScopeGroup> heartbeatScopeGroups(const QList<HeartbeatTaskDisplay>& tasks);
QString heartbeatTaskLabel(const QString& key);
QString cadenceLabel(qint64 seconds);
QString lastRunLabel(
    const std::optional<QDateTime>& lastRunAt, bool enabled, const RelativeTimeFormatter& time);
QString pulseTooltip(const HeartbeatPulseDisplay& pulse);
VorixTheme::ColorRole taskStatusColor(const HeartbeatTaskDisplay& task);
VorixTheme::ColorRole pulseColor(HeartbeatTaskDisplay::Result result);
// Tile fill and icon colour of a presentation tone.
VorixTheme::ColorRole toneTileFill(VorixBadge::Tone tone);
VorixTheme::ColorRole toneIcon(VorixBadge::Tone tone);

// The described pulse: the selected one while it is listed, else the first of the snapshot's list.
std::optional<HeartbeatPulseDisplay> detailPulse(
    const QList<HeartbeatPulseDisplay>& pulses, const std::optional<QString>& selectedId);

// The service's pending count when it reported one, else the number of listed items.
qint64 effectiveAttentionCount(qint64 pendingCount, qsizetype listed);

// System status.
std::optional<NodeDisplay> localAgentNode(const QList<NodeDisplay>& nodes);
QString localAgentLabel(const std::optional<NodeDisplay>& node);
VorixTheme::ColorRole localAgentDot(const std::optional<NodeDisplay>& node);
QString backendHost(const std::optional<QString>& backendURL);
VorixTheme::ColorRole backendDot(const DashboardSnapshot& snapshot);
// Whether the backend answered the snapshot's last health check.
bool backendAnswers(const DashboardSnapshot& snapshot);
// The dot of a status that only the backend can vouch for (the local agent's connection, the
// account): `known` while the backend answers, muted (unknown) while it is offline.
VorixTheme::ColorRole dotWhileBackendAnswers(
    const DashboardSnapshot& snapshot, VorixTheme::ColorRole known);
QString toolsKpiValue(const QString& toolkitStatus);
QString gatewayVersion(const DashboardSnapshot& snapshot);
QString gatewayLatency(const DashboardSnapshot& snapshot);
std::optional<QString> gatewayDetail(const DashboardSnapshot& snapshot);

// Cron jobs.
QString intervalLabel(qint64 seconds);
QString scheduleLabel(const CronJobDisplay::Schedule& schedule);
QString scheduleSymbol(const CronJobDisplay::Schedule& schedule);

// Feedback status badge: colours and glyph from keywords in the status text.
struct FeedbackStatusStyle
{
    QColor background;
    QColor foreground;
    QString glyph;
    bool operator==(const FeedbackStatusStyle&) const = default;
};
FeedbackStatusStyle feedbackStatusStyle(const QString& status);

// The missing-value mark of status lines and counters.
QString emDash();

} // namespace DashboardRules
