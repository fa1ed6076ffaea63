#include "Support/BackgroundAwait.h"
#include "Support/BackgroundWork.h"
#include "Support/VorixError.h"

#include "support/AwaitResult.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorix;

// Qt's raster engine shares a large translucent fill out among the threads of Qt's global pool
// and waits for them. Blocking work must never sit there, or painting would wait for it.
TEST(BackgroundWork, BlockedTasksLeaveQtsPoolToPainting)
{
    auto gate = std::make_shared<QSemaphore>();
    const int count = QThreadPool::globalInstance()->maxThreadCount() + 1;
    std::vector<QFuture<int>> results;
    for (int i = 0; i < count; ++i)
        results.push_back(runInBackground<int>([gate, i] {
            gate->acquire();
            return i * i;
        }));
    // Opened on every way out too, so a failure below never leaves a thread waiting at exit (the
    // permits left over then wait for nobody).
    const auto openOnExit = qScopeGuard([&] { gate->release(count); });
    ASSERT_FALSE(backgroundPool()->waitForDone(0));
    ASSERT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // A fill of this size is shared out; it finishes while every task above still waits.
    QImage canvas(64, 600, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2.5, 2.5, 59, 595), 8, 8);
    }
    EXPECT_NE(canvas.pixelColor(32, 300), QColor(Qt::white));
    EXPECT_FALSE(results.front().isFinished());

    gate->release(count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(results[i].result(), i * i);
}

// A caller that gives up while its work waits for, or runs on, the pool ends with the
// cancellation, not with what the work gave, however late the work ends; one that stays gets it.
TEST(BackgroundWork, AWaitGivenUpWhileThePoolWorksEndsCancelled)
{
    for (const bool giveUp : { true, false }) {
        SCOPED_TRACE(giveUp ? "given up" : "kept");
        auto gate = std::make_shared<QSemaphore>();
        const int busy = backgroundPool()->maxThreadCount();
        for (int i = 0; i < busy; ++i)
            startInBackground([gate] { gate->acquire(); });
        const auto openOnExit = qScopeGuard([&] { gate->release(busy); });

        const CancelToken cancel;
        auto worked = std::make_shared<std::atomic<bool>>(false);
        std::optional<VorixTest::Outcome<bool>> outcome;
        auto call = [](std::shared_ptr<std::atomic<bool>> worked,
                        CancelToken cancel) -> QCoro::Task<bool> {
            const auto work = [worked] { *worked = true; };
            co_await awaitInBackground(work, cancel);
            co_return true;
        };
        QCoro::Task<void> waiting
            = [](QCoro::Task<bool> pending,
                  std::optional<VorixTest::Outcome<bool>>& into) -> QCoro::Task<void> {
            VorixTest::Outcome<bool> result;
            try {
                result.value = co_await std::move(pending);
            } catch (...) {
                result.error = std::current_exception();
            }
            into = result;
        }(call(worked, cancel), outcome);
        if (giveUp)
            cancel.cancel();
        gate->release(busy);

        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
        EXPECT_TRUE(worked->load());
        EXPECT_EQ(outcome->errorAs<CancelledError>().has_value(), giveUp);
        EXPECT_EQ(outcome->value.has_value(), !giveUp);
    }
}
