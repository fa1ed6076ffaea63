/*
 * Loads health, settings and audit trail for display and announces each change by a signal. A
 * refresh starts the three reads together, then awaits them in a fixed order through take, which
 * gathers the first failure. The setters store before they emit, so a listener already reads the
 * new value.
 */
#include "VaultController.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/VaultManagementError.h"
#include "Core/Vault/VaultReadOnlyProviding.h"
#include "Core/Vault/VaultRefreshRead.h"

#include <QPointer>

using VaultRefreshRead::take;

VaultController::VaultController(std::shared_ptr<VaultReadOnlyProviding> provider, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
{
}

VaultController::~VaultController() = default;

VaultController* VaultController::preview(QObject* parent)
{
    // Fields are assigned directly, without signals, since nobody can be connected yet. Without a
    // parent the caller owns the object.
    auto* controller = new VaultController(nullptr, parent);
    controller->m_health = VaultHealthSummary { QStringLiteral("ok"), 0, std::nullopt, true };
    controller->m_settings = VaultSettingsSummary { QStringLiteral("strict"), true };
    controller->m_auditEntries = { VaultAuditEntry { QStringLiteral("evt1"),
        QStringLiteral("credential.read"), QStringLiteral("cred-x"), std::nullopt, std::nullopt } };
    return controller;
}

QCoro::Task<void> VaultController::refresh()
{
    // This local share keeps the provider alive for the whole refresh, even if the controller is
    // deleted meanwhile.
    const std::shared_ptr<VaultReadOnlyProviding> provider = m_provider;
    if (!provider)
        co_return;
    // Deletion can happen at any co_await, so members are touched only after testing this pointer
    // again.
    QPointer<VaultController> self(this);
    setLoading(true);

    // One token for all three reads, so a failure in one can stop the others.
    const Vorix::CancelToken cancel;
    // All three calls are made before the first co_await, so the reads overlap instead of
    // queueing.
    QCoro::Task<VaultHealthSummary> healthTask = provider->fetchHealth(cancel);
    QCoro::Task<VaultSettingsSummary> settingsTask = provider->fetchSettings(cancel);
    QCoro::Task<QList<VaultAuditEntry>> auditTask = provider->fetchAudit(cancel);

    std::exception_ptr failure;
    const std::optional<VaultHealthSummary> health = co_await take(healthTask, failure, cancel);
    if (self && health)
        setHealth(*health);
    std::optional<VaultSettingsSummary> settings = co_await take(settingsTask, failure, cancel);
    if (self && settings)
        setSettings(*settings);
    std::optional<QList<VaultAuditEntry>> audit = co_await take(auditTask, failure, cancel);
    if (!self)
        co_return;
    if (audit)
        setAuditEntries(*audit);

    // A failure outranks the degraded notice. Reading health without a test relies on take giving
    // a value whenever it leaves `failure` empty. A clean refresh clears the error of an earlier
    // one.
    if (failure)
        setLastError(UserErrorText::explain(failure));
    else if (health->kmsReachable)
        setLastError(std::nullopt);
    else
        setLastError(UserErrorMessage::keyed(VorixL10n::Key::vaultDegraded));
    // Cleared last, so a listener that waits for loading to end finds the final records and error
    // in place.
    setLoading(false);
}

void VaultController::setHealth(VaultHealthSummary health)
{
    m_health = std::move(health);
    Q_EMIT healthChanged();
}

void VaultController::setSettings(VaultSettingsSummary settings)
{
    m_settings = std::move(settings);
    Q_EMIT settingsChanged();
}

void VaultController::setAuditEntries(QList<VaultAuditEntry> entries)
{
    m_auditEntries = std::move(entries);
    Q_EMIT auditEntriesChanged();
}

void VaultController::setLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void VaultController::setLastError(std::optional<UserErrorMessage> error)
{
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}
