#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace VorixAPI::Components::Schemas {
struct TagResponse;
}

// A tag the agent uses to label sessions; identified by `id`.
struct TagDisplay
{
    QString id;
    QString name;
    std::optional<QString> type;
    bool confirmed = false;
    bool isActive = true;
    qint64 usageCount = 0;

    static TagDisplay fromResponse(const VorixAPI::Components::Schemas::TagResponse& response);
    bool operator==(const TagDisplay&) const = default;
};

// A subject the agent kept from past sessions; identified by `id`.
struct RetainedSubjectDisplay
{
    QString id;
    QString displayName;
    std::optional<QString> kind;
    std::optional<QDateTime> lastSeen;

    // None without a string "subject_id" or "id".
    static std::optional<RetainedSubjectDisplay> fromJSON(const QJsonObject& object);
    bool operator==(const RetainedSubjectDisplay&) const = default;
};

// One of the agent's goals (a working-memory item of scope "goal"); identified by `id`.
struct GoalDisplay
{
    QString id;
    QString title;
    QString status;
    std::optional<QDateTime> lastExecutedAt;

    // None without a string "id" or "goal_id".
    static std::optional<GoalDisplay> fromJSON(const QJsonObject& object);
    bool operator==(const GoalDisplay&) const = default;
};
