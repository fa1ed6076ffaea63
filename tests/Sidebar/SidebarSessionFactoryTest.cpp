/*
 * Checks how session summaries become sidebar rows: which tab a session falls in, how the rows are
 * ordered and counted, and what short text a row and a tab title show. The helpers build summaries
 * whose times lie before one fixed moment, and the tests pass that same moment as the present, so
 * the results do not depend on the clock. Rows are compared by id, which keeps the expected order
 * readable.
 */
#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/SidebarSessionFactory.h"

#include <gtest/gtest.h>

using namespace SidebarSessionFactory;

namespace {

const QDateTime base(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Minutes count back from base. Without activeMinutesAgo the last activity stays unset, so the row
// has to fall back to the update time. The creation time is the same for all sessions and cannot
// decide an order.
ChatSessionSummary session(const QString& id, std::optional<QString> type = QStringLiteral("topic"),
    std::optional<QString> status = QStringLiteral("active"), int minutesAgo = 0,
    std::optional<int> activeMinutesAgo = std::nullopt)
{
    ChatSessionSummary s;
    s.id = id;
    s.title = id;
    s.type = std::move(type);
    s.status = std::move(status);
    s.createdAt = base.addDays(-30);
    s.updatedAt = base.addSecs(-60 * minutesAgo);
    if (activeMinutesAgo)
        s.lastActiveAt = base.addSecs(-60 * *activeMinutesAgo);
    return s;
}

QStringList ids(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries)
        out.append(e.id);
    return out;
}

} // namespace

TEST(SidebarSessionFactory, FiltersSortsAndCountsByTab)
{
    const std::optional<QString> none;
    // An exact "main" type goes first even when it is old: main-old leads at 900 minutes. "Main"
    // is not treated as main and comes second just because it is one minute old. The others follow
    // from newest to oldest activity, and a session without type or status belongs to the user's
    // own tab.
    const QList<ChatSessionSummary> sessions = {
        session("old", "topic", "active", 300),
        session("new", "topic", "active", 5),
        session("main-old", "main", "active", 900),
        session("Main-cased", "Main", "active", 1),
        session("untyped", none, none, 50),
        session("cron", "cron", "active", 10),
        session("task", "agent_task", "active", 20),
        session("cron-archived", "cron", "archived", 10),
        session("main-archived", "main", "archived", 999),
        session("topic-archived", "topic", "archived", 1),
        // Placed by last activity, not by its older update.
        session("active-late", "topic", "active", 2000, 3),
        // Same time as "new": keeps input order after it.
        session("new-twin", "topic", "active", 5),
    };
    struct Case
    {
        SidebarSessionTab tab;
        QStringList expected;
    } cases[] = {
        { SidebarSessionTab::my,
            { "main-old", "Main-cased", "active-late", "new", "new-twin", "untyped", "old" } },
        { SidebarSessionTab::agent, { "cron", "task" } },
        { SidebarSessionTab::archived, { "main-archived", "topic-archived", "cron-archived" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(entries(sessions, c.tab)), c.expected) << toRaw(c.tab).toStdString();
    // The counts add up to the 12 sessions, so none is missed or counted twice. Being archived
    // outweighs the type: cron-archived counts under archived, not under agent.
    EXPECT_EQ(tabCounts(sessions), (TabCounts { 7, 2, 3 }));

    const QList<Entry> archived = entries(sessions, SidebarSessionTab::archived);
    // Archiving does not erase the kind: the main and agent flags are still set on archived rows.
    EXPECT_TRUE(archived[0].isMain && archived[0].isArchived);
    EXPECT_TRUE(archived[2].isAgent && archived[2].isArchived);
    const Entry late = entries(sessions, SidebarSessionTab::my)[2];
    EXPECT_EQ(late.lastActiveAt, base.addSecs(-180));
    const Entry untyped = entries(sessions, SidebarSessionTab::my)[5];
    // With no last activity the update time stands in: 50 minutes are 3000 seconds.
    EXPECT_EQ(untyped.lastActiveAt, base.addSecs(-3000));
    EXPECT_FALSE(untyped.isMain || untyped.isAgent || untyped.isArchived);
}

TEST(SidebarSessionFactory, EmptyOwnTabShowsThePlaceholderOnly)
{
    // The second list is not empty but has no active session of the user's own, and the
    // placeholder must appear there too.
    for (const QList<ChatSessionSummary>& sessions : { QList<ChatSessionSummary> {},
             QList<ChatSessionSummary> {
                 session("c", "cron"), session("a", "topic", "archived") } }) {
        const QList<Entry> my = entries(sessions, SidebarSessionTab::my);
        // The lines below index the first row, so the test has to stop here if it is missing.
        ASSERT_EQ(my.size(), 1);
        EXPECT_EQ(my[0].id, "home");
        EXPECT_EQ(my[0].title, "Home Session");
        EXPECT_TRUE(my[0].isPlaceholder);
        EXPECT_FALSE(my[0].lastActiveAt);
        EXPECT_EQ(entryMetaText(my[0], base), "");
    }
    EXPECT_TRUE(entries({}, SidebarSessionTab::agent).isEmpty());
    EXPECT_TRUE(entries({}, SidebarSessionTab::archived).isEmpty());
    // The placeholder is not a session and does not raise the count of the user's own tab.
    EXPECT_EQ(tabCounts({}), (TabCounts { 0, 0, 0 }));
}

TEST(SidebarSessionFactory, CompactRelativeTimes)
{
    const qint64 minute = 60;
    const qint64 day = 1440 * minute;
    // Units round down: one second short of 7 days is "6d", and 29 days are 4 weeks. A month is 30
    // days and a year 365, so 364 days read "12mo" just before "1y" begins. A time in the future
    // reads "now".
    const struct
    {
        qint64 secondsAgo;
        const char* expected;
    } cases[] = {
        { 59, "now" },
        { -3600, "now" },
        { 60, "1m" },
        { 3599, "59m" },
        { 3600, "1h" },
        { day - 1, "23h" },
        { day, "1d" },
        { 7 * day - 1, "6d" },
        { 7 * day, "1w" },
        { 29 * day, "4w" },
        { 30 * day, "1mo" },
        { 364 * day, "12mo" },
        { 365 * day, "1y" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactRelativeTime(base.addSecs(-c.secondsAgo), base), c.expected)
            << c.secondsAgo;
    EXPECT_FALSE(compactRelativeTime(std::nullopt, base));
}

TEST(SidebarSessionFactory, MetaTextAndTabTitles)
{
    Entry row = entry(session("s", "topic", "active", 5));
    row.roundCount = 3;
    EXPECT_EQ(entryMetaText(row, base), "5m / 3r");
    // Zero rounds drop the separator along with the number.
    row.roundCount = 0;
    EXPECT_EQ(entryMetaText(row, base), "5m");
    EXPECT_EQ(tabTitle(SidebarSessionTab::my, 3), "My (3)");
    EXPECT_EQ(tabTitle(SidebarSessionTab::agent, 1), "Agent (1)");
    EXPECT_EQ(tabTitle(SidebarSessionTab::archived, 12000), "Archived (12000)");
}
