#pragma once

#include <QString>

class AuthController;
class AvailableOptionsController;
class DevicesController;
class HeartbeatSettingsController;
class LoginItemController;
class SettingsDiagnosticsController;
class SpendingCapController;
class UserPreferencesController;

// The controllers the settings page shows and edits. The shell owns them; any may be null, and
// the sections that need a missing one say that they are not available.
struct SettingsPageControllers
{
    SettingsDiagnosticsController* diagnostics = nullptr;
    AuthController* auth = nullptr;
    HeartbeatSettingsController* heartbeat = nullptr;
    UserPreferencesController* preferences = nullptr;
    AvailableOptionsController* availableOptions = nullptr;
    SpendingCapController* spendingCap = nullptr;
    DevicesController* devices = nullptr;
    LoginItemController* loginItem = nullptr;
    // The folders the storage section measures and clears; empty means this user's own.
    QString stateFolder;
    QString cacheFolder;
    // The folder the cache folder must lie in to be cleared; empty means the user's cache folder.
    QString userCacheFolder;
};
