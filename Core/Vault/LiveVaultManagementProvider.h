#pragma once

#include "Core/Vault/VaultManagementProviding.h"

#include "API/VorixURLSessionAPI.h"

// The vault endpoints over the raw backend client, with literal paths. Keeps no state: replies
// become records, failures of the client pass through unchanged. Request bodies are never logged
// (an enrolment carries the password).
class LiveVaultManagementProvider : public VaultManagementProviding
{
public:
    explicit LiveVaultManagementProvider(Vorix::VorixURLSessionAPI api);

    const Vorix::VorixURLSessionAPI& api() const { return m_api; }

    QCoro::Task<VaultHealthSummary> fetchHealth(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<VaultSettingsSummary> fetchSettings(Vorix::CancelToken cancel = {}) override;
    // The first of "items", "events" and "audit" that is a list of objects, even when empty.
    QCoro::Task<QList<VaultAuditEntry>> fetchAudit(Vorix::CancelToken cancel = {}) override;
    // With a non-empty name, only that service's credentials ("?service=<encoded name>").
    QCoro::Task<QList<VaultCredential>> listCredentials(
        std::optional<QString> service = std::nullopt, Vorix::CancelToken cancel = {}) override;
    // Fails with VaultManagementError::malformedResponse when the reply is no credential.
    QCoro::Task<VaultCredential> enrollCredential(QString service, QString username,
        QString password, std::optional<QString> notes,
        std::optional<qint64> rotationDays) override;
    // The id goes into the path as one encoded segment; "." and ".." are refused.
    QCoro::Task<void> revokeCredential(QString id) override;
    QCoro::Task<void> authorizeDispense(
        QString authID, QString decision, std::optional<qint64> trustWindowSeconds) override;
    // Only the reply's "items" list counts.
    QCoro::Task<QList<VaultDispensePrompt>> fetchPendingDispenses(
        Vorix::CancelToken cancel = {}) override;

    // The body of an enrolment and of a decision, as sent.
    static QJsonObject enrollmentBody(const QString& service, const QString& username,
        const QString& password, const std::optional<QString>& notes,
        std::optional<qint64> rotationDays);
    static QJsonObject decisionBody(
        const QString& authID, const QString& decision, std::optional<qint64> trustWindowSeconds);

private:
    Vorix::VorixURLSessionAPI m_api;
};

// The read-only views alone, over the raw client. Its audit list is the first of "events" and
// "audit" that is a list of objects.
class LiveVaultProvider : public VaultReadOnlyProviding
{
public:
    explicit LiveVaultProvider(Vorix::VorixURLSessionAPI api);

    QCoro::Task<VaultHealthSummary> fetchHealth(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<VaultSettingsSummary> fetchSettings(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<VaultAuditEntry>> fetchAudit(Vorix::CancelToken cancel = {}) override;

private:
    Vorix::VorixURLSessionAPI m_api;
};
