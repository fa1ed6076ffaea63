#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

struct CronJobDisplay;

// The editable form of a scheduled job. It always holds all three schedule parameters; only the
// one `scheduleKind` selects is sent.
struct CronJobDraft
{
    enum class ScheduleKind { cron, interval, oneShot };

    QString name;
    QString description;
    QString prompt;
    bool enabled = true;
    ScheduleKind scheduleKind = ScheduleKind::interval;
    QString cronExpr = QStringLiteral("0 9 * * *");
    qint64 intervalSeconds = 3600;
    QDateTime runAt;

    // The job's schedule with the other parameters at their defaults (daily at 9, hourly, an
    // hour from `now`); an interval under a minute is raised to 60 s.
    static CronJobDraft fromJob(const CronJobDisplay& job, const QDateTime& now = {});

    static QString toRaw(ScheduleKind kind);
    static std::optional<ScheduleKind> scheduleKindFromRaw(const QString& raw);

    bool operator==(const CronJobDraft&) const = default;
};
