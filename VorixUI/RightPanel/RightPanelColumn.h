#pragma once

#include "Core/L10n/RelativeTimeFormatter.h"
#include "RightPanelActions.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AuthController;
class ChatController;
class PanelButton;
class QHBoxLayout;
class RightPanelController;
class RightPanelModulesView;
class ShellViewModel;
class VorixIconButton;

// The desktop layout's right column: a header with one tab per right panel module and a close
// button, a divider, and the module view of the selected route. It is where the panel's data and
// actions meet: it reads the right panel controller, the signed-in account and the selected chat
// session, and turns every action of the modules into a controller call. It owns none of the
// objects it is given; the vault and tool-provider controllers may be null.
class RightPanelColumn : public QWidget
{
    Q_OBJECT
public:
    RightPanelColumn(ShellViewModel* model, RightPanelController* controller,
        AuthController* authController, ChatController* chatController, QObject* vaultController,
        QObject* toolProvidersController, std::function<void()> onClose, QWidget* parent = nullptr);

    RightPanelModulesView* modulesView() const { return m_modules; }
    QList<PanelButton*> tabButtons() const { return m_tabs; }
    VorixIconButton* closeButton() const { return m_close; }
    // Tests drive relative times with a fixed clock.
    void setTime(const RelativeTimeFormatter& time);
    // Replaces the actions wired to the controllers (tests record calls with their own).
    void setActions(const RightPanelActions& actions);

    // Rebuilds the header and the module view from the current state now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void rebuildTabs();

    QPointer<ShellViewModel> m_model;
    QPointer<RightPanelController> m_controller;
    QPointer<AuthController> m_auth;
    QPointer<ChatController> m_chat;
    QPointer<QObject> m_vault;
    QPointer<QObject> m_toolProviders;
    std::function<void()> m_onClose;
    RightPanelActions m_actions;
    RelativeTimeFormatter m_time;
    QHBoxLayout* m_tabRow = nullptr;
    QList<PanelButton*> m_tabs;
    VorixIconButton* m_close = nullptr;
    RightPanelModulesView* m_modules = nullptr;
    bool m_refreshPending = false;
};
