/*
 * Builds one scheduled job from its JSON object, or none when it has no usable id. The schedule
 * comes from the first of three members that qualifies, and the other members are read on their
 * own with a default where one is needed.
 */
#include "CronJobDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

std::optional<CronJobDisplay> CronJobDisplay::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> jobId = nonEmptyText(object, QStringLiteral("job_id"));
    if (!jobId)
        return std::nullopt;
    CronJobDisplay job;
    job.jobId = std::move(*jobId);
    // The order of the branches is the precedence: an empty "cron_expr" with "interval_seconds" 0
    // and a valid "run_at" gives a one-shot job. When no branch is taken, the schedule stays at
    // its default, unscheduled.
    if (std::optional<QString> expression = nonEmptyText(object, QStringLiteral("cron_expr")))
        job.schedule = Schedule::cron(std::move(*expression));
    else if (const std::optional<qint64> seconds
             = integer(object, QStringLiteral("interval_seconds"));
             seconds && *seconds >= 1)
        job.schedule = Schedule::interval(*seconds);
    else if (std::optional<QDateTime> at = dateTime(object, QStringLiteral("run_at")))
        job.schedule = Schedule::oneShot(std::move(*at));
    // The fallback is read from job.jobId, as the local jobId was moved from above.
    job.name = text(object, QStringLiteral("name")).value_or(job.jobId);
    job.description = text(object, QStringLiteral("description")).value_or(QString());
    job.prompt = text(object, QStringLiteral("prompt")).value_or(QString());
    job.enabled = flag(object, QStringLiteral("enabled")).value_or(true);
    job.nextRunAt = dateTime(object, QStringLiteral("next_run_at"));
    job.lastRunAt = dateTime(object, QStringLiteral("last_run_at"));
    job.createdAt = dateTime(object, QStringLiteral("created_at"));
    job.runCount = integer(object, QStringLiteral("run_count")).value_or(0);
    job.maxTokens = integer(object, QStringLiteral("max_tokens")).value_or(1024);
    job.model = nonEmptyText(object, QStringLiteral("model"));
    job.cbProfile = text(object, QStringLiteral("cb_profile")).value_or(QStringLiteral("cron"));
    return job;
}
