/*
 * Implements cancellation as a shared flag plus a signal: code that polls reads the flag, and code
 * that waits connects to the signal.
 */
#include "CancelToken.h"

#include "VorixError.h"

namespace Vorix {

void CancelState::cancel()
{
    if (m_cancelled)
        return;
    // Set before emitting, so slots already see the cancelled state and a nested `cancel()`
    // returns early.
    m_cancelled = true;
    Q_EMIT cancelled();
}

CancelToken::CancelToken()
    : m_state(std::make_shared<CancelState>())
{
}

void CancelToken::cancel() const
{
    m_state->cancel();
}

bool CancelToken::isCancelled() const
{
    return m_state->isCancelled();
}

void CancelToken::throwIfCancelled() const
{
    if (m_state->isCancelled())
        throw CancelledError();
}

void CancelToken::onCancel(QObject *context, std::function<void()> action) const
{
    // The signal won't fire again, so a late registration runs here synchronously.
    if (m_state->isCancelled()) {
        action();
        return;
    }
    QObject::connect(m_state.get(), &CancelState::cancelled, context, std::move(action),
                     Qt::SingleShotConnection);
}

} // namespace Vorix
