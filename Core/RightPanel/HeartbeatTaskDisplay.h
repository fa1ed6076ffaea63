#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One periodic heartbeat task; identified by `key`.
struct HeartbeatTaskDisplay
{
    enum class Scope { system, user, unknown };
    enum class Result { ok, skipped, error, unknown };

    QString key;
    Scope scope = Scope::system;
    qint64 cadenceSeconds = 0;
    bool enabled = true;
    std::optional<QDateTime> lastRunAt;
    std::optional<QDateTime> nextRunAt;
    std::optional<Result> lastResult;

    // None without a non-empty "key".
    static std::optional<HeartbeatTaskDisplay> fromJSONObject(const QJsonObject& object);
    static QString toRaw(Scope scope);
    static QString toRaw(Result result);
    static std::optional<Scope> scopeFromRaw(const QString& raw);
    static std::optional<Result> resultFromRaw(const QString& raw);

    bool operator==(const HeartbeatTaskDisplay&) const = default;
};

// One run of a heartbeat task; identified by `id`, made of its position in the answer, its task
// and its time as received.
struct HeartbeatPulseDisplay
{
    QString id;
    QDateTime runAt;
    QString taskKey;
    HeartbeatTaskDisplay::Result result = HeartbeatTaskDisplay::Result::unknown;

    // None without a readable "run_at" or a non-empty "task_key".
    static std::optional<HeartbeatPulseDisplay> fromJSONObject(
        qsizetype position, const QJsonObject& object);

    bool operator==(const HeartbeatPulseDisplay&) const = default;
};

// The heartbeat tasks answer: the tasks and their recent runs.
struct HeartbeatTasksDisplay
{
    QList<HeartbeatTaskDisplay> tasks;
    QList<HeartbeatPulseDisplay> pulses;

    bool operator==(const HeartbeatTasksDisplay&) const = default;
};
