#include "ContinuousAnimation.h"

#include "AnimationClock.h"

#include <QWidget>
#include <QWindow>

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

bool ContinuousAnimation::isSeen() const
{
    // The widget the animation draws in: the first widget it belongs to.
    const QObject* owner = parent();
    while (owner && !owner->isWidgetType())
        owner = owner->parent();
    if (!owner)
        return true;
    const auto* widget = static_cast<const QWidget*>(owner);
    if (!widget->isVisible())
        return false;
    // A window that is minimised or covered whole is not exposed; a widget scrolled out of view
    // or under an opaque sibling (a sheet) has nothing of it left to paint.
    const QWindow* window = widget->window()->windowHandle();
    if (window && !window->isExposed())
        return false;
    return !widget->visibleRegion().isEmpty();
}

void ContinuousAnimation::step()
{
    // What is not seen takes no step: the phase comes from the time since the start, so the
    // first step seen again shows where the cycle stands.
    if (!isSeen())
        return;
    Q_EMIT stepped(double(m_sinceStart.elapsed() % m_periodMs) / m_periodMs);
}
