#pragma once

#include "Core/Settings/SettingsRecordController.h"
#include "Core/Settings/SettingsRecords.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class UserPreferencesProviding;

// The user's model and dispatch preferences. A GUI-thread object; each update sends a patch
// naming one field and takes the whole record of the reply.
class UserPreferencesController : public SettingsRecordController
{
    Q_OBJECT
public:
    // Without a provider (no usable backend) loads do nothing and edits apply locally.
    UserPreferencesController(std::shared_ptr<UserPreferencesProviding> provider,
        UserPreferences initial, QObject* parent = nullptr);
    // No provider, starting from UserPreferences::defaultPreferences.
    explicit UserPreferencesController(QObject* parent = nullptr);
    ~UserPreferencesController() override;

    const UserPreferences& preferences() const { return m_preferences; }
    bool hasProvider() const { return m_provider != nullptr; }

    QCoro::Task<void> load();
    QCoro::Task<void> applyPatch(UserPreferencesPatch patch);

    QCoro::Task<void> setDefaultDispatchMode(QString mode);
    QCoro::Task<void> setDefaultConversationMode(QString mode);
    // Leaves the preferred model as it is.
    QCoro::Task<void> setPreferredProvider(std::optional<QString> providerID);
    QCoro::Task<void> setPreferredModel(std::optional<QString> modelID);
    QCoro::Task<void> setPersonaMode(QString mode);
    QCoro::Task<void> setPreferredDevice(std::optional<QString> deviceID);
    QCoro::Task<void> setPinnedChatModels(QStringList modelIDs);

Q_SIGNALS:
    void preferencesChanged();

private:
    void setPreferences(UserPreferences value);
    QCoro::Task<void> applyEdit(QCoro::Task<UserPreferences> call);
    // applyPatch for the one field `edit` names: nothing while an edit of it is on its way.
    QCoro::Task<void> applyPatchOf(Edit edit, UserPreferencesPatch patch);

    std::shared_ptr<UserPreferencesProviding> m_provider;
    UserPreferences m_preferences;
};
