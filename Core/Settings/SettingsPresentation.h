#pragma once

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocale.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

struct AvailableOption;
struct DeviceRecord;
struct SpendingCap;
struct UserPreferences;

// What the settings sections show, derived from the controllers' records: the rules the views
// follow, kept apart from the widgets so they can be checked on their own.
namespace SettingsPresentation {

// The caption under the heartbeat cadence: by the cadence's source, letter case ignored.
std::optional<VorixL10n::Key> cadenceSourceCaption(const std::optional<QString>& source);

// The heartbeat's status as shown: the states the backend and the defaults name in English
// ("Watching", "Not watching", "Paused", "Configured", "Off", letter case ignored) in the current
// language; any other label as the backend wrote it.
QString heartbeatStatusText(const QString& statusLabel);

// The entries the provider and model pickers show as chosen: the stored preference, else the
// first option, else the built-in default.
QString providerSelection(
    const UserPreferences& preferences, const QList<AvailableOption>& options);
QString modelSelection(const UserPreferences& preferences, const QList<AvailableOption>& options);
// Whether a picked entry is sent: always, unless it equals the stored preference.
bool choiceChangesPreference(const std::optional<QString>& stored, const QString& chosen);
// Dispatch is automatic only for exactly "auto".
bool isDispatchAutomatic(const UserPreferences& preferences);

// The monthly budget amounts offered, in dollars; 0 stands for no limit.
inline constexpr double costBudgetPresets[] = { 5, 10, 50, 100, 200 };
inline constexpr double unlimitedBudget = 0;
// "$5" for a whole amount, "$7.5" otherwise (one decimal).
QString costBudgetLabel(double amount);
// Whether the chip for `amount` matches the stored cap.
bool isCostBudgetSelected(double amount, const SpendingCap& cap);

// How one device is shown in the devices section.
struct DevicePresentation
{
    enum class Tint { danger, accent, success, muted };

    bool preferred = false;
    bool online = false;
    // A computer gets the preferred-device switch; anything else the status word.
    bool showsSwitch = false;
    QString symbol;
    Tint symbolTint = Tint::muted;
    QList<VorixL10n::Key> badges;
    QString subtitle;
};
DevicePresentation presentDevice(
    const DeviceRecord& device, const std::optional<QString>& preferredDeviceID);

// "Version" in the about section: the bundle's text, "0.0.0" when it has none.
QString versionText(const QString& shortVersionString);

// The locale the language picker shows as chosen: what is stored under "vorix.ui.locale" when
// anything is (an identifier that is none of the seven chooses nothing), else `resolved`.
std::optional<VorixLocale> selectedLocale(const QVariant& stored, VorixLocale resolved);

} // namespace SettingsPresentation
