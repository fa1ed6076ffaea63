/*
 * Chooses the menu items of a session row and the texts that depend on the row. canShow and
 * desktopItems test the same two facts, the placeholder and the main session, together with the
 * module flag, and have to change together. If they disagree, a row offers an empty menu or hides
 * a filled one.
 */
#include "SidebarSessionMenu.h"

#include "Core/L10n/VorixL10n.h"

#include <QTextBoundaryFinder>

using VorixL10n::Key;

namespace SidebarSessionMenu {

bool canShow(const Visibility& visibility)
{
    if (visibility.entry.isPlaceholder)
        return false;
    return visibility.hasTrivaneModules || !visibility.entry.isMain;
}

QList<Item> desktopItems(const Visibility& visibility)
{
    QList<Item> items;
    if (visibility.entry.isPlaceholder)
        return items;
    if (visibility.hasTrivaneModules) {
        items.append(Item::copySessionID);
        // The divider is added only when the block below follows, so the main session's menu holds
        // the copy item alone.
        if (!visibility.entry.isMain)
            items.append(Item::divider);
    }
    if (!visibility.entry.isMain) {
        items.append({ Item::color, Item::divider, Item::emoji, Item::divider, Item::rename,
            Item::divider, Item::archiveToggle, Item::divider, Item::deleteSession });
    }
    return items;
}

QList<Item> sheetItems(const SidebarSessionFactory::Entry& entry)
{
    if (entry.isPlaceholder)
        return {};
    return { Item::color, Item::divider, Item::emoji, Item::divider, Item::copySessionID,
        Item::divider, Item::rename, Item::divider, Item::archiveToggle, Item::divider,
        Item::deleteSession };
}

QString lastCharacters(const QString& text, int count)
{
    // Stepping by grapheme keeps a combined character whole, where counting UTF-16 units could cut
    // it in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    for (int i = 0; i < count; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        // The finder gives -1 once it is past the beginning. For "ab" and a count of 4, start goes
        // 2, 1, 0 and the loop stops, leaving the whole text; a count of 0 gives an empty one.
        if (previous < 0)
            break;
        start = previous;
    }
    return text.mid(start);
}

QString copySessionIDText(const QString& sessionID)
{
    return VorixL10n::text(Key::navCopySessionId) + QStringLiteral(" (..")
        + lastCharacters(sessionID, 4) + u')';
}

QString archiveText(const SidebarSessionFactory::Entry& entry)
{
    return VorixL10n::text(entry.isArchived ? Key::navRestore : Key::navArchive);
}

QString archiveSymbol(const SidebarSessionFactory::Entry& entry)
{
    return entry.isArchived ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("archivebox");
}

} // namespace SidebarSessionMenu
