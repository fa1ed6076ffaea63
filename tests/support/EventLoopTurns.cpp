#include "EventLoopTurns.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <ctime>
#include <memory>

namespace VorixTest {

namespace {
constexpr int patienceMs = 60000;
}

bool runPostedWork()
{
    // Posted events run in the order they were posted: a mark posted now runs after everything
    // posted before it; a second mark, after what that posted.
    for (int round = 0; round < 2; ++round) {
        auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return *reached; }, patienceMs))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool runAnimationFrames(int ms)
{
    QVariantAnimation clock;
    clock.setStartValue(0);
    clock.setEndValue(1);
    clock.setDuration(ms);
    clock.start();
    return QTest::qWaitFor(
        [&] { return clock.state() == QAbstractAnimation::Stopped; }, patienceMs);
}

void runTurnWith(const std::function<void()>& work)
{
    // A timer due when the turn looks for timers: the turn then fires every timer due, those
    // started meanwhile by the posted call too.
    QTimer due;
    due.setSingleShot(true);
    due.start(0);
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

void holdTheThread(double ms)
{
    const auto now = [] {
        timespec at {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
    };
    const double until = now() + ms;
    while (now() < until) {
    }
}

} // namespace VorixTest
