#include "BackendReachability.h"

#include <QCoreApplication>
#include <QPointer>

namespace Vorix {

BackendReachability::BackendReachability(QObject* parent)
    : QObject(parent)
{
}

BackendReachability* BackendReachability::instance()
{
    // Owned by the application object, so it goes with it; made again for a later one.
    static QPointer<BackendReachability> shared;
    if (!shared)
        shared = new BackendReachability(QCoreApplication::instance());
    return shared;
}

void BackendReachability::noteAnswer()
{
    const bool wasUnreachable = m_state == State::unreachable;
    setState(State::reachable);
    if (wasUnreachable)
        Q_EMIT answeredAgain();
}

void BackendReachability::noteUnreachable() { setState(State::unreachable); }

void BackendReachability::reset() { setState(State::unknown); }

void BackendReachability::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace Vorix
