/*
 * Drives ShellHostTasks through hooks that count their calls, so a test can check which work was
 * started, how often and with which interval. A test hands the recorder's hooks to the tasks,
 * calls start(), changes the streaming flag or the scene phase, and compares the counters. Hook
 * code up to its first suspension runs inside the call that triggers it, which is why many counts
 * are checked with no wait in between. Cancelled coroutines end later, on the event loop, so
 * several tests wait for the running polls to reach zero after stop().
 */
#include "Shell/ShellHostTasks.h"
#include "Support/AsyncKit.h"
#include "Support/VorixError.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Records what the tasks called. A refresh can be held open to sign out in the middle of it.
struct Recorder
{
    int launchLoads = 0;
    int loudRefreshes = 0;
    int quietRefreshes = 0;
    int diagnostics = 0;
    int preferences = 0;
    int backgrounded = 0;
    int activated = 0;
    // Gets one entry per poll started, in order, so it shows both how often polling was restarted
    // and with which interval.
    QList<std::chrono::milliseconds> pollIntervals;
    // A live count, not a total: it rises when a poll begins and falls when its sleep ends. Right
    // after an interval change, the old and the new poll can both be counted.
    int pollsRunning = 0;
    bool failQuietRefresh = false;
    // Keeps the preferences load suspended while holdPreferences is set; cancelling it ends that
    // load's 24 h sleep.
    Vorix::CancelToken hold;
    bool holdPreferences = false;

    // The hooks capture this recorder by pointer, so it must stay in place and outlive the
    // coroutines they start.
    ShellHostTasks::Hooks hooks()
    {
        ShellHostTasks::Hooks hooks;
        hooks.launchLoad = [this]() -> QCoro::Task<void> {
            ++launchLoads;
            co_return;
        };
        hooks.refreshRightPanel = [this](bool silent) -> QCoro::Task<void> {
            ++(silent ? quietRefreshes : loudRefreshes);
            // The call is counted before the throw, so failed quiet refreshes show up in the
            // counter too.
            if (silent && failQuietRefresh)
                throw Vorix::VorixError(QStringLiteral("HTTP 500 "));
            co_return;
        };
        hooks.refreshDiagnostics = [this]() -> QCoro::Task<void> {
            ++diagnostics;
            co_return;
        };
        hooks.pollPendingDispenses = [this](std::chrono::milliseconds interval,
                                         Vorix::CancelToken token) -> QCoro::Task<void> {
            pollIntervals.append(interval);
            ++pollsRunning;
            // Swallowing what the interrupted sleep throws lets the decrement below run; otherwise
            // a cancelled poll would stay counted as running.
            try {
                co_await Vorix::sleepFor(24h, token);
            } catch (...) {
            }
            --pollsRunning;
        };
        hooks.refreshPreferences = [this]() -> QCoro::Task<void> {
            ++preferences;
            // Without the hold this hook finishes without suspending, so the preferences are
            // already loaded when the call returns.
            if (holdPreferences) {
                try {
                    co_await Vorix::sleepFor(24h, hold);
                } catch (...) {
                }
            }
        };
        hooks.markBackgrounded = [this] { ++backgrounded; };
        hooks.markActive = [this] { ++activated; };
        return hooks;
    }
};

TEST(ShellHostTasks, StartsEachTaskOnceAndRefreshesQuietlyAfterThePreferences)
{
    Recorder recorder;
    ShellHostTasks tasks(recorder.hooks());
    // A short period lets several quiet refreshes happen within the test, about one every 20 ms.
    tasks.setRefreshPeriod(20ms);
    tasks.start();
    // The second start has to change nothing: the counters below stay at 1 and only one poll
    // interval is recorded.
    tasks.start();
    EXPECT_EQ(recorder.launchLoads, 1);
    EXPECT_EQ(recorder.loudRefreshes, 1);
    EXPECT_EQ(recorder.diagnostics, 1);
    EXPECT_EQ(recorder.preferences, 1);
    EXPECT_EQ(recorder.pollIntervals, QList { ShellHostTasks::idlePollInterval });
    EXPECT_EQ(recorder.quietRefreshes, 0);

    // A failing quiet refresh does not end the loop.
    recorder.failQuietRefresh = true;
    // Three refreshes are asked for because each one now throws: a loop that ended on the first
    // failure would stop at 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.quietRefreshes >= 3; }, 60000));
    tasks.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.pollsRunning == 0; }, 60000));
}

