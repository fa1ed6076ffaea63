#pragma once

#include <QPointer>
#include <QWidget>

class AuthController;
class LocalAgentController;
class VorixSheet;

// Wraps the signed-in content and keeps the local agent registered while a signed-in user has it
// on screen: each time it is shown, and on every later sign-in, the agent's status is refreshed
// and the agent is registered when it is not. When the agent still waits for the user's
// approval, it asks once per shown shell.
class LocalAgentBootstrap : public QWidget
{
    Q_OBJECT
public:
    LocalAgentBootstrap(AuthController* auth, LocalAgentController* localAgent, QWidget* content,
        QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The approval sheet while it is open.
    VorixSheet* approvalSheet() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshThenRegister();
    void onAuthenticationChanged();
    void askForApproval();

    QPointer<AuthController> m_auth;
    QPointer<LocalAgentController> m_localAgent;
    QWidget* m_content = nullptr;
    QPointer<VorixSheet> m_approvalSheet;
    bool m_appeared = false;
    bool m_askedForApproval = false;
    bool m_lastAuthenticated = false;
    bool m_lastSeenAuthenticated = false;
};
