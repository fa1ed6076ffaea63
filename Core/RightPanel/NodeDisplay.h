#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One of the user's devices as a node of the agent; identified by `deviceId`.
struct NodeDisplay
{
    QString deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> deviceKind;
    bool wsConnected = false;
    qint64 toolCount = 0;
    std::optional<QDateTime> lastSeenAt;
    bool isPreferred = false;

    // None without a non-empty "device_id"; the kind is "device_type", else "platform".
    static std::optional<NodeDisplay> fromJSONObject(const QJsonObject& object);

    bool operator==(const NodeDisplay&) const = default;
};
