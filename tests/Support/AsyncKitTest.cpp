/*
 * Checks the coroutine helpers: sleeps that end on time or by cancellation, tasks started without
 * anyone awaiting them, and the choice of which errors the user sees. QCoro::waitFor runs an event
 * loop until its task ends, so the timers fire inside it.
 */
#include "Support/AsyncKit.h"
#include "Support/VorixError.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace std::chrono_literals;

TEST(AsyncKit, SleepEndsAfterItsDuration)
{
    bool finished = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        co_await sleepFor(20ms);
        finished = true;
    }());
    EXPECT_TRUE(finished);
}

TEST(AsyncKit, CancelledSleepThrowsAtOnce)
{
    CancelToken token;
    // The timer holds a copy of the token, so cancelling the copy must reach the sleep that was
    // given the original.
    QTimer::singleShot(10ms, [token] { token.cancel(); });
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await sleepFor(10s, token);
        } catch (const CancelledError &) {
            cancelled = true;
        }
    }());
    EXPECT_TRUE(cancelled);
    // Far below the sleep's duration: the cancel woke it.
    EXPECT_LT(clock.elapsed(), 5000);

    // The token stays cancelled, so a new sleep with it throws as well.
    bool threw = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await sleepFor(10ms, token);
        } catch (const CancelledError &) {
            threw = true;
        }
    }());
    EXPECT_TRUE(threw);
}

TEST(AsyncKit, DetachedTaskRunsGuardedAndSurvivesErrors)
{
    auto owner = std::make_unique<QObject>();
    int steps = 0;
    startDetached(owner.get(), [&]() -> QCoro::Task<void> {
        ++steps;
        co_await sleepFor(5ms);
        ++steps;
        throw VorixError(QStringLiteral("boom"));
    });
    // The body runs at once up to its first suspension, before any event loop turns.
    EXPECT_EQ(steps, 1);
    // Leaves ample time for the 5 ms sleep; the error thrown after it must not escape into this
    // wait.
    QCoro::waitFor(sleepFor(50ms));
    EXPECT_EQ(steps, 2);

    QObject *gone = new QObject;
    // The pointer turns null when its object is deleted, so the task below is started with no
    // owner and its body must not run.
    QPointer<QObject> guard(gone);
    delete gone;
    bool ran = false;
    startDetached(guard.data(), [&]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    EXPECT_FALSE(ran);
}

TEST(VorixError, SurfacesAllButCancellationAndConnectivity)
{
    // Cancellation, timeouts and failed connections stay quiet; other network errors and unrelated
    // exceptions are shown.
    EXPECT_FALSE(shouldSurfaceError(CancelledError()));
    EXPECT_FALSE(shouldSurfaceError(NetworkError(NetworkError::Code::timedOut, QStringLiteral("t"))));
    EXPECT_FALSE(shouldSurfaceError(
        NetworkError(NetworkError::Code::cannotConnectToHost, QStringLiteral("c"))));
    EXPECT_TRUE(shouldSurfaceError(NetworkError(NetworkError::Code::other, QStringLiteral("o"))));
    EXPECT_TRUE(shouldSurfaceError(VorixError(QStringLiteral("HTTP 500: x"))));
    EXPECT_TRUE(shouldSurfaceError(std::runtime_error("x")));
    EXPECT_EQ(userFacingErrorMessage(VorixError(QStringLiteral("HTTP 500: x"))),
              QStringLiteral("HTTP 500: x"));
    EXPECT_EQ(userFacingErrorMessage(std::runtime_error("plain")), QStringLiteral("plain"));
}
