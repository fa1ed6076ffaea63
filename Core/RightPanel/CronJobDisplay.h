#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One scheduled agent job as the dashboard shows it; identified by `jobId`.
struct CronJobDisplay
{
    // By a cron expression, at an interval, once, or not at all; exactly one is set.
    struct Schedule
    {
        enum class Kind { cron, interval, oneShot, unscheduled };
        Kind kind = Kind::unscheduled;
        QString cronExpression;
        qint64 seconds = 0;
        QDateTime at;

        static Schedule cron(QString expression)
        {
            return { Kind::cron, std::move(expression), 0, {} };
        }
        static Schedule interval(qint64 seconds) { return { Kind::interval, {}, seconds, {} }; }
        static Schedule oneShot(QDateTime at) { return { Kind::oneShot, {}, 0, std::move(at) }; }

        bool operator==(const Schedule&) const = default;
    };

    QString jobId;
    QString name;
    QString description;
    bool enabled = true;
    Schedule schedule;
    QString prompt;
    std::optional<QDateTime> nextRunAt;
    std::optional<QDateTime> lastRunAt;
    qint64 runCount = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QString> model;
    qint64 maxTokens = 1024;
    QString cbProfile = QStringLiteral("cron");

    // None without a non-empty "job_id". The schedule is the first of "cron_expr" (non-empty),
    // "interval_seconds" (at least 1) and "run_at" that qualifies.
    static std::optional<CronJobDisplay> fromJSONObject(const QJsonObject& object);

    bool operator==(const CronJobDisplay&) const = default;
};
