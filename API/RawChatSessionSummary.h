#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The session summary carried by a session lifecycle event. Compared, never hashed.
struct RawChatSessionSummary
{
    QString id;
    // As sent, not trimmed.
    std::optional<QString> title;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastActiveAt;
    qint64 messageCount = 0;
    qint64 roundCount = 0;
    std::optional<QString> type;
    std::optional<QString> status;
    std::optional<QDateTime> runningSince;
    qint64 activityCount = 0;

    bool operator==(const RawChatSessionSummary&) const = default;
};
