#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One device the user registered with the service (a computer or a phone running the agent's
// local side); identified by `id`.
struct DeviceRecord
{
    QString id;
    QString name;
    std::optional<QString> platform;
    std::optional<QString> kind;
    std::optional<QString> deviceType;
    std::optional<qint64> priority;
    bool enabled = true;
    std::optional<QDateTime> lastSeenAt;
    QString status = QStringLiteral("unknown");
    bool wsConnected = false;
    qint64 toolCount = 0;
    std::optional<QString> workingDirectory;

    // None without a string "device_id" or "id"; members of another JSON type count as absent.
    static std::optional<DeviceRecord> fromJSON(const QJsonObject& object);

    // `kind`, else `deviceType`, when not empty.
    std::optional<QString> effectiveKind() const;
    // By kind ("computer", "desktop" yes; "mobile", "unknown" no), else by having tools.
    bool isComputer() const;
    // A phone that runs no tools: kind "mobile", or no telling kind, no tools and a phone
    // platform.
    bool isMobileWithoutTools() const;
    bool isOnline() const { return wsConnected || status == QLatin1String("online"); }

    bool operator==(const DeviceRecord&) const = default;
};
