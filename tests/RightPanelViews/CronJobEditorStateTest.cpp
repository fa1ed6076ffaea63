// The cron editor's rules: when Save is allowed, how an interval is shown and written back, and
// that untouched fields leave the form exactly as they came in; and how a job's next run reads.
#include "Core/L10n/RelativeTimeFormatter.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/CronJobDisplay.h"
#include "VorixUI/RightPanel/CronJobEditorState.h"
#include "VorixUI/RightPanel/CronJobRow.h"

#include <gtest/gtest.h>

using Kind = CronJobDraft::ScheduleKind;
using Unit = CronJobEditorState::IntervalUnit;

namespace {

// The one clock of these tests, passed to whatever needs the present time. Being fixed and in UTC,
// it keeps results independent of the machine's date and time zone.
const QDateTime editorNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// A draft whose name and prompt are already acceptable, so that canSave depends on the schedule
// alone. Only the kind is chosen here; the caller then sets the field that belongs to it, such as
// cronExpr or runAt.
CronJobEditorState filled(Kind kind)
{
    CronJobEditorState state;
    state.draft = CronJobEditorState::newJobDraft(editorNow);
    state.draft.name = QStringLiteral("Digest");
    state.draft.prompt = QStringLiteral("Summarise my inbox");
    state.draft.scheduleKind = kind;
    return state;
}

} // namespace

TEST(CronJobEditorState, NewJobStartsAsAnHourlyIntervalWithSaveDisabled)
{
    CronJobEditorState state;
    state.draft = CronJobEditorState::newJobDraft(editorNow);
    EXPECT_EQ(state.draft.scheduleKind, Kind::interval);
    EXPECT_EQ(state.intervalValue(), 1);
    EXPECT_EQ(state.intervalUnit(), Unit::hour);
    EXPECT_TRUE(state.draft.enabled);
    // The one-shot time starts an hour ahead although the kind is interval, so switching the kind
    // to one-shot does not begin with a time already past.
    EXPECT_EQ(state.draft.runAt, editorNow.addSecs(3600));
    EXPECT_FALSE(state.canSave(editorNow));
    // With the prompt filled in next, the name alone holds Save back: whitespace, line breaks
    // included, does not count as a name. Padding around a real name is accepted.
    state.draft.name = QStringLiteral(" \n ");
    state.draft.prompt = QStringLiteral("x");
    EXPECT_FALSE(state.canSave(editorNow));
    state.draft.name = QStringLiteral(" n ");
    EXPECT_TRUE(state.canSave(editorNow));
}

TEST(CronJobEditorState, CronExpressionNeedsFiveSpaceSeparatedFields)
{
    // Only the space character separates fields, and runs of spaces count as one separator. The
    // tab case is therefore refused with four fields, its last being the star, the tab and the 1
    // together.
    const std::pair<QString, bool> cases[] = {
        { "0 9 * * 1", true },
        { "0 9 * *", false },
        { "0 9 * * 1 2", false },
        { "  0  9 * *   1 ", true },
        { "0 9 * *\t1", false },
        { "", false },
    };
    for (const auto& [expr, ok] : cases) {
        CronJobEditorState state = filled(Kind::cron);
        state.draft.cronExpr = expr;
        EXPECT_EQ(state.canSave(editorNow), ok) << qPrintable(expr);
        // A refused expression says what is wrong: how many fields it has instead of five.
        const std::optional<QString> problem = state.scheduleProblem(editorNow);
        EXPECT_EQ(problem.has_value(), !ok) << qPrintable(expr);
        if (problem) {
            // Counts fields by the same rule, skipping empty parts, so the empty expression is
            // reported with 0 fields and the tab case with 4.
            const qsizetype fields = expr.split(u' ', Qt::SkipEmptyParts).size();
            EXPECT_EQ(*problem,
                VorixL10n::text(VorixL10n::Key::dashboardCronJobsErrorFields,
                    { { u"count", QString::number(fields) } }))
                << qPrintable(expr);
        }
    }
}

