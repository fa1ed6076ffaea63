// Cron expressions: which are accepted, and the next run they give.
#include "Support/CronSchedule.h"

#include <gtest/gtest.h>

using Vorix::CronSchedule;

// Each expression is parsed, then asked for its next run from one shared instant. The 30 seconds
// in that instant matter: minute 12:00 has already begun, so `* * * * *` gives 12:01 and the
// result falls on a whole minute. `0 9 * * *` has missed today's 09:00 and moves to the 11th.
TEST(CronSchedule, NextRunIsTheFirstMatchingMinuteAfterTheGivenTime)
{
    const QDateTime from(QDate(2026, 3, 10), QTime(12, 0, 30), Qt::UTC); // a Tuesday
    const struct
    {
        const char* expr;
        QDateTime next;
    } cases[] = {
        { "* * * * *", QDateTime(QDate(2026, 3, 10), QTime(12, 1), Qt::UTC) },
        { "0 9 * * *", QDateTime(QDate(2026, 3, 11), QTime(9, 0), Qt::UTC) },
        { "30 12 * * *", QDateTime(QDate(2026, 3, 10), QTime(12, 30), Qt::UTC) },
        { "*/15 * * * *", QDateTime(QDate(2026, 3, 10), QTime(12, 15), Qt::UTC) },
        { "0 9 * * mon-fri", QDateTime(QDate(2026, 3, 11), QTime(9, 0), Qt::UTC) },
        { "0 9 * * 0", QDateTime(QDate(2026, 3, 15), QTime(9, 0), Qt::UTC) },
        { "0 9 * * 7", QDateTime(QDate(2026, 3, 15), QTime(9, 0), Qt::UTC) },
        { "0 0 1 * *", QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC) },
        { "0 0 29 2 *", QDateTime(QDate(2028, 2, 29), QTime(0, 0), Qt::UTC) },
        // Both day fields restricted: either one runs.
        { "0 9 20 * 4", QDateTime(QDate(2026, 3, 12), QTime(9, 0), Qt::UTC) },
        { "0 9 11 * 5", QDateTime(QDate(2026, 3, 11), QTime(9, 0), Qt::UTC) },
        { "59 23 31 12 *", QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC) },
    };
    // With both day fields set, the earlier match wins: for `0 9 20 * 4` Thursday the 12th comes
    // before the 20th, and for `0 9 11 * 5` the 11th comes before Friday the 13th. Sunday may be
    // written 0 or 7.
    for (const auto& c : cases) {
        const std::optional<CronSchedule> schedule = CronSchedule::parse(QString::fromUtf8(c.expr));
        ASSERT_TRUE(schedule.has_value()) << c.expr;
        EXPECT_EQ(schedule->nextRunAfter(from), c.next) << c.expr;
    }
    // Each field is in range by itself, so parsing accepts the expression; the search for a date
    // must still end, and gives no value.
    const auto never = CronSchedule::parse(QStringLiteral("0 0 31 2 *"));
    ASSERT_TRUE(never.has_value());
    EXPECT_EQ(never->nextRunAfter(from), std::nullopt) << "the 31st of February never comes";
}

TEST(CronSchedule, RefusesWhatCronWouldNotRunAndSaysWhere)
{
    using Field = CronSchedule::Field;
    const struct
    {
        const char* expr;
        // The number of fields found in the text, right or wrong; five is the only count that gets
        // as far as blaming a field.
        qsizetype fieldCount;
        // Empty when the count itself is wrong, since no single field is then at fault.
        std::optional<Field> field;
    } cases[] = {
        { "0 9 * *", 4, std::nullopt },
        { "0 9 * * * *", 6, std::nullopt },
        { "60 9 * * *", 5, Field::minute },
        { "-1 9 * * *", 5, Field::minute },
        { "+5 9 * * *", 5, Field::minute },
        { "1,,2 9 * * *", 5, Field::minute },
        { "0 9/0 * * *", 5, Field::hour },
        { "0 9 1-32 * *", 5, Field::dayOfMonth },
        { "0 9 * 0 *", 5, Field::month },
        { "0 9 * feb-jan *", 5, Field::month },
        { "0 9 * * 1-8", 5, Field::dayOfWeek },
        { "0 9 * * */a", 5, Field::dayOfWeek },
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a report left by the one before cannot satisfy the checks.
        CronSchedule::Problem problem;
        EXPECT_FALSE(CronSchedule::parse(QString::fromUtf8(c.expr), &problem).has_value())
            << c.expr;
        EXPECT_EQ(problem.fieldCount, c.fieldCount) << c.expr;
        EXPECT_EQ(problem.field, c.field) << c.expr;
    }
}
