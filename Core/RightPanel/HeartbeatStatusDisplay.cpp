/*
 * Reads the heartbeat status answer and its nested attention items into display records. The
 * status object is always produced, with defaults for what is missing, while an item without an
 * identifier is dropped from the list. Status names are converted both ways through one table, so
 * the two directions cannot disagree.
 */
#include "HeartbeatStatusDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

std::optional<HeartbeatAttentionItem> HeartbeatAttentionItem::fromJSONObject(
    const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> id = text(object, QStringLiteral("subject_id"));
    if (!id)
        return std::nullopt;
    HeartbeatAttentionItem item;
    // The name falls back to the id, so it has to be read before the id is moved out at the end.
    item.displayName = text(object, QStringLiteral("display_name")).value_or(*id);
    item.conflictType
        = text(object, QStringLiteral("conflict_type")).value_or(QStringLiteral("review"));
    item.trustStatus
        = text(object, QStringLiteral("trust_status")).value_or(QStringLiteral("needs_review"));
    item.id = std::move(*id);
    return item;
}

HeartbeatStatusDisplay HeartbeatStatusDisplay::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    HeartbeatStatusDisplay display;
    // There are two fallbacks: a missing status is read as "unknown", and a status that is not in
    // the table, such as "paused", gives none and then also becomes unknown.
    display.status
        = statusFromRaw(text(object, QStringLiteral("status")).value_or(QStringLiteral("unknown")))
              .value_or(Status::unknown);
    display.message = text(object, QStringLiteral("message")).value_or(QString());
    display.lastCheckedAt = dateTime(object, QStringLiteral("last_checked_at"));
    display.lastSurfacedAt = dateTime(object, QStringLiteral("last_surfaced_at"));
    // Both counts are taken as sent and not derived from the items, so they can differ from the
    // length of the list built below.
    display.attentionCount = integer(object, QStringLiteral("attention_count")).value_or(0);
    display.memoryAttentionCount
        = integer(object, QStringLiteral("memory_attention_count")).value_or(0);
    for (const QJsonObject& element : objectList(object, QStringLiteral("memory_attention_items"))
                                          .value_or(QList<QJsonObject>())) {
        if (std::optional<HeartbeatAttentionItem> item
            = HeartbeatAttentionItem::fromJSONObject(element))
            display.memoryAttentionItems.append(std::move(*item));
    }
    display.watchCategories
        = textList(object, QStringLiteral("watch_categories")).value_or(QStringList());
    display.needsReviewReason = text(object, QStringLiteral("needs_review_reason"));
    display.mutedUntil = dateTime(object, QStringLiteral("muted_until"));
    return display;
}

QString HeartbeatStatusDisplay::toRaw(Status status)
{
    // Indexed by the enum value, so the order must match Status: needsReview is 3 and finds
    // "needs_review".
    static const QString raws[]
        = { QStringLiteral("quiet"), QStringLiteral("attention"), QStringLiteral("muted"),
              QStringLiteral("needs_review"), QStringLiteral("off"), QStringLiteral("unknown") };
    return raws[size_t(status)];
}

std::optional<HeartbeatStatusDisplay::Status> HeartbeatStatusDisplay::statusFromRaw(
    const QString& raw)
{
    // The loop relies on unknown being the last enumerator; one added after it would not be
    // searched. The comparison is exact and case-sensitive.
    for (int i = 0; i <= int(Status::unknown); ++i) {
        if (toRaw(Status(i)) == raw)
            return Status(i);
    }
    return std::nullopt;
}
