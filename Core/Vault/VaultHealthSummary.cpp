/*
 * Builds the health and settings summaries from the backend's JSON, member by member, with a
 * fallback wherever a member is missing or has the wrong type.
 */
#include "VaultHealthSummary.h"

#include "Core/Vault/VaultJsonReading.h"

VaultHealthSummary VaultHealthSummary::fromJSONObject(const QJsonObject& object)
{
    using namespace VaultJsonReading;
    VaultHealthSummary health;
    health.status = text(object, "status").value_or(QStringLiteral("unknown"));
    health.pendingDispenses = integer(object, "pending_dispenses").value_or(0);
    health.lastEvent = instant(object, "last_event_at");
    const QJsonValue kms = object.value(QLatin1String("kms"));
    std::optional<bool> reachable;
    if (kms.isObject())
        reachable = boolean(kms.toObject(), "reachable");
    // The kms object has the first word and "ok" only stands in for it: a reachable of false
    // beside an ok of true gives false.
    if (!reachable)
        reachable = boolean(object, "ok");
    health.kmsReachable = reachable.value_or(true);
    return health;
}

VaultSettingsSummary VaultSettingsSummary::fromJSONObject(const QJsonObject& object)
{
    using namespace VaultJsonReading;
    VaultSettingsSummary settings;
    std::optional<QString> level = text(object, "redaction_level");
    // An empty redaction_level text still counts as given; "mode" is read only when there is no
    // such text.
    if (!level)
        level = text(object, "mode");
    settings.redactionLevel = level.value_or(QStringLiteral("standard"));
    settings.auditEnabled = boolean(object, "audit_enabled").value_or(true);
    return settings;
}
