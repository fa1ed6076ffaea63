/*
 * Turns one JSON heartbeat event into a display record, reading a preferred key first and then a
 * second key or a default. Only a missing identifier rejects the object.
 */
#include "HeartbeatEventDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

std::optional<HeartbeatEventDisplay> HeartbeatEventDisplay::fromJSONObject(
    const QJsonObject& object, const RawJsonReading::Clock& clock)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> id = text(object, QStringLiteral("id"));
    if (!id)
        id = text(object, QStringLiteral("event_id"));
    if (!id)
        return std::nullopt;
    HeartbeatEventDisplay event;
    // Built before the id is moved out below, because the id is the last fallback for the message;
    // the other order would copy a moved-from string.
    event.message = text(object, QStringLiteral("message"))
                        .value_or(text(object, QStringLiteral("summary")).value_or(*id));
    event.id = std::move(*id);
    event.timestamp
        = dateTime(object, QStringLiteral("timestamp")).value_or(RawJsonReading::now(clock));
    const QString level
        = text(object, QStringLiteral("level"))
              .value_or(text(object, QStringLiteral("status")).value_or(QStringLiteral("ok")));
    const QString lowered = level.toLower();
    if (lowered == QLatin1String("error") || lowered == QLatin1String("failed")
        || lowered == QLatin1String("danger")) {
        event.tone = Tone::danger;
        event.label = QStringLiteral("Error");
    } else if (lowered == QLatin1String("warn") || lowered == QLatin1String("warning")) {
        event.tone = Tone::warning;
        event.label = QStringLiteral("Warning");
    } else if (lowered == QLatin1String("ok") || lowered == QLatin1String("success")
        || lowered == QLatin1String("healthy")) {
        event.tone = Tone::success;
        event.label = QStringLiteral("Normal");
    } else {
        // An unlisted level keeps its received casing as the label: "Paused" is compared as
        // "paused", matches no group and shows as a neutral "Paused".
        event.tone = Tone::neutral;
        event.label = level;
    }
    return event;
}