TEST(ShellHostTasks, PollingFollowsTheStreamingFlag)
{
    Recorder recorder;
    ShellHostTasks tasks(recorder.hooks());
    tasks.start();
    tasks.setHasActiveStreams(true);
    // Setting the flag to the value it already has must not restart the poll, so the four steps
    // from start() on give three intervals: idle, active, idle.
    tasks.setHasActiveStreams(true);
    tasks.setHasActiveStreams(false);
    const QList<std::chrono::milliseconds> expected { ShellHostTasks::idlePollInterval,
        ShellHostTasks::activePollInterval, ShellHostTasks::idlePollInterval };
    EXPECT_EQ(recorder.pollIntervals, expected);
    // A cancelled poll ends on the next turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.pollsRunning == 1; }, 60000));
    tasks.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.pollsRunning == 0; }, 60000));
}

TEST(ShellHostTasks, ScenePhaseChanges)
{
    Recorder recorder;
    ShellHostTasks tasks(recorder.hooks());
    // With a 24 h period the loop adds no quiet refresh during the test, so the one counted below
    // comes from the phase change.
    tasks.setRefreshPeriod(24h);
    tasks.start();
    tasks.setScenePhase(ShellHostTasks::ScenePhase::active); // the first value only sets it
    tasks.setScenePhase(ShellHostTasks::ScenePhase::inactive);
    // The counters only go up, so a sum of 0 proves that none of the three moved.
    EXPECT_EQ(recorder.backgrounded + recorder.activated + recorder.quietRefreshes, 0);
    tasks.setScenePhase(ShellHostTasks::ScenePhase::background);
    EXPECT_EQ(recorder.backgrounded, 1);
    tasks.setScenePhase(ShellHostTasks::ScenePhase::active);
    EXPECT_EQ(recorder.activated, 1);
    EXPECT_EQ(recorder.quietRefreshes, 1);
    tasks.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.pollsRunning == 0; }, 60000));
}

TEST(ShellHostTasks, ActivationsAreCoalescedAndHoldNothingOnceDone)
{
    Recorder recorder;
    ShellHostTasks tasks(recorder.hooks());
    tasks.setRefreshPeriod(24h);
    tasks.start();
    tasks.setScenePhase(ShellHostTasks::ScenePhase::background);
    // Only the first of the 50 activations may refresh, since the other 49 fall within the same 24
    // h period.
    for (int i = 0; i < 50; ++i) {
        tasks.setScenePhase(ShellHostTasks::ScenePhase::active);
        tasks.setScenePhase(ShellHostTasks::ScenePhase::inactive);
    }
    EXPECT_EQ(recorder.activated, 1) << "one quiet refresh per period, however often";
    EXPECT_EQ(recorder.quietRefreshes, 1);
    // What is left running is the quiet refresh loop alone: every ended task let go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tasks.runningTaskCount() == 1; }, 60000))
        << tasks.runningTaskCount();
    tasks.stop();

    // Once the period has passed, focus coming back refreshes again.
    Recorder paced;
    ShellHostTasks again(paced.hooks());
    again.setRefreshPeriod(200ms);
    again.start();
    // The first phase only sets the starting value, so beginning with inactive makes the next line
    // a real change to active.
    again.setScenePhase(ShellHostTasks::ScenePhase::inactive);
    again.setScenePhase(ShellHostTasks::ScenePhase::active);
    EXPECT_EQ(paced.activated, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The condition itself takes focus away and gives it back on each try. Tries within
            // 200 ms of the first activation are ignored, and one try adds at most one activation,
            // so the count cannot jump past 2.
            again.setScenePhase(ShellHostTasks::ScenePhase::inactive);
            again.setScenePhase(ShellHostTasks::ScenePhase::active);
            return paced.activated == 2;
        },
        60000));
    again.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paced.pollsRunning == 0; }, 60000));
}

