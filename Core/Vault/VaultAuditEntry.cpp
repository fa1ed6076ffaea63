/*
 * Builds one audit record from a backend object, accepting two spellings for the id, action,
 * resource and actor. Only a missing id rejects the object; other gaps stay absent or get a
 * placeholder.
 */
#include "VaultAuditEntry.h"

#include "Core/Vault/VaultJsonReading.h"

std::optional<VaultAuditEntry> VaultAuditEntry::fromJSONObject(const QJsonObject& object)
{
    using namespace VaultJsonReading;
    if (object.isEmpty())
        return std::nullopt;
    std::optional<QString> id = text(object, "event_id");
    if (!id)
        id = text(object, "id");
    if (!id)
        return std::nullopt;
    VaultAuditEntry entry;
    entry.id = *id;
    // "action" wins over "event", and the dash stands in only when neither is a text.
    entry.action
        = text(object, "action").value_or(text(object, "event").value_or(QString(QChar(0x2014))));
    entry.resourceID = text(object, "credential_id");
    if (!entry.resourceID)
        entry.resourceID = text(object, "resource_id");
    entry.actor = text(object, "actor");
    if (!entry.actor)
        entry.actor = text(object, "actor_id");
    entry.createdAt = instant(object, "created_at");
    return entry;
}
