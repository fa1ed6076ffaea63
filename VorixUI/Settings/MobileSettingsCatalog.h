#pragma once

#include "Core/L10n/VorixL10n.h"
#include "Shell/AppRoute.h"

#include <QList>
#include <QString>

// The settings categories as the category lists show them: title, symbol, and whether only the
// edition modules fill the category. Shared by the compact settings tab and the detached
// settings view.
namespace MobileSettingsCatalog {

struct Item
{
    SettingsCategory category;
    QString title;
    QString icon;
    bool trivaneOnly = false;

    bool operator==(const Item&) const = default;
};

// The title key of a category ("settings.category.<name>").
VorixL10n::Key titleKey(SettingsCategory category);

// All categories in catalogue order, with their titles in the current language.
QList<Item> items();

// The categories a list offers: all of them with the edition modules, else those that do not
// need them.
QList<Item> visibleItems(bool hasEditionModules);

} // namespace MobileSettingsCatalog