TEST(ShellHostTasks, SigningOutInsideEveryTaskStopsAllPeriodicWork)
{
    // Stopped while the preferences load is still running, while polling, and during the sleep.
    for (const bool holdPreferences : { true, false }) {
        Recorder recorder;
        recorder.holdPreferences = holdPreferences;
        auto tasks = std::make_unique<ShellHostTasks>(recorder.hooks());
        tasks->setRefreshPeriod(10ms);
        // No event loop runs between start() and stop(). With the hold set, the preferences load
        // is still suspended when stop() comes; without it, that load has already ended.
        tasks->start();
        tasks->stop();
        // These calls come after stop() and must start nothing: the single poll interval expected
        // below is the one from start().
        tasks->setHasActiveStreams(true);
        tasks->setScenePhase(ShellHostTasks::ScenePhase::background);
        tasks->setScenePhase(ShellHostTasks::ScenePhase::active);
        // Lets the held preferences load finish after the stop, the moment at which the quiet
        // refresh loop could wrongly begin.
        recorder.hold.cancel();
        // Six periods of 10 ms, enough for a loop that was still alive to show itself.
        QTest::qWait(60);
        EXPECT_EQ(recorder.quietRefreshes, 0);
        EXPECT_EQ(recorder.pollsRunning, 0);
        EXPECT_EQ(recorder.pollIntervals.size(), 1);
        EXPECT_EQ(recorder.activated, 0);
        // The tasks go first and the event loop then runs once more, so that leftover coroutines
        // can wind down while the recorder they point to still exists.
        tasks.reset();
        QTest::qWait(20);
    }
}

} // namespace

// The diagnostics wait for the chat's and the right panel's first loads, however those end; once
// the tasks are stopped, first loads ending afterwards start nothing.
TEST(ShellHostTasks, TheDiagnosticsStartOnceBothFirstLoadsHaveEnded)
{
    for (const bool stopFirst : { false, true }) {
        SCOPED_TRACE(stopFirst ? "stopped meanwhile" : "running");
        Recorder recorder;
        // Two hooks are replaced below; the others, including the diagnostics counter, remain the
        // recorder's own.
        ShellHostTasks::Hooks hooks = recorder.hooks();
        Vorix::CancelToken launchGate;
        Vorix::CancelToken refreshGate;
        // A held load ends when its gate opens; the refresh then fails.
        hooks.launchLoad = [launchGate]() -> QCoro::Task<void> {
            try {
                co_await Vorix::sleepFor(24h, launchGate);
            } catch (...) {
            }
        };
        hooks.refreshRightPanel = [refreshGate](bool) -> QCoro::Task<void> {
            try {
                co_await Vorix::sleepFor(24h, refreshGate);
            } catch (...) {
            }
            // Thrown only once the gate has opened, so the right panel's first load ends in
            // failure, which still has to count as ended.
            throw Vorix::VorixError(QStringLiteral("HTTP 500 "));
        };
        ShellHostTasks tasks(hooks);
        tasks.start();
        EXPECT_EQ(recorder.diagnostics, 0);
        launchGate.cancel();
        QTest::qWait(20);
        EXPECT_EQ(recorder.diagnostics, 0) << "started before the right panel's first load ended";
        if (stopFirst)
            tasks.stop();
        refreshGate.cancel();
        QTest::qWait(20);
        // Both first loads are over by now. The diagnostics run once, unless the stop came between
        // the two endings.
        EXPECT_EQ(recorder.diagnostics, stopFirst ? 0 : 1);
        tasks.stop();
    }
}
