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
    : QObject(parent)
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

void HeartbeatSettingsController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void HeartbeatSettingsController::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

// Load: the loading flag is up while the request runs; a failure keeps the record.
QCoro::Task<void> HeartbeatSettingsController::load()
{
    if (!m_provider)
        co_return;
    const auto provider = m_provider;
    setLoading(true);
    auto result = co_await SettingsCall::settle(
        QPointer<QObject>(this), provider->fetchHeartbeatSettings());
    if (result.ownerGone)
        co_return;
    if (result.value) {
        setSettings(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
    setLoading(false);
}

// Edit: nothing changes locally before the reply, so a failure has nothing to undo.
QCoro::Task<void> HeartbeatSettingsController::applyEdit(QCoro::Task<HeartbeatSettings> call)
{
    auto result = co_await SettingsCall::settle(QPointer<QObject>(this), std::move(call));
    if (result.ownerGone)
        co_return;
    if (result.value) {
        setSettings(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
}

QCoro::Task<void> HeartbeatSettingsController::setEnabled(bool enabled)
{
    if (!m_provider) {
        HeartbeatSettings local = m_settings;
        local.enabled = enabled;
        setSettings(std::move(local));
        co_return;
    }
    const auto provider = m_provider;
    co_await applyEdit(provider->setHeartbeatEnabled(enabled));
}