// Each field is checked against its range and its syntax, and the message names the field.
TEST(CronJobEditorState, CronFieldsOutOfRangeAreRefusedByName)
{
    using VorixL10n::Key;
    // Each refused row gives the message key and the text put into it. That text is the whole
    // field as typed, not the part at fault: "0,60" is quoted in full although only 60 is out of
    // range. Sunday may be written as 0 or 7, so 8 is the first weekday refused.
    const struct
    {
        const char* expr;
        std::optional<Key> problem;
        const char* value;
    } cases[] = {
        { "61 9 * * *", Key::dashboardCronJobsErrorMinute, "61" },
        { "0 24 * * *", Key::dashboardCronJobsErrorHour, "24" },
        { "0 9 0 * *", Key::dashboardCronJobsErrorDayOfMonth, "0" },
        { "0 9 32 * *", Key::dashboardCronJobsErrorDayOfMonth, "32" },
        { "0 9 * 13 *", Key::dashboardCronJobsErrorMonth, "13" },
        { "0 9 * * 8", Key::dashboardCronJobsErrorDayOfWeek, "8" },
        { "0,60 9 * * *", Key::dashboardCronJobsErrorMinute, "0,60" },
        { "*/0 9 * * *", Key::dashboardCronJobsErrorMinute, "*/0" },
        { "0 17-9 * * *", Key::dashboardCronJobsErrorHour, "17-9" },
        { "0 9 * * mon-fry", Key::dashboardCronJobsErrorDayOfWeek, "mon-fry" },
        { "x 9 * * *", Key::dashboardCronJobsErrorMinute, "x" },
        // In range field by field, and yet no day matches: refused with a clear reason.
        { "0 9 31 2 *", Key::dashboardCronJobsErrorNeverRuns, "" },
        { "0 9 30 2 *", Key::dashboardCronJobsErrorNeverRuns, "" },
        { "0 9 31 4,6,9,11 *", Key::dashboardCronJobsErrorNeverRuns, "" },
        // The 29th of February comes in a leap year; a weekday makes either day match.
        { "0 9 29 2 *", std::nullopt, "" },
        { "0 9 31 2 mon", std::nullopt, "" },
        { "59 23 31 12 7", std::nullopt, "" },
        { "*/15 9-17 1,15 jan-jun mon-fri", std::nullopt, "" },
        { "0-30/10 */2 * * 0", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        CronJobEditorState state = filled(Kind::cron);
        state.draft.cronExpr = QString::fromUtf8(c.expr);
        // Save and the message must agree: an expression can be saved exactly when no problem is
        // reported for it.
        EXPECT_EQ(state.canSave(editorNow), !c.problem) << c.expr;
        const std::optional<QString> problem = state.scheduleProblem(editorNow);
        if (!c.problem) {
            EXPECT_EQ(problem, std::nullopt) << c.expr;
            continue;
        }
        // The message is dereferenced next, so its absence has to end the test here instead of
        // reading an empty optional.
        ASSERT_TRUE(problem.has_value()) << c.expr;
        EXPECT_EQ(*problem, VorixL10n::text(*c.problem, { { u"value", QString::fromUtf8(c.value) } }))
            << c.expr;
    }
}

TEST(CronJobEditorState, IntervalAndOneShotRules)
{
    CronJobEditorState interval = filled(Kind::interval);
    // The shortest interval is one minute, with the limit itself allowed: 59 seconds are refused
    // and 60 accepted.
    interval.draft.intervalSeconds = 59;
    EXPECT_FALSE(interval.canSave(editorNow));
    interval.draft.intervalSeconds = 60;
    EXPECT_TRUE(interval.canSave(editorNow));

    CronJobEditorState once = filled(Kind::oneShot);
    once.draft.runAt = editorNow.addSecs(-1);
    EXPECT_FALSE(once.canSave(editorNow));
    // A one-shot time must lie strictly after now; the present moment is refused with the same
    // message as a past time.
    once.draft.runAt = editorNow;
    EXPECT_FALSE(once.canSave(editorNow));
    EXPECT_EQ(once.scheduleProblem(editorNow),
        VorixL10n::text(VorixL10n::Key::dashboardCronJobsErrorPast));
    once.draft.runAt = editorNow.addSecs(60);
    EXPECT_TRUE(once.canSave(editorNow));
    EXPECT_EQ(once.scheduleProblem(editorNow), std::nullopt);
}

TEST(CronJobEditorState, IntervalShownInTheLargestWholeUnit)
{
    // The unit is the largest that divides the interval without remainder: 5400 seconds are one
    // and a half hours, so they show as 90 minutes. When not even minutes divide it, minutes are
    // rounded down, and the number is never shown below 1: 90, 30 and -10 seconds each show as 1
    // minute.
    struct Case
    {
        qint64 seconds;
        qint64 value;
        Unit unit;
    };
    const Case cases[] = {
        { 3600, 1, Unit::hour },
        { 5400, 90, Unit::minute },
        { 172800, 2, Unit::day },
        { 30 * 86400, 30, Unit::day },
        { 90, 1, Unit::minute },
        { 30, 1, Unit::minute },
        { -10, 1, Unit::minute },
    };
    for (const Case& c : cases) {
        CronJobEditorState state;
        state.draft.intervalSeconds = c.seconds;
        EXPECT_EQ(state.intervalValue(), c.value) << c.seconds;
        EXPECT_EQ(state.intervalUnit(), c.unit) << c.seconds;
    }
    // The maximum for a unit does not cut down what is shown for a stored interval: the 30 days
    // above still read as 30, not 7.
    EXPECT_EQ(CronJobEditorState::unitMaxValue(Unit::day), 7);
}

TEST(CronJobEditorState, StepperAndUnitWriteTheIntervalBack)
{
    CronJobEditorState state;
    state.draft.intervalSeconds = 7200;
    // The new number applies to the unit now shown: 7200 seconds show as 2 hours, so 3 means 3
    // hours, or 10800 seconds.
    state.setIntervalValue(3);
    EXPECT_EQ(state.draft.intervalSeconds, 10800);
    state.draft.intervalSeconds = 7200;
    // Changing the unit keeps the number shown, not the duration: 2 hours become 2 days, or 172800
    // seconds.
    state.setIntervalUnit(Unit::day);
    EXPECT_EQ(state.draft.intervalSeconds, 172800);
    state.draft.intervalSeconds = 6000; // 100 minutes
    state.setIntervalUnit(Unit::day);
    // 100 minutes become 100 days, which is 100 times 86400. The number is carried over whole,
    // past the day unit's maximum of 7.
    EXPECT_EQ(state.draft.intervalSeconds, 8640000);
    // Zero is raised to 1 in the unit shown, which is days after the previous step, giving 86400
    // seconds.
    state.setIntervalValue(0);
    EXPECT_EQ(state.draft.intervalSeconds, 86400);
    // A shown number too large for any unit stops at the largest interval.
    state.draft.intervalSeconds = std::numeric_limits<qint64>::max() / 60 * 60;
    // The interval is a multiple of 60 but not of 3600, so it shows in minutes, about 1.5e17 of
    // them. That many days in seconds would overflow qint64, and the result has to stop at the
    // maximum rather than wrap to a negative interval.
    state.setIntervalUnit(Unit::day);
    EXPECT_EQ(state.draft.intervalSeconds, std::numeric_limits<qint64>::max());
}

TEST(CronJobEditorState, OpeningAJobKeepsEverySchedule)
{
    CronJobDisplay job;
    job.name = QStringLiteral("  padded  ");
    job.prompt = QStringLiteral("p");
    // 90 seconds is chosen because the editor cannot show it exactly: writing back the 1 minute
    // shown would turn it into 60.
    job.schedule = CronJobDisplay::Schedule::interval(90);
    CronJobEditorState state;
    state.draft = CronJobDraft::fromJob(job, editorNow);
    const CronJobDraft opened = state.draft;
    // Switching kinds and back changes only the kind.
    state.draft.scheduleKind = Kind::cron;
    state.draft.scheduleKind = Kind::interval;
    // Compares the whole draft, so a switch of kind that reset or rounded some other field would
    // be caught too.
    EXPECT_EQ(state.draft, opened);
    EXPECT_EQ(state.intervalValue(), 1);
    // Padding in the name survives opening; ignoring it when deciding about Save must not alter
    // the stored text.
    EXPECT_EQ(state.draft.name, QStringLiteral("  padded  "));
}

// A next run the backend gave that has passed reads as due, never as a time ago; a job that is
// off or runs only once then shows no next run.
TEST(CronJobRow, ANextRunInThePastReadsAsDue)
{
    using Schedule = CronJobDisplay::Schedule;
    // The formatter takes its clock as a function. It gets the same moment the cases count from,
    // so 300 seconds ahead reads as exactly 5m.
    const RelativeTimeFormatter time([] { return editorNow; });
    const QString due = VorixL10n::text(VorixL10n::Key::dashboardCronJobsNextRunDue);
    // The due text needs a job that is enabled and repeats, and one second past the time is enough
    // for it. The last two rows each break one of those conditions and expect an empty string,
    // meaning no next run is shown.
    const struct
    {
        const char* what;
        Schedule schedule;
        bool enabled;
        qint64 nextInSeconds;
        QString expected;
    } cases[] = {
        { "ahead", Schedule::cron("*/15 * * * *"), true, 300, QStringLiteral("Next: in 5m") },
        { "passed", Schedule::cron("*/15 * * * *"), true, -360, due },
        { "passed, interval", Schedule::interval(3600), true, -1, due },
        { "passed, off", Schedule::interval(3600), false, -360, QString() },
        { "passed, once", Schedule::oneShot(editorNow.addSecs(-360)), true, -360, QString() },
    };
    for (const auto& c : cases) {
        CronJobDisplay job;
        job.jobId = QStringLiteral("j");
        job.schedule = c.schedule;
        job.enabled = c.enabled;
        job.nextRunAt = editorNow.addSecs(c.nextInSeconds);
        const QStringList texts = CronJobRow::timeTexts(job, time);
        // The next run comes first in the list, and only when there is more than one text; a
        // single text is therefore taken to mean that no next run is shown.
        const QString next = texts.size() > 1 ? texts.first() : QString();
        EXPECT_EQ(next, c.expected) << c.what;
        // Looks through every text of the row, not just the first, so a past time worded as "ago"
        // cannot slip in elsewhere.
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains(QStringLiteral("ago"))) << c.what;
    }
}
