/*
 * Parses one device object into a node record, rejecting it only when the device identifier is
 * missing or empty.
 */
#include "NodeDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

std::optional<NodeDisplay> NodeDisplay::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> deviceId = nonEmptyText(object, QStringLiteral("device_id"));
    if (!deviceId)
        return std::nullopt;
    NodeDisplay node;
    node.deviceId = std::move(*deviceId);
    node.lastSeenAt = dateTime(object, QStringLiteral("last_seen_at"));
    node.deviceName = text(object, QStringLiteral("device_name"));
    node.deviceKind = text(object, QStringLiteral("device_type"));
    // The platform is consulted only when no device type text was read; if both are missing the
    // kind stays empty.
    if (!node.deviceKind)
        node.deviceKind = text(object, QStringLiteral("platform"));
    // A node counts as disconnected unless the answer says otherwise.
    node.wsConnected = flag(object, QStringLiteral("ws_connected")).value_or(false);
    node.isPreferred = flag(object, QStringLiteral("is_preferred")).value_or(false);
    node.toolCount = integer(object, QStringLiteral("tool_count")).value_or(0);
    return node;
}
