#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace Vorix {

class CancelState : public QObject
{
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A handle to cancel one running job. Copies share the same state; the job checks it after each
// await and whatever it awaits (a reply, a sleep) listens for `cancelled` to resume at once.
// Main-thread only.
class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

    // Runs `action` once when the token is cancelled (at once if it already is). The connection
    // ends with `context`.
    void onCancel(QObject *context, std::function<void()> action) const;

    CancelState *state() const { return m_state.get(); }
    bool operator==(const CancelToken &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<CancelState> m_state;
};

} // namespace Vorix
