#pragma once

#include "Core/Settings/SettingsRecordController.h"
#include "Core/Settings/SettingsRecords.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class HeartbeatSettingsProviding;

// The user's heartbeat monitoring settings as the page shows them. A GUI-thread object; an edit
// changes nothing until the backend answers, and then takes the whole record of the reply.
class HeartbeatSettingsController : public SettingsRecordController
{
    Q_OBJECT
public:
    // Without a provider (no usable backend) loads do nothing and edits apply locally.
    HeartbeatSettingsController(std::shared_ptr<HeartbeatSettingsProviding> provider,
        HeartbeatSettings initial, QObject* parent = nullptr);
    // No provider, starting from HeartbeatSettings::defaultSettings.
    explicit HeartbeatSettingsController(QObject* parent = nullptr);
    ~HeartbeatSettingsController() override;

    const HeartbeatSettings& settings() const { return m_settings; }
    bool hasProvider() const { return m_provider != nullptr; }

    QCoro::Task<void> load();
    QCoro::Task<void> setEnabled(bool enabled);

Q_SIGNALS:
    void settingsChanged();

private:
    void setSettings(HeartbeatSettings value);
    QCoro::Task<void> applyEdit(QCoro::Task<HeartbeatSettings> call);

    std::shared_ptr<HeartbeatSettingsProviding> m_provider;
    HeartbeatSettings m_settings;
};
