/*
 * Reads a registered device from JSON and classifies it as a computer or a phone. Parsing is
 * strict about member types and falls back member by member; only a missing id drops the device.
 * The classification looks at the stated kind first, then at the tool count and, for phones, at
 * the platform.
 */
#include "DeviceRecord.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

#include "Support/JsonHelpers.h"

#include <QJsonArray>

namespace {

// Here an integer is an integer literal: 3.0 and booleans do not count.
std::optional<qint64> integerMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // isDouble holds for every JSON number, so it only keeps out booleans and text; toInt64 then
    // decides whether the number is an integer.
    return value.isDouble() ? Vorix::Json::toInt64(value) : std::nullopt;
}

std::optional<bool> booleanMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

} // namespace

std::optional<DeviceRecord> DeviceRecord::fromJSON(const QJsonObject& object)
{
    using RightPanelJsonReading::text;
    std::optional<QString> id = text(object, QStringLiteral("device_id"));
    // "id" counts only when "device_id" is not a text.
    if (!id)
        id = text(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    DeviceRecord device;
    device.id = std::move(*id);
    // Tried in the order "device_name", "name", id. The id is read from the device because the
    // local one was moved from.
    device.name = text(object, QStringLiteral("device_name"))
                      .value_or(text(object, QStringLiteral("name")).value_or(device.id));
    device.platform = text(object, QStringLiteral("platform"));
    device.kind = text(object, QStringLiteral("kind"));
    device.deviceType = text(object, QStringLiteral("device_type"));
    device.workingDirectory = text(object, QStringLiteral("working_directory"));
    device.priority = integerMember(object, QStringLiteral("priority"));
    device.enabled = booleanMember(object, QStringLiteral("enabled")).value_or(true);
    device.wsConnected = booleanMember(object, QStringLiteral("ws_connected")).value_or(false);
    device.status = text(object, QStringLiteral("status")).value_or(QStringLiteral("unknown"));
    device.lastSeenAt = RightPanelJsonReading::dateTime(object, QStringLiteral("last_seen_at"));
    // A stated count wins even when it is 0: "tool_count" 0 beside three descriptors gives 0. The
    // descriptors are counted only when there is no integer count.
    if (const std::optional<qint64> count = integerMember(object, QStringLiteral("tool_count")))
        device.toolCount = *count;
    else if (const std::optional<QList<QJsonObject>> descriptors
        = RightPanelJsonReading::objectList(object, QStringLiteral("tool_descriptors")))
        device.toolCount = descriptors->size();
    return device;
}

std::optional<QString> DeviceRecord::effectiveKind() const
{
    // An empty text counts as absent, so kind "" with device type "desktop" gives "desktop".
    if (kind && !kind->isEmpty())
        return kind;
    if (deviceType && !deviceType->isEmpty())
        return deviceType;
    return std::nullopt;
}

bool DeviceRecord::isComputer() const
{
    // Without a kind the text is empty, matches none of the names and leaves the answer to the
    // tool count. A literal "unknown" says no even when the device has tools.
    const QString lowered = effectiveKind().value_or(QString()).toLower();
    if (lowered == QLatin1String("computer") || lowered == QLatin1String("desktop"))
        return true;
    if (lowered == QLatin1String("mobile") || lowered == QLatin1String("unknown"))
        return false;
    return toolCount > 0;
}

bool DeviceRecord::isMobileWithoutTools() const
{
    // Unlike in isComputer, "unknown" is not settled by name here: with no tools and platform
    // "iOS" it still makes a phone.
    const QString lowered = effectiveKind().value_or(QString()).toLower();
    if (lowered == QLatin1String("mobile"))
        return true;
    if (lowered == QLatin1String("computer") || lowered == QLatin1String("desktop"))
        return false;
    if (toolCount > 0)
        return false;
    static const QStringList phones { QStringLiteral("ios"), QStringLiteral("iphone"),
        QStringLiteral("ipad"), QStringLiteral("ipados"), QStringLiteral("android") };
    return phones.contains(platform.value_or(QString()).toLower());
}
