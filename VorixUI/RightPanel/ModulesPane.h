#pragma once

#include "Shell/AppRoute.h"
#include "RightPanelModule.h"

#include <QPointer>
#include <QWidget>

class AuthController;
class ChatController;
class RightPanelController;
class RightPanelModulesView;
class VorixOutOfDateNotice;
class VorixStateNotice;

// The module view of one right panel route, fed from the shell's controllers: the desktop column
// holds one under its tabs, the compact layout one per bottom tab and in the modules sheet. It
// reads the right panel controller's snapshot, loading flag and error, the signed-in account and,
// when it follows the chat, the selected session, and brings the module up to date once per
// event-loop turn however many of them changed. It owns none of the objects it is given; any of
// them may be null.
class ModulesPane : public QWidget
{
    Q_OBJECT
public:
    struct Sources
    {
        RightPanelController* rightPanel = nullptr;
        AuthController* auth = nullptr;
        // Null: the module gets no selected session.
        ChatController* chat = nullptr;
        QObject* vault = nullptr;
        QObject* toolProviders = nullptr;
    };

    ModulesPane(const Sources& sources, RightPanelActions actions, const AppRoute& route,
        QWidget* parent = nullptr);

    const AppRoute& route() const { return m_route; }
    void setRoute(const AppRoute& route);
    RightPanelModulesView* modulesView() const { return m_modules; }
    // What the module is given, from the sources' current state.
    RightPanelModuleInputs inputs() const;
    // Tests drive relative times with a fixed clock and record actions with their own closures.
    void setTime(const RelativeTimeFormatter& time);
    void setActions(const RightPanelActions& actions);

    // Brings the module up to date now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();

    QPointer<RightPanelController> m_rightPanel;
    QPointer<AuthController> m_auth;
    QPointer<ChatController> m_chat;
    QPointer<QObject> m_vault;
    QPointer<QObject> m_toolProviders;
    RightPanelActions m_actions;
    AppRoute m_route;
    RelativeTimeFormatter m_time;
    RightPanelModulesView* m_modules = nullptr;
    VorixOutOfDateNotice* m_outOfDate = nullptr;
    QWidget* m_notLoadedRow = nullptr;
    VorixStateNotice* m_notLoaded = nullptr;
    bool m_refreshPending = false;
};
