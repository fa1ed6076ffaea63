#include "EventLoopTurns.h"

#include <QCoreApplication>
#include <QTest>
#include <QVariantAnimation>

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

} // namespace VorixTest
