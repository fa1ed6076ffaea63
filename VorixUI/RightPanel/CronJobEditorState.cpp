/*
 * Translates between a job's interval in seconds and the number and unit shown, and decides
 * whether a draft can be saved. Only the seconds are stored: number and unit are derived from them
 * on each call, so a written value may read back in a larger unit. The current time comes from the
 * caller, which keeps the results repeatable.
 */
#include "CronJobEditorState.h"

#include "Support/CronSchedule.h"

#include "Core/L10n/VorixL10n.h"

#include <limits>

namespace {

// Raises anything under a minute, including zero and negative values, to 60 for display only; the
// draft keeps its own number.
qint64 shownSeconds(qint64 intervalSeconds) { return intervalSeconds > 60 ? intervalSeconds : 60; }

// Multiplication that stops at the largest interval instead of wrapping around.
qint64 saturatingProduct(qint64 a, qint64 b)
{
    qint64 out = 0;
    // The builtin returns true when the product does not fit. Both factors are positive here, so
    // the largest value is the right end to stop at.
    if (__builtin_mul_overflow(a, b, &out))
        return std::numeric_limits<qint64>::max();
    return out;
}

} // namespace

qint64 CronJobEditorState::unitSeconds(IntervalUnit unit)
{
    switch (unit) {
    case IntervalUnit::minute:
        return 60;
    case IntervalUnit::hour:
        return 3600;
    case IntervalUnit::day:
        break;
    }
    return 86400;
}

// The three limits are the same span: 10080 × 60, 168 × 3600 and 7 × 86400 are all 604800 seconds.
qint64 CronJobEditorState::unitMaxValue(IntervalUnit unit)
{
    switch (unit) {
    case IntervalUnit::minute:
        return 10080;
    case IntervalUnit::hour:
        return 168;
    case IntervalUnit::day:
        break;
    }
    return 7;
}

// Picks the largest unit that divides the interval evenly: 86400 is a day, 7200 is hours, and 5400
// falls through to minutes, shown as 90.
CronJobEditorState::IntervalUnit CronJobEditorState::intervalUnit() const
{
    const qint64 s = shownSeconds(draft.intervalSeconds);
    if (s % 86400 == 0)
        return IntervalUnit::day;
    if (s % 3600 == 0)
        return IntervalUnit::hour;
    return IntervalUnit::minute;
}

// Whole division drops leftover seconds, so 90 seconds shows as 1 minute while the draft still
// holds 90.
qint64 CronJobEditorState::intervalValue() const
{
    return shownSeconds(draft.intervalSeconds) / unitSeconds(intervalUnit());
}

// Numbers below 1 count as 1. With hours shown, 24 stores 86400, which then reads back as 1 day.
void CronJobEditorState::setIntervalValue(qint64 value)
{
    draft.intervalSeconds = saturatingProduct(value > 1 ? value : 1, unitSeconds(intervalUnit()));
}

void CronJobEditorState::setIntervalUnit(IntervalUnit unit)
{
    // The number must be read before the seconds are overwritten: 300 seconds is 5 minutes, and
    // choosing hours stores 5 × 3600 = 18000.
    const qint64 n = intervalValue();
    draft.intervalSeconds = saturatingProduct(n > 1 ? n : 1, unitSeconds(unit));
}

bool CronJobEditorState::canSave(const QDateTime& now) const
{
    // Trimming serves this test only; spaces around the name or prompt stay in the draft.
    if (draft.name.trimmed().isEmpty() || draft.prompt.trimmed().isEmpty())
        return false;
    switch (draft.scheduleKind) {
    case CronJobDraft::ScheduleKind::cron:
        // Fields are separated by spaces only: a tab inside a field does not split it. Each field
        // must lie within its range, and some date must match them all.
        return !scheduleProblem(now).has_value();
    case CronJobDraft::ScheduleKind::interval:
        return draft.intervalSeconds >= 60;
    case CronJobDraft::ScheduleKind::oneShot:
        break;
    }
    // The time must be strictly later: a run set for exactly `now` is refused.
    return draft.runAt.isValid() && draft.runAt > now;
}

std::optional<QString> CronJobEditorState::scheduleProblem(const QDateTime& now) const
{
    using VorixL10n::Key;
    switch (draft.scheduleKind) {
    case CronJobDraft::ScheduleKind::cron: {
        using Field = Vorix::CronSchedule::Field;
        Vorix::CronSchedule::Problem problem;
        // parse() fills `problem` when it fails; only a schedule that parsed is asked for its next
        // run.
        if (const auto schedule = Vorix::CronSchedule::parse(draft.cronExpr, &problem)) {
            // Every field in range, and still no day they all allow (the 31st of February).
            if (!schedule->nextRunAfter(now))
                return VorixL10n::text(Key::dashboardCronJobsErrorNeverRuns);
            return std::nullopt;
        }
        // With no single field to blame, the message reports how many fields were counted.
        if (!problem.field)
            return VorixL10n::text(Key::dashboardCronJobsErrorFields,
                { { u"count", QString::number(problem.fieldCount) } });
        // Starts with the minute message, so the minute case below only has to break.
        Key key = Key::dashboardCronJobsErrorMinute;
        switch (*problem.field) {
        case Field::minute:
            break;
        case Field::hour:
            key = Key::dashboardCronJobsErrorHour;
            break;
        case Field::dayOfMonth:
            key = Key::dashboardCronJobsErrorDayOfMonth;
            break;
        case Field::month:
            key = Key::dashboardCronJobsErrorMonth;
            break;
        case Field::dayOfWeek:
            key = Key::dashboardCronJobsErrorDayOfWeek;
            break;
        }
        return VorixL10n::text(key, { { u"value", problem.value } });
    }
    case CronJobDraft::ScheduleKind::interval:
        return std::nullopt;
    case CronJobDraft::ScheduleKind::oneShot:
        break;
    }
    if (draft.runAt.isValid() && draft.runAt > now)
        return std::nullopt;
    return VorixL10n::text(Key::dashboardCronJobsErrorPast);
}

// Fills in all three kinds of schedule, so switching kind starts from a usable value: daily at
// 9:00, every hour, or once an hour after `now`. Name and prompt are left for the user.
CronJobDraft CronJobEditorState::newJobDraft(const QDateTime& now)
{
    CronJobDraft draft;
    draft.enabled = true;
    draft.scheduleKind = CronJobDraft::ScheduleKind::interval;
    draft.cronExpr = QStringLiteral("0 9 * * *");
    draft.intervalSeconds = 3600;
    draft.runAt = now.addSecs(3600);
    return draft;
}
