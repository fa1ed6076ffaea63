#include "Core/Settings/SpendingCapController.h"

#include "Core/Settings/SettingsCall.h"
#include "Core/Settings/SettingsProviding.h"

SpendingCapController::SpendingCapController(QObject* parent)
    : SpendingCapController(nullptr, SpendingCap::sample(), parent)
{
}

SpendingCapController::SpendingCapController(
    std::shared_ptr<SpendingCapProviding> provider, SpendingCap initial, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_cap(std::move(initial))
{
}

SpendingCapController::~SpendingCapController() = default;

void SpendingCapController::setCap(SpendingCap value)
{
    if (m_cap == value)
        return;
    m_cap = std::move(value);
    Q_EMIT capChanged();
}

void SpendingCapController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void SpendingCapController::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

// Load: the loading flag is up while the request runs; a failure keeps the record.
QCoro::Task<void> SpendingCapController::load()
{
    if (!m_provider)
        co_return;
    const auto provider = m_provider;
    setLoading(true);
    auto result
        = co_await SettingsCall::settle(QPointer<QObject>(this), provider->fetchSpendingCap());
    if (result.ownerGone)
        co_return;
    if (result.value) {
        setCap(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
    setLoading(false);
}

// Edit: nothing changes locally before the reply, so a failure has nothing to undo.
QCoro::Task<void> SpendingCapController::applyEdit(QCoro::Task<SpendingCap> call)
{
    auto result = co_await SettingsCall::settle(QPointer<QObject>(this), std::move(call));
    if (result.ownerGone)
        co_return;
    if (result.value) {
        setCap(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
}

QCoro::Task<void> SpendingCapController::save(double monthlyLimitUsd)
{
    if (!m_provider) {
        SpendingCap local = m_cap;
        local.monthlyLimitUsd = monthlyLimitUsd;
        local.monthlyLimitZpu = monthlyLimitUsd * 1000.0;
        setCap(std::move(local));
        co_return;
    }
    const auto provider = m_provider;
    co_await applyEdit(provider->saveSpendingCap(monthlyLimitUsd, std::nullopt, std::nullopt));
}
