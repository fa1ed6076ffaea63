#pragma once

#include "Core/Vault/VaultAuditEntry.h"
#include "Core/Vault/VaultCredential.h"
#include "Core/Vault/VaultDispensePrompt.h"
#include "Core/Vault/VaultHealthSummary.h"

#include "Support/CancelToken.h"

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class VaultManagementProviding;

// The state behind every vault view: the user's credentials, the vault's health, settings and
// audit log, and the queue of the agent's requests that wait for the user's decision. Enrols and
// revokes credentials, posts decisions and polls the backend for new requests. Main thread only;
// without a provider every operation does nothing.
//
// The queue keeps arrival order without duplicates; a decided id never comes back. A decision
// leaves the queue before the backend answers and goes back to its end when sending fails; after
// such a failure, or once it has expired, a request may be dismissed without a decision.
class VaultManagementController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    using Clock = std::function<QDateTime()>;
    // Waits between two polls; throws CancelledError when the token is cancelled.
    using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds, Vorix::CancelToken)>;

    // The shortest wait between two polls, whatever interval is asked for.
    static constexpr std::chrono::milliseconds minimumPollInterval { 250 };
    // The intervals the shell polls at, while a chat reply streams and otherwise.
    static constexpr std::chrono::milliseconds streamingPollInterval { 2000 };
    static constexpr std::chrono::milliseconds idlePollInterval { 30000 };

    VaultManagementController(std::shared_ptr<VaultManagementProviding> provider,
        std::optional<QString> scopeBaseURL, std::optional<QString> scopeSlotID,
        QObject* parent = nullptr);
    ~VaultManagementController() override;

    // A controller without provider holding sample content; it never writes and never polls.
    static VaultManagementController* preview(QObject* parent = nullptr);

    const QList<VaultCredential>& credentials() const { return m_credentials; }
    const QList<VaultAuditEntry>& auditEntries() const { return m_auditEntries; }
    const std::optional<VaultHealthSummary>& health() const { return m_health; }
    const std::optional<VaultSettingsSummary>& settings() const { return m_settings; }
    // In arrival order; the shell shows the first as the dispense sheet.
    const QList<VaultDispensePrompt>& pendingDispenses() const { return m_pendingDispenses; }
    bool isLoading() const { return m_isLoading; }
    // Kept as the failure's kind and worded when read: read it when showing it, and again when the
    // language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }
    QString lastErrorText() const { return lastError().value_or(QString()); }
    // The last refresh failed: what is shown is what an earlier one loaded and may not be
    // current. Cleared by the next refresh that succeeds.
    bool isOutOfDate() const { return m_isOutOfDate; }
    const std::optional<QString>& scopeBaseURL() const { return m_scopeBaseURL; }
    const std::optional<QString>& scopeSlotID() const { return m_scopeSlotID; }
    bool hasProvider() const { return m_provider != nullptr; }
    const QSet<QString>& resolvedAuthIDs() const { return m_resolvedAuthIDs; }

    // "host:port", the host, or the trimmed text when it is no URL with a host.
    std::optional<QString> scopeBaseURLLabel() const;
    // The trimmed slot in capitals.
    std::optional<QString> scopeSlotLabel() const;

    // Injected time, for expiry and tests.
    void setClock(Clock clock);
    void setSleeper(Sleeper sleeper);
    QDateTime now() const;

    // Loads health, settings, audit log and credentials at once and publishes each as it is
    // awaited, in that order; the first failure cancels the rest and becomes `lastError`.
    QCoro::Task<void> refresh();
    // True when the credential was stored. A failure's text never holds the password.
    QCoro::Task<bool> enroll(QString service, QString username, QString password,
        std::optional<QString> notes, std::optional<qint64> rotationDays);
    // A credential's revocation goes out once: while it is on its way another for the same
    // credential sends nothing (and returns true), and isRevoking says so, for the control that
    // asked to show it.
    QCoro::Task<bool> revoke(QString id);
    bool isRevoking(const QString& id) const { return m_revoking.contains(id); }
    // Posts the decision ("allow_once", "allow_trust", "deny") on request `authID`.
    QCoro::Task<bool> authorizeDispense(
        QString authID, QString decision, std::optional<qint64> trustWindowSeconds);

    // Adds a request unless it was decided or is already waiting; an expired one is ignored.
    void enqueuePrompt(const VaultDispensePrompt& prompt);
    // Whether the user may put `prompt` away without deciding: it has expired, or sending a
    // decision on it has failed.
    bool canDismiss(const VaultDispensePrompt& prompt) const;
    // Removes the request without a decision; it counts as resolved and does not come back.
    void dismissPrompt(const QString& authID);

    // Polls for new requests until `cancel` is cancelled: at once, then every `interval` (never
    // more often than every 0.25 s). Failures are dropped silently; expired requests leave the
    // queue. Never throws.
    QCoro::Task<void> runPendingDispensePoller(
        std::chrono::milliseconds interval, Vorix::CancelToken cancel);
    // One poll: fetch, queue what is new, drop what expired. Never throws.
    QCoro::Task<void> pollOnce(Vorix::CancelToken cancel = {});

Q_SIGNALS:
    void credentialsChanged();
    void auditEntriesChanged();
    void healthChanged();
    void settingsChanged();
    void pendingDispensesChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void isOutOfDateChanged();
    // A revocation started or ended (see isRevoking).
    void revokingChanged();

private:
    void setCredentials(QList<VaultCredential> credentials);
    void setAuditEntries(QList<VaultAuditEntry> entries);
    void setHealth(VaultHealthSummary health);
    void setSettings(VaultSettingsSummary settings);
    void setPendingDispenses(QList<VaultDispensePrompt> prompts);
    void setLoading(bool loading);
    void setLastError(std::optional<UserErrorMessage> error);
    void setOutOfDate(bool outOfDate);
    // Appends what is new to `queue`; true when something was added.
    bool admit(QList<VaultDispensePrompt>& queue, const VaultDispensePrompt& prompt) const;

    std::shared_ptr<VaultManagementProviding> m_provider;
    std::optional<QString> m_scopeBaseURL;
    std::optional<QString> m_scopeSlotID;
    QList<VaultCredential> m_credentials;
    QList<VaultAuditEntry> m_auditEntries;
    std::optional<VaultHealthSummary> m_health;
    std::optional<VaultSettingsSummary> m_settings;
    QList<VaultDispensePrompt> m_pendingDispenses;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
    QSet<QString> m_revoking;
    bool m_isOutOfDate = false;
    QSet<QString> m_resolvedAuthIDs;
    // Ids whose decision could not be sent; they may be dismissed.
    QSet<QString> m_failedAuthIDs;
    Clock m_clock;
    Sleeper m_sleeper;
};
