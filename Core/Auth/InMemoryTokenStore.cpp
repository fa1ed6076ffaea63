/*
 * Keeps the token in a mutex-guarded optional; no operation suspends while holding the lock, so
 * each finishes within the call.
 */
#include "InMemoryTokenStore.h"

InMemoryTokenStore::InMemoryTokenStore(std::optional<QString> token)
    : m_token(std::move(token))
{
}

InMemoryTokenStore::InMemoryTokenStore(const StoredToken& stored)
    : m_token(stored.encoded())
{
}

std::optional<QString> InMemoryTokenStore::token() const
{
    std::lock_guard guard(m_lock);
    return m_token;
}

// Must not lock here: token() takes the same mutex, which is not recursive.
QCoro::Task<std::optional<QString>> InMemoryTokenStore::readToken() { co_return token(); }

QCoro::Task<void> InMemoryTokenStore::saveToken(QString token)
{
    std::lock_guard guard(m_lock);
    m_token = std::move(token);
    co_return;
}

QCoro::Task<void> InMemoryTokenStore::deleteToken()
{
    std::lock_guard guard(m_lock);
    m_token.reset();
    co_return;
}
