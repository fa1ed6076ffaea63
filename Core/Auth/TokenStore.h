#pragma once

#include "Support/VorixError.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Where the access token persists between runs. The operations are asynchronous because the
// secret store answers over D-Bus (and may wait for the user to unlock it); they never spin an
// event loop of their own.
class TokenStore
{
public:
    virtual ~TokenStore() = default;

    // The stored token, or nullopt when none is stored. Throws TokenStoreError.
    virtual QCoro::Task<std::optional<QString>> readToken() = 0;
    // Stores the token unchanged, replacing any stored one. Throws TokenStoreError.
    virtual QCoro::Task<void> saveToken(QString token) = 0;
    // Removes the stored token; removing a token that is not there succeeds. Throws
    // TokenStoreError.
    virtual QCoro::Task<void> deleteToken() = 0;
};

// A failure of the secret store.
class TokenStoreError : public Vorix::VorixError
{
public:
    enum class Kind { unexpectedStatus, invalidData };

    // The store answered with an error status (the secret service's error code). The text names
    // only the case and the code: the store's own message goes to the log, since words such as
    // "Could not connect" would otherwise read as a network failure where the error is shown.
    static TokenStoreError unexpectedStatus(qint32 status);
    // The stored item is not UTF-8 text.
    static TokenStoreError invalidData();

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }

    bool operator==(const TokenStoreError& other) const
    {
        return m_kind == other.m_kind
            && (m_kind != Kind::unexpectedStatus || m_status == other.m_status);
    }

private:
    TokenStoreError(Kind kind, qint32 status, QString description);

    Kind m_kind;
    qint32 m_status;
};
