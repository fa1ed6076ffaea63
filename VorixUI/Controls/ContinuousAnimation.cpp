#include "ContinuousAnimation.h"

#include "AnimationClock.h"

#include <algorithm>

ContinuousAnimation::ContinuousAnimation(int periodMs, QObject* parent)
    : QObject(parent)
    , m_periodMs(std::max(1, periodMs))
{
}

ContinuousAnimation::~ContinuousAnimation() { stop(); }

void ContinuousAnimation::setPeriod(int periodMs) { m_periodMs = std::max(1, periodMs); }

void ContinuousAnimation::start()
{
    if (m_running)
        return;
    m_running = true;
    m_sinceStart.start();
    m_clock = AnimationClock::shared();
    m_clock->join();
    connect(m_clock, &AnimationClock::stepped, this, &ContinuousAnimation::step);
    Q_EMIT stepped(0);
}

void ContinuousAnimation::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_clock) {
        disconnect(m_clock, &AnimationClock::stepped, this, &ContinuousAnimation::step);
        m_clock->leave();
    }
}

void ContinuousAnimation::step()
{
    Q_EMIT stepped(double(m_sinceStart.elapsed() % m_periodMs) / m_periodMs);
}
