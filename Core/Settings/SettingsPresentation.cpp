/*
 * Turns settings and device records into what the views display: translation keys, picker
 * selections, budget labels and device rows. The functions keep no changing state and can be
 * called in any order; their results depend on the arguments and, where text comes from VorixL10n,
 * on the current language. Values that match nothing known fall through to a neutral result, such
 * as no caption, the original label or a generic display symbol.
 */
#include "Core/Settings/SettingsPresentation.h"

#include "Core/RightPanel/DeviceRecord.h"
#include "Core/Settings/SettingsRecords.h"

#include <cmath>
#include <utility>

using VorixL10n::Key;

namespace SettingsPresentation {

std::optional<Key> cadenceSourceCaption(const std::optional<QString>& source)
{
    if (!source)
        return std::nullopt;
    // The whole lower-cased value is compared, so "Deployment" shares the server caption while
    // "system_default" yields none.
    const QString value = source->toLower();
    if (value == u"user")
        return Key::settingsHeartbeatCadenceSourceUser;
    if (value == u"default")
        return Key::settingsHeartbeatCadenceSourceDefault;
    if (value == u"server" || value == u"deployment")
        return Key::settingsHeartbeatCadenceSourceServer;
    return std::nullopt;
}

QString heartbeatStatusText(const QString& statusLabel)
{
    static const std::pair<const char16_t*, Key> known[] = {
        { u"watching", Key::settingsHeartbeatWatching },
        { u"not watching", Key::settingsHeartbeatWatchInactive },
        { u"paused", Key::settingsHeartbeatStatusPaused },
        { u"configured", Key::commonConfigured },
        { u"off", Key::heartbeatTitleOff },
    };
    // Trimming serves the comparison only: " Paused " is matched as "paused" and translated, while
    // an unknown label is returned with its spaces intact.
    const QString label = statusLabel.trimmed();
    for (const auto& [english, key] : known) {
        if (label.compare(QStringView(english), Qt::CaseInsensitive) == 0)
            return VorixL10n::text(key);
    }
    return statusLabel;
}

namespace {

QString selection(const std::optional<QString>& stored, const QList<AvailableOption>& options,
    const QString& fallback)
{
    // A stored value wins even when it is empty or absent from the options, so the picker can show
    // an entry the list does not hold. With nothing stored, the order of the options decides.
    if (stored)
        return *stored;
    if (!options.isEmpty())
        return options.first().id;
    return fallback;
}

} // namespace

QString providerSelection(const UserPreferences& preferences, const QList<AvailableOption>& options)
{
    return selection(preferences.preferredProvider, options, QStringLiteral("openai"));
}

QString modelSelection(const UserPreferences& preferences, const QList<AvailableOption>& options)
{
    return selection(preferences.preferredModel, options, QStringLiteral("gpt-5.4"));
}

bool choiceChangesPreference(const std::optional<QString>& stored, const QString& chosen)
{
    // With nothing stored, the entry a picker shows only by fallback still counts as a change when
    // it is chosen.
    return !stored || *stored != chosen;
}

bool isDispatchAutomatic(const UserPreferences& preferences)
{
    // An absent mode compares unequal to the text, so it does not count as automatic.
    return preferences.defaultDispatchMode == QStringLiteral("auto");
}

QString costBudgetLabel(double amount)
{
    // The magnitude test keeps the cast to qint64 in range, and NaN or infinity takes the decimal
    // path. 50 gives "$50" and 7.5 gives "$7.5".
    if (std::isfinite(amount) && amount == std::trunc(amount) && std::abs(amount) < 1e15)
        return u'$' + QString::number(qint64(amount));
    return u'$' + QString::number(amount, 'f', 1);
}

bool isCostBudgetSelected(double amount, const SpendingCap& cap)
{
    // Zero is a marker and is not compared with the dollar limit, because isUnlimited() looks at
    // the ZPU limit. For other amounts the tolerance accepts a stored 49.9995 as 50, but not
    // 49.99.
    if (amount == unlimitedBudget)
        return cap.isUnlimited();
    return !cap.isUnlimited() && std::abs(cap.monthlyLimitUsd - amount) < 0.001;
}

namespace {

QString deviceSymbol(const DeviceRecord& device)
{
    // Tested ahead of the platform, so a computer reporting "linux" gets the desktop symbol and
    // only other devices can reach "server.rack".
    if (device.isComputer())
        return QStringLiteral("desktopcomputer");
    if (!device.platform)
        return QStringLiteral("display");
    const QString platform = device.platform->toLower();
    if (platform == u"macos" || platform == u"darwin")
        return QStringLiteral("desktopcomputer");
    if (platform == u"ios" || platform == u"iphone")
        return QStringLiteral("iphone");
    if (platform == u"ipad")
        return QStringLiteral("ipad");
    if (platform == u"linux")
        return QStringLiteral("server.rack");
    if (platform == u"windows")
        return QStringLiteral("pc");
    if (platform == u"web" || platform == u"browser")
        return QStringLiteral("globe");
    return QStringLiteral("display");
}

} // namespace

DevicePresentation presentDevice(
    const DeviceRecord& device, const std::optional<QString>& preferredDeviceID)
{
    DevicePresentation result;
    result.preferred = preferredDeviceID && *preferredDeviceID == device.id;
    result.online = device.isOnline();
    result.showsSwitch = device.isComputer();
    result.symbol = deviceSymbol(device);
    // The first match sets the tint: disabled outranks preferred, preferred outranks online, and a
    // device that is none of these keeps the muted default. Badges are decided independently, so a
    // disabled preferred device is tinted danger yet carries both badges.
    if (!device.enabled)
        result.symbolTint = DevicePresentation::Tint::danger;
    else if (result.preferred)
        result.symbolTint = DevicePresentation::Tint::accent;
    else if (result.online)
        result.symbolTint = DevicePresentation::Tint::success;

    if (result.preferred)
        result.badges.append(Key::settingsActiveComputerBadge);
    if (device.isMobileWithoutTools())
        result.badges.append(Key::settingsMobileNoToolsBadge);
    if (!device.enabled)
        result.badges.append(Key::settingsDeviceDisabledBadge);

    // An absent or empty platform or type is left out, so no blank stands between two separators;
    // the tool count and connection state are appended in every case.
    QStringList parts;
    if (device.platform && !device.platform->isEmpty())
        parts.append(*device.platform);
    if (device.deviceType && !device.deviceType->isEmpty())
        parts.append(*device.deviceType);
    parts.append(VorixL10n::text(
        Key::settingsToolCount, { { u"count", QString::number(device.toolCount) } }));
    parts.append(VorixL10n::text(
        device.wsConnected ? Key::settingsWsConnected : Key::settingsWsDisconnected));
    result.subtitle = parts.join(QStringLiteral(" \u00B7 "));
    return result;
}

QString versionText(const QString& shortVersionString)
{
    return shortVersionString.isEmpty() ? QStringLiteral("0.0.0") : shortVersionString;
}

std::optional<VorixLocale> selectedLocale(const QVariant& stored, VorixLocale resolved)
{
    if (!stored.isValid())
        return resolved;
    return VorixL10n::localeFromRaw(stored.toString());
}

} // namespace SettingsPresentation
