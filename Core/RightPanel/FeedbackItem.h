#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One feedback message the user sent, with the team's reply; identified by `id`.
struct FeedbackItem
{
    QString id;
    QString content;
    std::optional<QString> status;
    std::optional<QString> adminReply;
    bool isRead = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // None without non-empty "id" and "content".
    static std::optional<FeedbackItem> fromJSONObject(const QJsonObject& object);

    bool operator==(const FeedbackItem&) const = default;
};
