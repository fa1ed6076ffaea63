#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"

#include <QList>
#include <QString>

// Which items a session row's context menu holds, in order, for the desktop sidebar and the
// sessions sheet, and the texts the items share. The views turn the items into menu actions.
namespace SidebarSessionMenu {

enum class Item { copySessionID, divider, color, emoji, rename, archiveToggle, deleteSession };

// The desktop row's input: the entry and whether the edition's extra modules are on.
struct Visibility
{
    SidebarSessionFactory::Entry entry;
    bool hasTrivaneModules = false;
};

// A row offers a menu exactly when it would have an item: never the placeholder; with the extra
// modules every other row; otherwise every row but the main session.
bool canShow(const Visibility& visibility);
QList<Item> desktopItems(const Visibility& visibility);
// The sheet offers the same eleven items on every row but the placeholder.
QList<Item> sheetItems(const SidebarSessionFactory::Entry& entry);

// "Copy Session ID (..9f3a)": the last four user-perceived characters of the id, or all of a
// shorter one.
QString copySessionIDText(const QString& sessionID);
// The last `count` user-perceived characters (grapheme clusters) of a text.
QString lastCharacters(const QString& text, int count);

// The archive item's text and symbol follow the entry: Restore for an archived one.
QString archiveText(const SidebarSessionFactory::Entry& entry);
QString archiveSymbol(const SidebarSessionFactory::Entry& entry);

} // namespace SidebarSessionMenu
