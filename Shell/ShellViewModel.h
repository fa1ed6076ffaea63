#pragma once

#include "ShellState.h"

#include <QObject>

// The shell's one navigation object: the current route, and the session, right-panel, settings
// and sidebar state. Owned by the shell host for the life of the shell (it goes at sign-out);
// every shell view reads it and navigates through navigate() and returnToSessionAnchoredRoute().
// Every assignment announces a change, also when the value is the same: views simply redraw.
// GUI thread only.
class ShellViewModel : public QObject
{
    Q_OBJECT
public:
    ShellViewModel(AppRoute route, SessionState sessionState, RightPanelState rightPanelState,
        SettingsState settingsState, SidebarState sidebarState, QObject* parent = nullptr);

    // The state a new shell starts from: the dashboard, both side columns shown, settings on the
    // account category.
    static ShellViewModel* createInitial(QObject* parent = nullptr);

    const AppRoute& route() const { return m_route; }
    const SessionState& sessionState() const { return m_sessionState; }
    const RightPanelState& rightPanelState() const { return m_rightPanelState; }
    const SettingsState& settingsState() const { return m_settingsState; }
    const SidebarState& sidebarState() const { return m_sidebarState; }

    void setRoute(const AppRoute& route);
    void setSessionState(const SessionState& state);
    void setRightPanelState(const RightPanelState& state);
    void setSettingsState(const SettingsState& state);
    void setSidebarState(const SidebarState& state);

    // Goes to a route. Entering a detached route from an anchored one remembers the anchored
    // route; an anchored target also becomes the right panel's selection (its visibility is
    // left alone); a settings target selects its category.
    void navigate(const AppRoute& target);
    // Closes settings: goes back to the remembered anchored route.
    void returnToSessionAnchoredRoute();

Q_SIGNALS:
    void routeChanged();
    void sessionStateChanged();
    void rightPanelStateChanged();
    void settingsStateChanged();
    void sidebarStateChanged();
    // After any of the five above.
    void changed();

private:
    // Emits the changed part's signal, then changed().
    void announce(void (ShellViewModel::*partChanged)());

    AppRoute m_route;
    SessionState m_sessionState;
    RightPanelState m_rightPanelState;
    SettingsState m_settingsState;
    SidebarState m_sidebarState;
};
