/*
 * Builds secret store errors through two factories, which fix the description for each kind.
 */
#include "TokenStore.h"

TokenStoreError::TokenStoreError(Kind kind, qint32 status, QString description)
    : Vorix::VorixError(std::move(description))
    , m_kind(kind)
    , m_status(status)
{
}

TokenStoreError TokenStoreError::unexpectedStatus(qint32 status)
{
    return TokenStoreError(Kind::unexpectedStatus, status,
        QStringLiteral("TokenStoreError.unexpectedStatus(%1)").arg(status));
}

TokenStoreError TokenStoreError::invalidData()
{
    // The 0 is only a filler: equality ignores the status for this kind.
    return TokenStoreError(Kind::invalidData, 0, QStringLiteral("TokenStoreError.invalidData"));
}
