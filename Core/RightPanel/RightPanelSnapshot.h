#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"
#include "Core/RightPanel/CronJobDisplay.h"
#include "Core/RightPanel/GatewayHealthDisplay.h"
#include "Core/RightPanel/HeartbeatEventDisplay.h"
#include "Core/RightPanel/HeartbeatStatusDisplay.h"
#include "Core/RightPanel/HeartbeatTaskDisplay.h"
#include "Core/RightPanel/NodeDisplay.h"
#include "Core/RightPanel/RightPanelRefusedPart.h"
#include "Core/RightPanel/SkillDisplay.h"
#include "Core/RightPanel/ToolDisplay.h"
#include "Core/RightPanel/UsageSnapshot.h"
#include "Core/RightPanel/WmTaskMetadata.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// Which parts of a snapshot are unavailable.
enum class RightPanelDegradedReason { toolsUnavailable, creditsUnavailable };
enum class ExtraModuleSupport { supported, degraded, unsupported, pending };

namespace RightPanelEnums {
QString toRaw(RightPanelDegradedReason reason);
std::optional<RightPanelDegradedReason> degradedReasonFromRaw(const QString& raw);
QString toRaw(ExtraModuleSupport support);
std::optional<ExtraModuleSupport> extraModuleSupportFromRaw(const QString& raw);
} // namespace RightPanelEnums

// How far an optional extra module is supported, with a one-line explanation.
struct ExtraModuleStatus
{
    QString title;
    ExtraModuleSupport support = ExtraModuleSupport::pending;
    QString detail;

    bool operator==(const ExtraModuleStatus&) const = default;
};

// What the dashboard shows: heartbeat, gateway, devices and jobs with a few summary texts.
struct DashboardSnapshot
{
    QString heartbeatStatus;
    qint64 workingMemoryCount = 0;
    QString toolkitStatus;
    std::optional<QString> gatewayLabel;
    std::optional<qint64> activeSessionCount;
    QList<HeartbeatEventDisplay> heartbeatEvents;
    std::optional<HeartbeatStatusDisplay> heartbeat;
    QList<HeartbeatTaskDisplay> heartbeatTasks;
    QList<HeartbeatPulseDisplay> heartbeatPulses;
    std::optional<GatewayHealthDisplay> gateway;
    QList<NodeDisplay> nodes;
    QList<CronJobDisplay> cronJobs;

    bool operator==(const DashboardSnapshot&) const = default;
};

// The key under which a write to one thing (a job, a skill, an item, an attention answer, a
// setting) is on its way: a second write of the same key is not started, and the control that
// started it shows that it is busy.
namespace RightPanelWrite {
QString attentionAnswer(const QString& feedId);
QString alertThreshold();
QString hardStop();
QString unlockCap();
QString deleteSkill(const QString& name);
QString toggleSkill(const QString& name);
QString deleteCronJob(const QString& jobId);
QString runCronJob(const QString& jobId);
QString pinWorkingMemory();
QString unpin(const QString& itemId);
QString deleteWorkingMemory(const QString& itemId);
QString scope(const QString& itemId);
QString status(const QString& itemId);
QString toolGrant(const QString& deviceId, const QString& toolName);
QString submitFeedback();
} // namespace RightPanelWrite

// Everything the right panel shows at one moment, as one value. The views read it and never
// change it; the controller replaces it (or patches single fields after an action).
struct RightPanelSnapshot
{
    DashboardSnapshot dashboard;
    QList<WorkingMemoryItemDisplay> workingMemory;
    QList<ToolDisplay> tools;
    QList<SkillDisplay> skills;
    UsageSnapshot usage;
    QMap<QString, ExtraModuleStatus> extras;
    QList<RightPanelDegradedReason> degradedReasons;
    QList<AttentionItemDisplay> attention;
    qint64 attentionPendingCount = 0;
    // The last refresh failed: everything above is what an earlier one loaded and may not be
    // current.
    bool isOutOfDate = false;
    // A refresh has answered at least once: the placeholder has no data of the backend's, so its
    // empty lists say nothing about the account.
    bool isLoaded = false;
    // The optional parts whose read failed in the last refresh that answered (refused for their
    // size or failed otherwise), in the refresh's order, each with why; every other part is what
    // that refresh read.
    QList<RightPanelRefusedPart> refusedForSize;
    // The writes on their way (RightPanelWrite keys). The control that started one is busy (it
    // takes no press and says so) until the write has ended, taken or failed.
    QSet<QString> writesOnTheirWay;

    bool isWriting(const QString& key) const { return writesOnTheirWay.contains(key); }
    // The refusal of `part`, when the last refresh refused it.
    std::optional<RightPanelRefusedPart> refusal(RightPanelOptionalPart part) const;

    // What the panel shows before its first refresh: sample tools and no data yet.
    static RightPanelSnapshot placeholder();
    // The status of the optional extra modules, the same in every snapshot.
    static const QMap<QString, ExtraModuleStatus>& defaultExtras();

    bool operator==(const RightPanelSnapshot&) const = default;
};
