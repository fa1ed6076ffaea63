/*
 * Sets the flag before signalling, so late waiters return at once and earlier ones are resumed.
 */
#include "AuthLatch.h"

#include <QCoroSignal>

void AuthLatch::open()
{
    if (m_open)
        return;
    m_open = true;
    Q_EMIT opened();
}

QCoro::Task<void> AuthLatch::wait(std::shared_ptr<AuthLatch> latch)
{
    if (latch->isOpen())
        co_return;
    co_await qCoro(latch.get(), &AuthLatch::opened);
}
