#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The vault's health as the backend reports it.
struct VaultHealthSummary
{
    QString status = QStringLiteral("unknown");
    qint64 pendingDispenses = 0;
    std::optional<QDateTime> lastEvent;
    // The key management service is reachable; when it is not, stored secrets cannot be used.
    bool kmsReachable = true;

    bool operator==(const VaultHealthSummary&) const = default;

    // Always a summary: missing or mistyped members take their defaults.
    static VaultHealthSummary fromJSONObject(const QJsonObject& object);
};

// The vault's settings as far as the client shows them.
struct VaultSettingsSummary
{
    QString redactionLevel = QStringLiteral("standard");
    bool auditEnabled = true;

    bool operator==(const VaultSettingsSummary&) const = default;

    static VaultSettingsSummary fromJSONObject(const QJsonObject& object);
};
