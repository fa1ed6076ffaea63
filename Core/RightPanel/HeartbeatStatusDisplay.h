#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A memory entry the heartbeat wants the user to look at; identified by `id`.
struct HeartbeatAttentionItem
{
    QString id;
    QString displayName;
    QString conflictType;
    QString trustStatus;

    // None without a text "subject_id".
    static std::optional<HeartbeatAttentionItem> fromJSONObject(const QJsonObject& object);

    bool operator==(const HeartbeatAttentionItem&) const = default;
};

// The heartbeat's overall state: the agent's periodic background check and its watch over the
// user's memory.
struct HeartbeatStatusDisplay
{
    enum class Status { quiet, attention, muted, needsReview, off, unknown };

    Status status = Status::unknown;
    QString message;
    std::optional<QDateTime> lastCheckedAt;
    std::optional<QDateTime> lastSurfacedAt;
    qint64 attentionCount = 0;
    qint64 memoryAttentionCount = 0;
    QList<HeartbeatAttentionItem> memoryAttentionItems;
    QStringList watchCategories;
    std::optional<QString> needsReviewReason;
    std::optional<QDateTime> mutedUntil;

    // Never rejects: every member has a default.
    static HeartbeatStatusDisplay fromJSONObject(const QJsonObject& object);
    static QString toRaw(Status status);
    static std::optional<Status> statusFromRaw(const QString& raw);

    bool operator==(const HeartbeatStatusDisplay&) const = default;
};
