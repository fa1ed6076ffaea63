/*
 * Reads a credential's metadata from a backend object and tells whether its rotation is near. A
 * missing id, service or user name rejects the whole object; a missing status reads as "active".
 */
#include "VaultCredential.h"

#include "Core/Vault/VaultJsonReading.h"

std::optional<VaultCredential> VaultCredential::fromJSONObject(const QJsonObject& object)
{
    using namespace VaultJsonReading;
    if (object.isEmpty())
        return std::nullopt;
    const std::optional<QString> id = text(object, "id");
    const std::optional<QString> service = text(object, "service");
    const std::optional<QString> username = text(object, "username");
    if (!id || !service || !username)
        return std::nullopt;
    VaultCredential credential;
    credential.id = *id;
    credential.service = *service;
    credential.username = *username;
    credential.notes = text(object, "notes");
    credential.status = text(object, "status").value_or(QStringLiteral("active"));
    credential.createdAt = instant(object, "created_at");
    credential.updatedAt = instant(object, "updated_at");
    credential.lastUsedAt = instant(object, "last_used_at");
    credential.rotationDueAt = instant(object, "rotation_due_at");
    return credential;
}

bool VaultCredential::isRotationDueSoon(const QDateTime& now) const
{
    constexpr qint64 sevenDays = 604800;
    // The limit itself is excluded: at noon on 1 June, a date of 8 June 11:59 is due soon and 8
    // June 12:00 is not. Past dates pass as well, and a credential without a date never does.
    return rotationDueAt && *rotationDueAt < now.addSecs(sevenDays);
}
