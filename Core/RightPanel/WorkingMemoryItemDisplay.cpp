#include "WorkingMemoryItemDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

std::optional<WorkingMemoryItemDisplay> WorkingMemoryItemDisplay::fromJSONObject(
    const QJsonObject& object, const RawJsonReading::Clock& clock)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> id = text(object, QStringLiteral("id"));
    std::optional<QString> content = text(object, QStringLiteral("content"));
    if (!id || !content)
        return std::nullopt;

    WorkingMemoryItemDisplay item;
    item.id = std::move(*id);
    item.content = std::move(*content);
    std::optional<QDateTime> pinnedAt = dateTime(object, QStringLiteral("pinned_at"));
    item.pinnedAt = pinnedAt ? std::move(*pinnedAt) : RawJsonReading::now(clock);
    item.isActive = flag(object, QStringLiteral("is_active")).value_or(true);
    item.kind = text(object, QStringLiteral("kind"));
    item.sessionId = text(object, QStringLiteral("session_id"));
    item.lifecycleStatus = text(object, QStringLiteral("lifecycle_status"));
    item.source = text(object, QStringLiteral("source"));
    item.position = integer(object, QStringLiteral("position")).value_or(0);
    const QJsonValue metadata = object.value(QStringLiteral("metadata"));
    if (metadata.isObject()) {
        const QJsonObject values = metadata.toObject();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            item.metadata.insert(it.key(), WorkingMemoryMetadataValue::fromJSONValue(it.value()));
    }
    return item;
}
