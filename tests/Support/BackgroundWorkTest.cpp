#include "Support/BackgroundWork.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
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
