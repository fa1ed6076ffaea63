#pragma once

#include "AppRoute.h"

#include <QMap>
#include <QString>

#include <optional>

// The state records the shell's navigation model holds.

struct SessionState
{
    std::optional<QString> selectedSessionID;
    QMap<QString, QString> draftTextBySessionID;

    bool operator==(const SessionState&) const = default;
};

struct RightPanelState
{
    AppRoute selectedRoute;
    bool isVisible = true;

    bool operator==(const RightPanelState&) const = default;
};

struct SettingsState
{
    SettingsCategory selectedCategory = SettingsCategory::accountSecurity;
    // Where closing settings returns to; never a detached route.
    AppRoute previousSessionAnchoredRoute;

    bool operator==(const SettingsState&) const = default;
};

struct SidebarState
{
    bool isVisible = true;

    bool operator==(const SidebarState&) const = default;
};
