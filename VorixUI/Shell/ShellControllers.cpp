/*
 * Gives out the shell's controllers in two groupings, a flat list for the owner and the bundle the
 * settings page reads. Both copy pointers only; nothing is created or freed here.
 */
#include "ShellControllers.h"

#include "Core/Chat/ChatController.h"
#include "Core/LocalAgent/LoginItemController.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/SettingsDiagnosticsController.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/VaultManagementController.h"

QList<QObject*> ShellControllers::owned() const
{
    return { chat, rightPanel, diagnostics, heartbeat, preferences, availableOptions, spendingCap,
        devices, loginItem, vault, toolProviders };
}

SettingsPageControllers ShellControllers::settings() const
{
    // The values fill the target's fields by position, so their order must follow its declaration.
    return { diagnostics, auth, heartbeat, preferences, availableOptions, spendingCap, devices,
        loginItem, {}, {} };
}
