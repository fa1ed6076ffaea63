#pragma once

#include <QPointer>
#include <QWidget>

class HeartbeatSettingsController;
class SettingsRow;
class VorixLabel;
class VorixSecondaryButton;
class VorixSwitch;
class VorixSymbolView;

// The heartbeat monitoring section: status with a refresh, the switch that turns monitoring on or
// off (or why it cannot be switched), the cadence and where it comes from, and the last error.
// The switch always shows the controller's value: a refused change shows the old position again.
class SettingsHeartbeatSection : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsHeartbeatSection(
        HeartbeatSettingsController* controller, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateTexts();

    QPointer<HeartbeatSettingsController> m_controller;
    SettingsRow* m_statusRow = nullptr;
    VorixSymbolView* m_statusSymbol = nullptr;
    VorixLabel* m_statusText = nullptr;
    VorixSecondaryButton* m_refresh = nullptr;
    SettingsRow* m_enabledRow = nullptr;
    VorixSwitch* m_switch = nullptr;
    VorixLabel* m_enabledText = nullptr;
    SettingsRow* m_cadenceRow = nullptr;
    VorixLabel* m_cadence = nullptr;
    VorixLabel* m_cadenceSource = nullptr;
    VorixLabel* m_error = nullptr;
};
