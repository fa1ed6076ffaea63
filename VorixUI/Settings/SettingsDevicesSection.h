#pragma once

#include <QPointer>
#include <QWidget>

class DevicesController;
class QVBoxLayout;
class UserPreferencesController;
class VorixLabel;
class VorixStateNotice;

// The devices section: one row per registered device with its symbol, badges, details and
// identifier; computers carry the switch that makes them the preferred device. The list is
// read-only here; the only write is the preferred-device preference.
class SettingsDevicesSection : public QWidget
{
    Q_OBJECT
public:
    SettingsDevicesSection(DevicesController* devices, UserPreferencesController* preferences,
        QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* makeRow(int index);

    QPointer<DevicesController> m_devices;
    QPointer<UserPreferencesController> m_preferences;
    QVBoxLayout* m_rows = nullptr;
    VorixStateNotice* m_empty = nullptr;
    VorixLabel* m_error = nullptr;
};
