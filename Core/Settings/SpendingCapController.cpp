/*
 * Loads and saves the spending cap, publishing it through setCap(), which signals only when the
 * record differs. Both paths to the backend go through settleCall(), which hands over the record
 * from the reply; without a provider, save() edits the local record instead.
 */
#include "Core/Settings/SpendingCapController.h"

#include "Core/Settings/SettingsCall.h"
#include "Core/Settings/SettingsProviding.h"

SpendingCapController::SpendingCapController(QObject* parent)
    : SpendingCapController(nullptr, SpendingCap::sample(), parent)
{
}

SpendingCapController::SpendingCapController(
    std::shared_ptr<SpendingCapProviding> provider, SpendingCap initial, QObject* parent)
    : SettingsRecordController(parent)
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

QCoro::Task<void> SpendingCapController::load()
{
    if (!m_provider)
        co_return;
    const auto provider = m_provider;
    co_await settleCall(CallKind::load, provider->fetchSpendingCap(),
        [this](SpendingCap value) { setCap(std::move(value)); });
}

QCoro::Task<void> SpendingCapController::applyEdit(QCoro::Task<SpendingCap> call)
{
    return settleCall(
        CallKind::edit, std::move(call), [this](SpendingCap value) { setCap(std::move(value)); });
}

QCoro::Task<void> SpendingCapController::save(double monthlyLimitUsd)
{
    if (!m_provider) {
        SpendingCap local = m_cap;
        local.monthlyLimitUsd = monthlyLimitUsd;
        // Set along with the dollar limit because isUnlimited() reads the ZPU one: 25 gives 25000
        // ZPU, and 0 makes the cap unlimited.
        local.monthlyLimitZpu = monthlyLimitUsd * 1000.0;
        setCap(std::move(local));
        co_return;
    }
    // The claim lives in this coroutine until the awaited call ends, so a second save during that
    // time returns without sending.
    const std::shared_ptr<void> claim = claimEdit(Edit::monthlyLimit);
    if (!claim)
        co_return;
    const auto provider = m_provider;
    co_await applyEdit(provider->saveSpendingCap(monthlyLimitUsd, std::nullopt, std::nullopt));
}
