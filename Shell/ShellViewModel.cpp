/*
 * Keeps the shell's navigation state in five parts, each replaced whole by its setter, which then
 * signals through announce(). navigate() is built on those setters, so one call can announce
 * several times, and directly connected listeners run between its steps. The settings part carries
 * the remembered route that returnToSessionAnchoredRoute() feeds back into navigate().
 */
#include "ShellViewModel.h"

ShellViewModel::ShellViewModel(AppRoute route, SessionState sessionState,
    RightPanelState rightPanelState, SettingsState settingsState, SidebarState sidebarState,
    QObject* parent)
    : QObject(parent)
    , m_route(std::move(route))
    , m_sessionState(std::move(sessionState))
    , m_rightPanelState(std::move(rightPanelState))
    , m_settingsState(std::move(settingsState))
    , m_sidebarState(sidebarState)
{
}

ShellViewModel* ShellViewModel::createInitial(QObject* parent)
{
    return new ShellViewModel(AppRoute::dashboard(), SessionState {},
        RightPanelState { AppRoute::dashboard(), true },
        SettingsState { SettingsCategory::accountSecurity, AppRoute::dashboard() },
        SidebarState { true }, parent);
}

void ShellViewModel::setRoute(const AppRoute& route)
{
    m_route = route;
    announce(&ShellViewModel::routeChanged);
}

void ShellViewModel::setSessionState(const SessionState& state)
{
    m_sessionState = state;
    announce(&ShellViewModel::sessionStateChanged);
}

void ShellViewModel::setRightPanelState(const RightPanelState& state)
{
    m_rightPanelState = state;
    announce(&ShellViewModel::rightPanelStateChanged);
}

void ShellViewModel::setSettingsState(const SettingsState& state)
{
    m_settingsState = state;
    announce(&ShellViewModel::settingsStateChanged);
}

void ShellViewModel::setSidebarState(const SidebarState& state)
{
    m_sidebarState = state;
    announce(&ShellViewModel::sidebarStateChanged);
}

void ShellViewModel::announce(void (ShellViewModel::*partChanged)())
{
    Q_EMIT(this->*partChanged)();
    Q_EMIT changed();
}

void ShellViewModel::navigate(const AppRoute& target)
{
    const bool detached = target.layoutMode() == ShellLayoutMode::sessionDetached;
    // Has to come before setRoute(), which overwrites m_route. Going from one detached route to
    // another skips this, so the route remembered earlier is kept.
    if (detached && m_route.layoutMode() == ShellLayoutMode::sessionAnchored) {
        SettingsState settings = m_settingsState;
        settings.previousSessionAnchoredRoute = m_route;
        setSettingsState(settings);
    }
    setRoute(target);
    if (!detached) {
        RightPanelState panel = m_rightPanelState;
        panel.selectedRoute = target;
        setRightPanelState(panel);
    }
    if (const auto category = target.settingsCategory()) {
        // Copied afresh from m_settingsState, because the first step may just have stored the
        // remembered route there; a copy taken earlier would undo that.
        SettingsState settings = m_settingsState;
        settings.selectedCategory = *category;
        setSettingsState(settings);
    }
}

void ShellViewModel::returnToSessionAnchoredRoute()
{
    // An anchored target skips the remembering step, so this leaves the remembered route as it
    // was.
    navigate(m_settingsState.previousSessionAnchoredRoute);
}
