#pragma once

#include "StoredToken.h"
#include "TokenStore.h"

#include <mutex>

// A token store that forgets everything at exit: previews, demos and tests, which must never
// write the user's secret store.
class InMemoryTokenStore : public TokenStore
{
public:
    explicit InMemoryTokenStore(std::optional<QString> token = std::nullopt);
    // Holding a session as the authentication controller stores it.
    explicit InMemoryTokenStore(const StoredToken& stored);

    QCoro::Task<std::optional<QString>> readToken() override;
    QCoro::Task<void> saveToken(QString token) override;
    QCoro::Task<void> deleteToken() override;

    // The held token, read directly (tests).
    std::optional<QString> token() const;

private:
    mutable std::mutex m_lock;
    std::optional<QString> m_token;
};
