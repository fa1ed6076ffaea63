/*
 * Holds one settings record and replaces it through setSettings(), whether the new value comes
 * from a load, an edit's reply or a local change. load() and applyEdit() both hand their call to
 * settleCall(), which publishes the answer or records the error; only a load moves the loading
 * flag.
 */
#include "Core/Settings/HeartbeatSettingsController.h"

#include "Core/Settings/SettingsCall.h"
#include "Core/Settings/SettingsProviding.h"

HeartbeatSettingsController::HeartbeatSettingsController(QObject* parent)
    : HeartbeatSettingsController(nullptr, HeartbeatSettings::defaultSettings(), parent)
{
}

HeartbeatSettingsController::HeartbeatSettingsController(
    std::shared_ptr<HeartbeatSettingsProviding> provider, HeartbeatSettings initial,
    QObject* parent)
    : SettingsRecordController(parent)
    , m_provider(std::move(provider))
    , m_settings(std::move(initial))
{
}

HeartbeatSettingsController::~HeartbeatSettingsController() = default;

void HeartbeatSettingsController::setSettings(HeartbeatSettings value)
{
    if (m_settings == value)
        return;
    m_settings = std::move(value);
    Q_EMIT settingsChanged();
}

QCoro::Task<void> HeartbeatSettingsController::load()
{
    if (!m_provider)
        co_return;
    const auto provider = m_provider;
    // The lambda may capture this because settleCall() returns before publishing when the
    // controller is gone.
    co_await settleCall(CallKind::load, provider->fetchHeartbeatSettings(),
        [this](HeartbeatSettings value) { setSettings(std::move(value)); });
}

QCoro::Task<void> HeartbeatSettingsController::applyEdit(QCoro::Task<HeartbeatSettings> call)
{
    return settleCall(CallKind::edit, std::move(call),
        [this](HeartbeatSettings value) { setSettings(std::move(value)); });
}

QCoro::Task<void> HeartbeatSettingsController::setEnabled(bool enabled)
{
    if (!m_provider) {
        // Changed on a copy, since setSettings() compares with m_settings and would emit nothing
        // if that were already altered.
        HeartbeatSettings local = m_settings;
        local.enabled = enabled;
        setSettings(std::move(local));
        co_return;
    }
    // Held in the coroutine until the reply has settled; without a claim the edit ends here and
    // sends no request.
    const std::shared_ptr<void> claim = claimEdit(Edit::heartbeatEnabled);
    if (!claim)
        co_return;
    const auto provider = m_provider;
    co_await applyEdit(provider->setHeartbeatEnabled(enabled));
}
