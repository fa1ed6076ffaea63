/*
 * Turns a displayed job into an editable draft and maps schedule kinds to their raw names and
 * back. The draft starts with defaults for every schedule parameter, then takes over the one the
 * job uses.
 */
#include "CronJobDraft.h"

#include "Core/RightPanel/CronJobDisplay.h"

CronJobDraft CronJobDraft::fromJob(const CronJobDisplay& job, const QDateTime& now)
{
    CronJobDraft draft;
    draft.name = job.name;
    draft.description = job.description;
    draft.prompt = job.prompt;
    draft.enabled = job.enabled;
    // Set before the switch, so a job of another kind still offers a time 3600 s ahead if the user
    // turns to one-shot. An invalid `now`, the default argument, stands for the current time.
    draft.runAt = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).addSecs(3600);
    using Kind = CronJobDisplay::Schedule::Kind;
    switch (job.schedule.kind) {
    case Kind::cron:
        draft.scheduleKind = ScheduleKind::cron;
        draft.cronExpr = job.schedule.cronExpression;
        break;
    case Kind::interval:
        draft.scheduleKind = ScheduleKind::interval;
        // An interval of 30 s becomes 60, the floor cronJobDraftBody also applies.
        draft.intervalSeconds = std::max<qint64>(job.schedule.seconds, 60);
        break;
    case Kind::oneShot:
        draft.scheduleKind = ScheduleKind::oneShot;
        draft.runAt = job.schedule.at;
        break;
    case Kind::unscheduled:
        // The draft has no unscheduled kind, so such a job opens with the default interval of 3600
        // s.
        draft.scheduleKind = ScheduleKind::interval;
        break;
    }
    return draft;
}

QString CronJobDraft::toRaw(ScheduleKind kind)
{
    switch (kind) {
    case ScheduleKind::cron:
        return QStringLiteral("cron");
    case ScheduleKind::interval:
        return QStringLiteral("interval");
    case ScheduleKind::oneShot:
        break;
    }
    return QStringLiteral("one_shot");
}

std::optional<CronJobDraft::ScheduleKind> CronJobDraft::scheduleKindFromRaw(const QString& raw)
{
    // Searching through toRaw keeps both directions in step; a new kind must also join this list.
    for (ScheduleKind kind :
        { ScheduleKind::cron, ScheduleKind::interval, ScheduleKind::oneShot }) {
        if (toRaw(kind) == raw)
            return kind;
    }
    return std::nullopt;
}
