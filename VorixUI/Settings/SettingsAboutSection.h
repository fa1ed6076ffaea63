#pragma once

#include <QPointer>
#include <QWidget>

class LoginItemController;
class QFrame;
class SettingsRow;
class VorixLabel;
class VorixSwitch;

// The about section: the application's version, and the switch that opens the application at
// login. Without a login item controller, or where opening at login is unsupported, the switch
// row is left out.
class SettingsAboutSection : public QWidget
{
    Q_OBJECT
public:
    SettingsAboutSection(
        LoginItemController* loginItem, const QString& version, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateTexts();

    QPointer<LoginItemController> m_loginItem;
    SettingsRow* m_versionRow = nullptr;
    VorixLabel* m_version = nullptr;
    QFrame* m_divider = nullptr;
    SettingsRow* m_loginRow = nullptr;
    VorixSwitch* m_switch = nullptr;
    VorixLabel* m_loginHelper = nullptr;
    VorixLabel* m_loginNote = nullptr;
};
