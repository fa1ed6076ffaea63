#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One event of the user's vault audit trail.
struct VaultAuditEntry
{
    QString id;
    // What was done ("credential.read"); an em dash when the backend names nothing.
    QString action;
    std::optional<QString> resourceID;
    std::optional<QString> actor;
    std::optional<QDateTime> createdAt;

    bool operator==(const VaultAuditEntry&) const = default;

    // Nothing for an empty object or one without an "event_id" or "id" text.
    static std::optional<VaultAuditEntry> fromJSONObject(const QJsonObject& object);
};
