/*
 * Builds a feedback message from its JSON object; one without an id or content is refused, as it
 * could be neither identified nor shown.
 */
#include "FeedbackItem.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

std::optional<FeedbackItem> FeedbackItem::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> id = nonEmptyText(object, QStringLiteral("id"));
    std::optional<QString> content = nonEmptyText(object, QStringLiteral("content"));
    if (!id || !content)
        return std::nullopt;
    FeedbackItem item;
    item.id = std::move(*id);
    item.content = std::move(*content);
    item.status = text(object, QStringLiteral("status"));
    item.adminReply = text(object, QStringLiteral("admin_reply"));
    // A missing or unreadable flag counts as unread.
    item.isRead = flag(object, QStringLiteral("is_read")).value_or(false);
    item.createdAt = dateTime(object, QStringLiteral("created_at"));
    item.updatedAt = dateTime(object, QStringLiteral("updated_at"));
    return item;
}
