#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One chat session row of the session list; identified by `id`. Aggregate initialisation in
// declaration order is its full constructor.
struct RawChatSession
{
    QString id;
    // Trimmed; absent when blank.
    std::optional<QString> title;
    // "main", "topic", "cron", "agent_task" and others.
    std::optional<QString> type;
    // "active", "archived" and others.
    std::optional<QString> status;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastActiveAt;
    std::optional<QDateTime> runningSince;
    qint64 messageCount = 0;
    qint64 roundCount = 0;
    qint64 activityCount = 0;
    std::optional<QString> parentSessionId;
    std::optional<QString> pinnedProjectPath;
    std::optional<QString> colorLabel;
    std::optional<QString> emoji;

    bool operator==(const RawChatSession&) const = default;
};

size_t qHash(const RawChatSession& session, size_t seed = 0);
