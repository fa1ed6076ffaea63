/*
 * Supplies what the snapshot needs besides backend data: texts for its enums, the state shown
 * before the first refresh, the fixed table of extra modules and the keys that tell writes apart.
 * Each conversion from text tries the enum's values through toRaw, so the spelling stands in one
 * place. Both the placeholder and other snapshots take their extras from the same table.
 */
#include "RightPanelSnapshot.h"

namespace RightPanelEnums {

// Whatever is not toolsUnavailable becomes "creditsUnavailable", so a third reason would need a
// branch here and a place in the list that degradedReasonFromRaw tries.
QString toRaw(RightPanelDegradedReason reason)
{
    return reason == RightPanelDegradedReason::toolsUnavailable
        ? QStringLiteral("toolsUnavailable")
        : QStringLiteral("creditsUnavailable");
}

// The match is exact and case-sensitive; other text gives no reason.
std::optional<RightPanelDegradedReason> degradedReasonFromRaw(const QString& raw)
{
    for (auto reason : { RightPanelDegradedReason::toolsUnavailable,
             RightPanelDegradedReason::creditsUnavailable }) {
        if (toRaw(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

QString toRaw(ExtraModuleSupport support)
{
    // Indexed by the enum's value, so the order must be that of the ExtraModuleSupport
    // declaration: degraded is 1 and picks the second text.
    static const QString raws[] = { QStringLiteral("supported"), QStringLiteral("degraded"),
        QStringLiteral("unsupported"), QStringLiteral("pending") };
    return raws[size_t(support)];
}

std::optional<ExtraModuleSupport> extraModuleSupportFromRaw(const QString& raw)
{
    // The 4 is the number of enum values and of texts in toRaw; a new value means extending all
    // three, as a larger bound alone would index past the texts.
    for (int i = 0; i < 4; ++i) {
        if (toRaw(ExtraModuleSupport(i)) == raw)
            return ExtraModuleSupport(i);
    }
    return std::nullopt;
}

} // namespace RightPanelEnums

// The map is built on the first call and lives until the program ends, so the returned reference
// stays valid. QMap iterates in key order, so "browserTools" comes first whatever the order
// written here.
const QMap<QString, ExtraModuleStatus>& RightPanelSnapshot::defaultExtras()
{
    static const QMap<QString, ExtraModuleStatus> extras {
        { QStringLiteral("knowledge"),
            { QStringLiteral("Knowledge"), ExtraModuleSupport::degraded,
                QStringLiteral("Knowledge observation, assertion and profile APIs exist; the typed "
                               "view follows once the generated schemas are normalised.") } },
        { QStringLiteral("vault"),
            { QStringLiteral("Vault"), ExtraModuleSupport::supported,
                QStringLiteral("Manage stored credentials, view the audit log, and authorize "
                               "dispense requests.") } },
        { QStringLiteral("heartbeat"),
            { QStringLiteral("Heartbeat"), ExtraModuleSupport::degraded,
                QStringLiteral("Heartbeat settings/summary APIs exist; live status pill is "
                               "surfaced in Dashboard until the detail timeline lands.") } },
        { QStringLiteral("localExecutor"),
            { QStringLiteral("Local Executor"), ExtraModuleSupport::degraded,
                QStringLiteral("A runtime skeleton for the local executor exists; real tool "
                               "execution waits for an integration test of the backend WebSocket "
                               "link.") } },
        { QStringLiteral("browserTools"),
            { QStringLiteral("Browser Tools"), ExtraModuleSupport::degraded,
                QStringLiteral("The browser safety contract is known; the browser-control bridge "
                               "stays gated behind the local executor.") } },
    };
    return extras;
}

// isLoaded keeps its default of false, which tells the views that the empty lists here are not the
// account's.
RightPanelSnapshot RightPanelSnapshot::placeholder()
{
    RightPanelSnapshot snapshot;
    snapshot.dashboard.heartbeatStatus = QStringLiteral("心跳成功");
    snapshot.dashboard.toolkitStatus = QStringLiteral("Pending connection");
    const auto sample = [](const char* name, ToolRiskTier tier) {
        ToolDisplay tool;
        tool.name = QString::fromLatin1(name);
        tool.riskTier = tier;
        // Set for all the samples, including the one in the safe tier.
        tool.requiresConfirmation = true;
        return tool;
    };
    snapshot.tools
        = { sample("read_file", ToolRiskTier::safe), sample("write_file", ToolRiskTier::restricted),
              sample("execute_command", ToolRiskTier::highRisk) };
    // Dashes and not zeros, so that an unread balance is not taken for an empty one.
    snapshot.usage.balanceLabel = QStringLiteral("— ZPU");
    snapshot.usage.monthlyLimitLabel = QStringLiteral("— / — ZPU");
    snapshot.extras = defaultExtras();
    return snapshot;
}

std::optional<RightPanelRefusedPart> RightPanelSnapshot::refusal(RightPanelOptionalPart part) const
{
    return RightPanelRefusals::of(refusedForSize, part);
}

namespace RightPanelWrite {
// The prefix keeps different actions on one id apart: "runCronJob:a" and "deleteCronJob:a" are two
// keys, so neither blocks the other. Writes without an id share one key for the whole panel.
QString attentionAnswer(const QString& feedId) { return QStringLiteral("attention:") + feedId; }
QString alertThreshold() { return QStringLiteral("alertThreshold"); }
QString hardStop() { return QStringLiteral("hardStop"); }
QString unlockCap() { return QStringLiteral("unlockCap"); }
QString deleteSkill(const QString& name) { return QStringLiteral("deleteSkill:") + name; }
QString toggleSkill(const QString& name) { return QStringLiteral("toggleSkill:") + name; }
QString deleteCronJob(const QString& jobId) { return QStringLiteral("deleteCronJob:") + jobId; }
QString runCronJob(const QString& jobId) { return QStringLiteral("runCronJob:") + jobId; }
QString pinWorkingMemory() { return QStringLiteral("pinWorkingMemory"); }
QString submitFeedback() { return QStringLiteral("submitFeedback"); }
QString unpin(const QString& itemId) { return QStringLiteral("unpin:") + itemId; }
QString deleteWorkingMemory(const QString& itemId)
{
    return QStringLiteral("deleteWorkingMemory:") + itemId;
}
QString scope(const QString& itemId) { return QStringLiteral("scope:") + itemId; }
QString status(const QString& itemId) { return QStringLiteral("status:") + itemId; }
// Names both device and tool, as in "toolGrant:dev-mac/local.fs.read", so the same tool on two
// devices can be written independently.
QString toolGrant(const QString& deviceId, const QString& toolName)
{
    return QStringLiteral("toolGrant:") + deviceId + QLatin1Char('/') + toolName;
}
} // namespace RightPanelWrite
