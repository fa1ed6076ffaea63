#pragma once

#include <QObject>

namespace Vorix {

// Whether the backend answered the last request that reached for it: every request reports here
// when an answer (any HTTP status) arrives, or when the connection itself failed. Indicators read
// it so none shows "fine" while the backend is away, and work that waits out a back-off starts
// again as soon as the backend answers. One per process; GUI thread only.
class BackendReachability : public QObject
{
    Q_OBJECT
public:
    enum class State { unknown, reachable, unreachable };

    static BackendReachability* instance();

    State state() const { return m_state; }
    bool isUnreachable() const { return m_state == State::unreachable; }

    // An HTTP answer came (whatever its status).
    void noteAnswer();
    // A request found no backend (refused, reset, host unknown, timed out).
    void noteUnreachable();
    // Back to unknown: a new sign-in, or a test starting afresh.
    void reset();

Q_SIGNALS:
    void stateChanged();
    // The backend answered after it had been unreachable.
    void answeredAgain();

private:
    explicit BackendReachability(QObject* parent = nullptr);
    void setState(State state);

    State m_state = State::unknown;
};

} // namespace Vorix
