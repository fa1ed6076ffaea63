#pragma once

#include "TokenStore.h"

// The access token in the user's secret store (the freedesktop Secret Service), one item per
// installation slot. The plaintext fallback of the keychain library stays off: without a secret
// service the operations fail instead of writing the token into a settings file.
class KeychainTokenStore : public TokenStore
{
public:
    static QString defaultService() { return QStringLiteral("com.vorix.auth"); }
    static QString defaultAccount() { return QStringLiteral("vorix.access_token"); }

    // "com.vorix.auth." followed by the bundle's slot identifier, or "a" when it has none, so
    // installations in different slots keep different tokens.
    static QString slotScopedService();
    static QString slotScopedService(const QString& slotId);

    // Without a service, the slot-scoped one.
    explicit KeychainTokenStore(
        QString service = slotScopedService(), QString account = defaultAccount());

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    QCoro::Task<std::optional<QString>> readToken() override;
    QCoro::Task<void> saveToken(QString token) override;
    QCoro::Task<void> deleteToken() override;

    // The error a failed job of the keychain library ends with: its code in the error, its
    // message only in the log.
    static TokenStoreError failure(qint32 code, const QString& message);

private:
    QString m_service;
    QString m_account;
};
