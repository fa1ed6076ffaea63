/*
 * Checks the stall watchdog in three layers: the detector with made-up times, the log's line
 * format and rotation, and a real watchdog on a blocked main thread. The first two need no
 * waiting. The last depends on its order: start, let the event loop run, block the thread, let the
 * loop run again, stop, and then read the log.
 */
#include "Core/LocalAgent/MainThreadStallWatchdog.h"

#include "EventLoopWait.h"

#include "support/Screenshot.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace {

using VorixTest::contentOf;

// The condition never holds, so the wait lasts the full time while events are handled.
void runEventLoopFor(int milliseconds)
{
    VorixTest::waitFor([] { return false; }, milliseconds);
}

} // namespace

TEST(MainThreadStallWatchdog, DetectsEachStallOnceAndRepeatsLongOnes)
{
    // Checks every 0.1 s with a threshold of 0.5 s; `alive` is when the main thread last ran.
    const struct
    {
        const char* name;
        QList<std::pair<double, double>> checks; // now, alive
        // Lengths of the stalls, now minus alive, not the times of the checks.
        QList<double> recorded;
    } rows[] = {
        { "blocked 1.2 s: one record", { { 0.4, 0.0 }, { 0.5, 0.0 }, { 0.6, 0.0 }, { 1.2, 0.0 } },
            { 0.5 } },
        { "blocked 5 s: again every 2 s",
            { { 0.5, 0.0 }, { 1.5, 0.0 }, { 2.4, 0.0 }, { 2.5, 0.0 }, { 4.0, 0.0 }, { 4.5, 0.0 },
                { 5.0, 0.0 } },
            { 0.5, 2.5, 4.5 } },
        { "two stalls 1 s apart", { { 0.55, 0.0 }, { 1.0, 0.9 }, { 1.45, 0.9 } }, { 0.55, 0.55 } },
        { "never blocked", { { 0.1, 0.0 }, { 0.2, 0.1 }, { 0.3, 0.2 } }, {} },
    };
    for (const auto& row : rows) {
        // A new detector for each row, as it remembers its last record. In the 5 s row 0.5 meets
        // the threshold exactly, 2.4 is 1.9 s after that record and gives nothing, and 2.5
        // completes the 2 s. With two stalls, 1.45 - 0.9 = 0.55 is recorded just 0.9 s after the
        // first, because a later alive time begins a new stall.
        MainThreadStallWatchdog::Detector detector { 0.5, std::nullopt, std::nullopt };
        QList<double> recorded;
        for (const auto& [now, alive] : row.checks) {
            if (const auto duration = detector.check(now, alive))
                recorded << *duration;
        }
        // Must end the test on a mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(recorded.size(), row.recorded.size()) << row.name;
        for (qsizetype i = 0; i < recorded.size(); ++i)
            EXPECT_NEAR(recorded.at(i), row.recorded.at(i), 1e-9) << row.name;
    }
}

TEST(MainThreadStallWatchdog, LinesAndRotation)
{
    EXPECT_EQ(
        MainThreadStallWatchdog::logLine("2026-05-07T10:15:30.250Z", 0.5126, "app=1.0/7  bundle=b"),
        QStringLiteral("2026-05-07T10:15:30.250Z  duration=0.513s  app=1.0/7  bundle=b\n"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^app=[^/]+/[^ ]+  bundle=.+$"))
                    .match(MainThreadStallWatchdog::buildIdentification())
                    .hasMatch());
    EXPECT_TRUE(MainThreadStallWatchdog::defaultLogFile().endsWith(
        QStringLiteral("/state/main-thread-stalls.log")));

    const QString folder = VorixTest::temporaryFolder();
    const QString log = folder + QStringLiteral("/main-thread-stalls.log");
    const QString rotated = folder + QStringLiteral("/main-thread-stalls.log.1");
    // The limit is 4 bytes and a line takes 2. Before the second line the file holds 2, so it
    // grows; before the third it holds 4 and is moved aside.
    MainThreadStallWatchdog::appendLine(log, "a\n", 4);
    MainThreadStallWatchdog::appendLine(log, "b\n", 4);
    EXPECT_EQ(contentOf(log), QByteArray("a\nb\n"));
    // At the limit: moved aside (replacing an earlier copy) before the next line.
    QFile(rotated).open(QIODevice::WriteOnly);
    MainThreadStallWatchdog::appendLine(log, "c\n", 4);
    EXPECT_EQ(contentOf(rotated), QByteArray("a\nb\n"));
    EXPECT_EQ(contentOf(log), QByteArray("c\n"));
}

TEST(MainThreadStallWatchdog, RecordsABlockedMainThread)
{
    const QString log = VorixTest::temporaryFolder() + QStringLiteral("/nested/stalls.log");
    MainThreadStallWatchdog watchdog(0.2, std::nullopt, 1048576);
    EXPECT_DOUBLE_EQ(watchdog.pingIntervalSeconds(), 0.1);
    watchdog.start(log);
    watchdog.start(QStringLiteral("/elsewhere.log")); // already active: ignored
    EXPECT_EQ(watchdog.logFileURL(), log);
    // Lets the main thread be seen alive first, so the stall is measured from a recent moment.
    runEventLoopFor(300);
    // Sleeping handles no events, so for 0.5 s the thread looks blocked, well past the 0.2 s
    // threshold.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    runEventLoopFor(300);
    watchdog.stop();
    EXPECT_FALSE(watchdog.isActive());
    // The folder it made for its log (the state folder, normally) is private from the start.
    EXPECT_EQ(QFile::permissions(log.section(u'/', 0, -2)),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ExeUser);

    const QStringList lines = QString::fromUtf8(contentOf(log)).split(u'\n', Qt::SkipEmptyParts);
    // One record for the one stall (a machine under heavy load may add a repeat; the detector's
    // own table pins the exact rule).
    ASSERT_GE(lines.size(), 1) << contentOf(log).constData();
    const QRegularExpressionMatch match = QRegularExpression(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  duration=(\d+\.\d{3})s  app=)"))
                                              .match(lines.first());
    ASSERT_TRUE(match.hasMatch()) << lines.first().toStdString();
    // A stall is recorded once it is seen to pass the threshold, not when it ends, so the duration
    // may be well short of 0.5 s.
    EXPECT_GE(match.captured(1).toDouble(), 0.2);
    EXPECT_LT(match.captured(1).toDouble(), 1.0);
}
