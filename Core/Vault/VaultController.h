#pragma once

#include "Core/Vault/VaultAuditEntry.h"
#include "Core/Vault/VaultHealthSummary.h"

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class VaultReadOnlyProviding;

// The read-only side of the vault on its own: health, settings and audit trail through any
// read-only provider, with a loading flag and the text to show about the last refresh. The vault
// page itself runs on the management controller, which loads the same records; this one serves
// a read-only vault where nothing else is needed. Main thread; every assignment of a published
// field is announced, even when the value stays the same.
class VaultController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    explicit VaultController(
        std::shared_ptr<VaultReadOnlyProviding> provider, QObject* parent = nullptr);
    ~VaultController() override;

    // A controller without provider holding sample values; its refresh does nothing.
    static VaultController* preview(QObject* parent = nullptr);

    const std::optional<VaultHealthSummary>& health() const { return m_health; }
    const std::optional<VaultSettingsSummary>& settings() const { return m_settings; }
    const QList<VaultAuditEntry>& auditEntries() const { return m_auditEntries; }
    bool isLoading() const { return m_isLoading; }
    // An error's description, or the degraded-vault notice when the key service is unreachable.
    // Kept as the failure's kind and worded when read: read it when showing it, and again when the
    // language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }
    QString lastErrorText() const { return lastError().value_or(QString()); }
    bool hasProvider() const { return m_provider != nullptr; }

    // Reads health, settings and audit trail at once and publishes each as it is awaited, in that
    // order. The first failure cancels the reads still running, keeps what was published before
    // it and becomes `lastError`. Without a provider nothing happens. Never throws.
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void healthChanged();
    void settingsChanged();
    void auditEntriesChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    void setHealth(VaultHealthSummary health);
    void setSettings(VaultSettingsSummary settings);
    void setAuditEntries(QList<VaultAuditEntry> entries);
    void setLoading(bool loading);
    void setLastError(std::optional<UserErrorMessage> error);

    const std::shared_ptr<VaultReadOnlyProviding> m_provider;
    std::optional<VaultHealthSummary> m_health;
    std::optional<VaultSettingsSummary> m_settings;
    QList<VaultAuditEntry> m_auditEntries;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
};
