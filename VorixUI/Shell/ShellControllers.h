#pragma once

#include "VorixUI/Settings/SettingsPageControllers.h"

#include <QList>

class QObject;

class ChatController;
class RightPanelController;
class ToolProvidersController;
class VaultManagementController;

// The controllers of one signed-in shell, built by the shell factory against the signed-in base
// URL (or in their no-backend forms). The shell host takes them over and keeps them until
// sign-out; the authentication controller belongs to the application.
struct ShellControllers
{
    AuthController* auth = nullptr;
    ChatController* chat = nullptr;
    RightPanelController* rightPanel = nullptr;
    ToolProvidersController* toolProviders = nullptr;
    DevicesController* devices = nullptr;
    VaultManagementController* vault = nullptr;
    SettingsDiagnosticsController* diagnostics = nullptr;
    HeartbeatSettingsController* heartbeat = nullptr;
    UserPreferencesController* preferences = nullptr;
    AvailableOptionsController* availableOptions = nullptr;
    SpendingCapController* spendingCap = nullptr;
    LoginItemController* loginItem = nullptr;

    // Every controller the shell owns (all but `auth`), null ones included, in build order.
    QList<QObject*> owned() const;
    // The ones the settings page shows, with this user's own folders.
    SettingsPageControllers settings() const;
};
