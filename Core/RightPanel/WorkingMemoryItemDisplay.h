#pragma once

#include "Core/RightPanel/WorkingMemoryMetadataValue.h"

#include "API/RawJsonReading.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// One working-memory item of the agent (a note or a task, bound to a session or global) as the
// right panel and the chat transcript's working-memory card show it; identified by `id`.
struct WorkingMemoryItemDisplay
{
    QString id;
    QString content;
    bool isActive = true;
    QDateTime pinnedAt;
    std::optional<QString> source;
    // The raw kind and lifecycle status, as received.
    std::optional<QString> kind;
    std::optional<QString> sessionId;
    std::optional<QString> lifecycleStatus;
    QMap<QString, WorkingMemoryMetadataValue> metadata;
    qint64 position = 0;

    // Nothing when "id" or "content" is not a string (empty texts are accepted); a missing
    // "pinned_at" is the clock's now.
    static std::optional<WorkingMemoryItemDisplay> fromJSONObject(
        const QJsonObject& object, const RawJsonReading::Clock& clock = {});

    bool operator==(const WorkingMemoryItemDisplay&) const = default;
};
