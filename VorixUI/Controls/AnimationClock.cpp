#include "AnimationClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

AnimationClock::AnimationClock(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(stepMs);
    connect(m_timer, &QTimer::timeout, this, &AnimationClock::stepped);
}

AnimationClock* AnimationClock::shared()
{
    // Owned by the application, so a test that makes a new one gets a new clock.
    static QPointer<AnimationClock> clock;
    if (!clock)
        clock = new AnimationClock(QCoreApplication::instance());
    return clock;
}

void AnimationClock::join()
{
    if (m_running++ == 0)
        m_timer->start();
}

void AnimationClock::leave()
{
    if (m_running > 0 && --m_running == 0)
        m_timer->stop();
}

bool AnimationClock::isTicking() const { return m_timer->isActive(); }
