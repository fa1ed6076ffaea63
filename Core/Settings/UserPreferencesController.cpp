#include "Core/Settings/UserPreferencesController.h"

#include "Core/Settings/SettingsCall.h"
#include "Core/Settings/SettingsProviding.h"

UserPreferencesController::UserPreferencesController(QObject* parent)
    : UserPreferencesController(nullptr, UserPreferences::defaultPreferences(), parent)
{
}

UserPreferencesController::UserPreferencesController(
    std::shared_ptr<UserPreferencesProviding> provider, UserPreferences initial, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_preferences(std::move(initial))
{
}

UserPreferencesController::~UserPreferencesController() = default;

void UserPreferencesController::setPreferences(UserPreferences value)
{
    if (m_preferences == value)
        return;
    m_preferences = std::move(value);
    Q_EMIT preferencesChanged();
}

void UserPreferencesController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void UserPreferencesController::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

// Load: the loading flag is up while the request runs; a failure keeps the record.
QCoro::Task<void> UserPreferencesController::load()
{
    if (!m_provider)
        co_return;
    const auto provider = m_provider;
    setLoading(true);
    auto result
        = co_await SettingsCall::settle(QPointer<QObject>(this), provider->fetchUserPreferences());
    if (result.ownerGone)
        co_return;
    if (result.value) {
        setPreferences(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
    setLoading(false);
}

// Edit: nothing changes locally before the reply, so a failure has nothing to undo.
QCoro::Task<void> UserPreferencesController::applyEdit(QCoro::Task<UserPreferences> call)
{
    auto result = co_await SettingsCall::settle(QPointer<QObject>(this), std::move(call));
    if (result.ownerGone)
        co_return;
    if (result.value) {
        setPreferences(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
}

QCoro::Task<void> UserPreferencesController::applyPatch(UserPreferencesPatch patch)
{
    if (!m_provider) {
        UserPreferences local = m_preferences;
        patch.applyTo(local);
        setPreferences(std::move(local));
        co_return;
    }
    const auto provider = m_provider;
    co_await applyEdit(provider->patchUserPreferences(std::move(patch)));
}

QCoro::Task<void> UserPreferencesController::setDefaultDispatchMode(QString mode)
{
    UserPreferencesPatch patch;
    patch.defaultDispatchMode = std::move(mode);
    return applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setDefaultConversationMode(QString mode)
{
    UserPreferencesPatch patch;
    patch.defaultConversationMode = std::move(mode);
    return applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPreferredProvider(std::optional<QString> providerID)
{
    UserPreferencesPatch patch;
    patch.preferredProvider = std::move(providerID);
    return applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPreferredModel(std::optional<QString> modelID)
{
    UserPreferencesPatch patch;
    patch.preferredModel = std::move(modelID);
    return applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPersonaMode(QString mode)
{
    UserPreferencesPatch patch;
    patch.personaMode = std::move(mode);
    return applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPreferredDevice(std::optional<QString> deviceID)
{
    UserPreferencesPatch patch;
    patch.preferredDeviceID = std::move(deviceID);
    return applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPinnedChatModels(QStringList modelIDs)
{
    UserPreferencesPatch patch;
    patch.pinnedChatModels = std::move(modelIDs);
    return applyPatch(std::move(patch));
}
