#pragma once

#include "API/RawJsonReading.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One recent heartbeat event; identified by `id`.
struct HeartbeatEventDisplay
{
    enum class Tone { success, warning, danger, neutral };

    QString id;
    QDateTime timestamp;
    QString message;
    Tone tone = Tone::neutral;
    QString label;

    // None without a text "id" or "event_id". The tone and label come from "level", else
    // "status", else "ok"; a missing timestamp is the clock's now.
    static std::optional<HeartbeatEventDisplay> fromJSONObject(
        const QJsonObject& object, const RawJsonReading::Clock& clock = {});

    bool operator==(const HeartbeatEventDisplay&) const = default;
};
