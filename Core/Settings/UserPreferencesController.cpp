/*
 * Keeps one preferences record and replaces it with the records that come back from the provider.
 * A field setter wraps its value in a patch and hands it to applyPatchOf, which claims the field
 * and goes on through applyPatch and applyEdit to settleCall. Replies to loads and edits, and
 * local edits too, all end in setPreferences, the one place that changes the record after
 * construction and emits the signal.
 */
#include "Core/Settings/UserPreferencesController.h"

#include "Core/Settings/SettingsCall.h"
#include "Core/Settings/SettingsProviding.h"

UserPreferencesController::UserPreferencesController(QObject* parent)
    : UserPreferencesController(nullptr, UserPreferences::defaultPreferences(), parent)
{
}

UserPreferencesController::UserPreferencesController(
    std::shared_ptr<UserPreferencesProviding> provider, UserPreferences initial, QObject* parent)
    : SettingsRecordController(parent)
    , m_provider(std::move(provider))
    , m_preferences(std::move(initial))
{
}

UserPreferencesController::~UserPreferencesController() = default;

void UserPreferencesController::setPreferences(UserPreferences value)
{
    // A reply equal to the held record stays silent, so listeners are told only of real changes.
    if (m_preferences == value)
        return;
    m_preferences = std::move(value);
    Q_EMIT preferencesChanged();
}

QCoro::Task<void> UserPreferencesController::load()
{
    if (!m_provider)
        co_return;
    // The copy lives in the coroutine frame, so the provider stays alive until the awaited call is
    // over, even if this object drops its own reference meanwhile.
    const auto provider = m_provider;
    co_await settleCall(CallKind::load, provider->fetchUserPreferences(),
        [this](UserPreferences value) { setPreferences(std::move(value)); });
}

QCoro::Task<void> UserPreferencesController::applyEdit(QCoro::Task<UserPreferences> call)
{
    // Not a coroutine itself: it passes on the task of settleCall, so errors and waiting are
    // handled there for loads and edits alike.
    return settleCall(CallKind::edit, std::move(call),
        [this](UserPreferences value) { setPreferences(std::move(value)); });
}

QCoro::Task<void> UserPreferencesController::applyPatch(UserPreferencesPatch patch)
{
    // The patch is applied to a copy, so setPreferences can still compare the old record with the
    // new one and emit only on a difference.
    if (!m_provider) {
        UserPreferences local = m_preferences;
        patch.applyTo(local);
        setPreferences(std::move(local));
        co_return;
    }
    const auto provider = m_provider;
    co_await applyEdit(provider->patchUserPreferences(std::move(patch)));
}

QCoro::Task<void> UserPreferencesController::applyPatchOf(Edit edit, UserPreferencesPatch patch)
{
    // Claimed before the request starts (a task runs up to its first wait when called).
    const std::shared_ptr<void> claim = m_provider ? claimEdit(edit) : nullptr;
    // An edit of a field that is already being edited is dropped, not queued. Without a provider
    // there is nothing to claim, because the local edit finishes before the call returns.
    if (m_provider && !claim)
        co_return;
    // Awaited here instead of returning the task, because the claim is a local of this coroutine
    // and must last until the patch has settled.
    co_await applyPatch(std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setDefaultDispatchMode(QString mode)
{
    UserPreferencesPatch patch;
    patch.defaultDispatchMode = std::move(mode);
    return applyPatchOf(Edit::dispatchMode, std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setDefaultConversationMode(QString mode)
{
    UserPreferencesPatch patch;
    patch.defaultConversationMode = std::move(mode);
    return applyPatchOf(Edit::conversationMode, std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPreferredProvider(std::optional<QString> providerID)
{
    UserPreferencesPatch patch;
    patch.preferredProvider = std::move(providerID);
    return applyPatchOf(Edit::preferredProvider, std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPreferredModel(std::optional<QString> modelID)
{
    UserPreferencesPatch patch;
    patch.preferredModel = std::move(modelID);
    return applyPatchOf(Edit::preferredModel, std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPersonaMode(QString mode)
{
    UserPreferencesPatch patch;
    patch.personaMode = std::move(mode);
    return applyPatchOf(Edit::personaMode, std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPreferredDevice(std::optional<QString> deviceID)
{
    UserPreferencesPatch patch;
    patch.preferredDeviceID = std::move(deviceID);
    return applyPatchOf(Edit::preferredDevice, std::move(patch));
}

QCoro::Task<void> UserPreferencesController::setPinnedChatModels(QStringList modelIDs)
{
    UserPreferencesPatch patch;
    patch.pinnedChatModels = std::move(modelIDs);
    return applyPatchOf(Edit::pinnedChatModels, std::move(patch));
}
