#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The metadata of one credential the backend stores for the user. The client never holds the
// secret itself: only which service, which user name, its state and its times.
struct VaultCredential
{
    QString id;
    QString service;
    QString username;
    std::optional<QString> notes;
    QString status = QStringLiteral("active");
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> lastUsedAt;
    std::optional<QDateTime> rotationDueAt;

    bool operator==(const VaultCredential&) const = default;

    // Nothing for an empty object or one without the three identifying texts. Members of another
    // JSON type count as missing; timestamps that do not read are left absent.
    static std::optional<VaultCredential> fromJSONObject(const QJsonObject& object);

    // Due within seven days of `now`, or already overdue.
    bool isRotationDueSoon(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};
