#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AuthController;
class QAbstractButton;
class SettingsRow;
class VorixCard;
class VorixLabel;
class VorixPrimaryButton;

// The account and security section: who is signed in, the way into the vault, and sign-out
// (at once, without asking: signing in again loses nothing). Without an authentication
// controller the identity and sign-out give way to a notice.
class SettingsAccountSection : public QWidget
{
    Q_OBJECT
public:
    // `onOpenVault` may be empty: the button then does nothing and stays enabled.
    SettingsAccountSection(
        AuthController* auth, std::function<void()> onOpenVault, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void updateTexts();

    QPointer<AuthController> m_auth;
    std::function<void()> m_onOpenVault;
    SettingsRow* m_emailRow = nullptr;
    VorixLabel* m_email = nullptr;
    VorixCard* m_vaultCard = nullptr;
    SettingsRow* m_vaultRow = nullptr;
    VorixPrimaryButton* m_openVault = nullptr;
    VorixLabel* m_vaultHelper = nullptr;
    QAbstractButton* m_signOut = nullptr;
};
