#include "VorixUI/Controls/EmojiMeasuring.h"

#include "support/EventLoopTurns.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

// Idle work never stacks onto a turn that already held the thread: an emoji queued in a turn that
// took longer than a slice is measured in a later one, and `measured` (on which the transcript
// lays out again what showed placeholders) comes in a turn of its own, never in the one that
// measured the last emoji.
TEST(EmojiMeasuring, SlicesAndTheirEndTakeTurnsOfTheirOwn)
{
    EmojiMeasuring& measuring = EmojiMeasuring::shared();
    ASSERT_TRUE(measuring.waitUntilIdle(60000));
    int turn = 0;
    int queuedIn = -1;
    int measuredIn = -1;
    int endedIn = -1;
    QObject context;
    QObject::connect(&measuring, &EmojiMeasuring::measured, &context, [&] {
        if (endedIn < 0)
            endedIn = turn;
    });
    ++turn;
    VorixTest::runTurnWith([&] {
        queuedIn = turn;
        measuring.later([&] { measuredIn = turn; });
        VorixTest::holdTheThread(40);
    });
    while (endedIn < 0 && turn < 100000) {
        ++turn;
        VorixTest::runTurnWith([] {});
    }
    EXPECT_EQ(queuedIn, 1);
    EXPECT_GT(measuredIn, queuedIn);
    EXPECT_GT(endedIn, measuredIn);
}
