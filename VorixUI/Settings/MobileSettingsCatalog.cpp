#include "VorixUI/Settings/MobileSettingsCatalog.h"

using VorixL10n::Key;

namespace MobileSettingsCatalog {

Key titleKey(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::accountSecurity:
        return Key::settingsCategoryAccountSecurity;
    case SettingsCategory::language:
        return Key::settingsCategoryLanguage;
    case SettingsCategory::modelsServices:
        return Key::settingsCategoryModelsServices;
    case SettingsCategory::devices:
        return Key::settingsCategoryDevices;
    case SettingsCategory::heartbeatMonitoring:
        return Key::settingsCategoryHeartbeatMonitoring;
    case SettingsCategory::advanced:
        return Key::settingsCategoryAdvanced;
    case SettingsCategory::about:
        return Key::settingsCategoryAbout;
    case SettingsCategory::storage:
        break;
    }
    return Key::settingsCategoryStorage;
}

QList<Item> items()
{
    // Built on every call: the titles follow the language of the moment.
    const auto item = [](SettingsCategory category, const char* icon, bool trivaneOnly) {
        return Item { category, VorixL10n::text(titleKey(category)), QString::fromLatin1(icon),
            trivaneOnly };
    };
    // Storage is this application's own section (folder sizes, clearing the caches), so it is
    // listed without the edition modules; the advanced section has content only with them.
    return QList<Item> {
        item(SettingsCategory::accountSecurity, "person", false),
        item(SettingsCategory::language, "globe", false),
        item(SettingsCategory::modelsServices, "cube", false),
        item(SettingsCategory::devices, "display", false),
        item(SettingsCategory::heartbeatMonitoring, "heart", false),
        item(SettingsCategory::advanced, "square.grid.2x2", true),
        item(SettingsCategory::about, "info.circle", false),
        item(SettingsCategory::storage, "internaldrive", false),
    };
}

QList<Item> visibleItems(bool hasEditionModules)
{
    QList<Item> result;
    for (const Item& item : items()) {
        if (hasEditionModules || !item.trivaneOnly)
            result.append(item);
    }
    return result;
}

} // namespace MobileSettingsCatalog
