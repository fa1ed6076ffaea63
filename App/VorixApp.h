#pragma once

#include <QObject>

#include <memory>

class AuthController;
class CommandRunner;
class LocalAgentController;
class MainWindow;
class StartupEnd;
class TokenStore;

// The application object: owns the one window and the objects that live as long as the process
// (the authentication and local agent controllers, created on first use).
class VorixApp : public QObject
{
    Q_OBJECT
public:
    // The session's token in the slot's item of the user's secret store.
    VorixApp();
    // The session's token in `tokenStore` instead (tests, which must never meet the user's own
    // session).
    explicit VorixApp(std::unique_ptr<TokenStore> tokenStore);
    ~VorixApp() override;

    MainWindow* window() const { return m_window.get(); }
    AuthController* auth() const { return m_auth; }
    LocalAgentController* localAgent() const { return m_localAgent; }
    StartupEnd* startupEnd() const { return m_startupEnd; }
    void show();

    // Fusion style with the dark palette of the theme.
    static void applyAppearance();

private:
    std::unique_ptr<MainWindow> m_window;
    AuthController* m_auth = nullptr;
    std::unique_ptr<CommandRunner> m_commandRunner;
    LocalAgentController* m_localAgent = nullptr;
    StartupEnd* m_startupEnd = nullptr;
};
