#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace VorixTest {

// Runs the event loop until `condition` holds or the time is up; returns the condition.
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace VorixTest
