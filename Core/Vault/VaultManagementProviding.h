#pragma once

#include "Core/Vault/VaultCredential.h"
#include "Core/Vault/VaultDispensePrompt.h"
#include "Core/Vault/VaultReadOnlyProviding.h"

#include <optional>

// Everything the vault manager asks of the backend: the read-only views, the credential list,
// enrolment, revocation, the decision on an agent's request and the requests that wait for one.
class VaultManagementProviding : public VaultReadOnlyProviding
{
public:
    virtual QCoro::Task<QList<VaultCredential>> listCredentials(
        std::optional<QString> service = std::nullopt, Vorix::CancelToken cancel = {})
        = 0;
    // The password goes into the request body and nowhere else.
    virtual QCoro::Task<VaultCredential> enrollCredential(QString service, QString username,
        QString password, std::optional<QString> notes, std::optional<qint64> rotationDays)
        = 0;
    virtual QCoro::Task<void> revokeCredential(QString id) = 0;
    virtual QCoro::Task<void> authorizeDispense(
        QString authID, QString decision, std::optional<qint64> trustWindowSeconds)
        = 0;
    virtual QCoro::Task<QList<VaultDispensePrompt>> fetchPendingDispenses(
        Vorix::CancelToken cancel = {})
        = 0;
};
