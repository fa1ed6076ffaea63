/*
 * Builds the context menu of a session row, its colour and emoji submenus and the emoji popup.
 * sessionHandlers ties an entry to its controller and list as a set of callbacks, and build turns
 * a list of items into a menu that calls them. Whether a change is on its way is asked while the
 * menu is built, so an open menu keeps the state it started with. The callbacks hold copies and
 * QPointers, since controller or list may go while a menu is open; menu and popup delete
 * themselves on closing.
 */
#include "SidebarSessionMenuBuilder.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include "SidebarSessionActions.h"
#include "SidebarSessionDecorations.h"
#include "VorixSessionEmojiPicker.h"

#include "Core/Chat/ChatController.h"

#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/SidebarEmojiChoices.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QActionGroup>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPointer>

using Item = SidebarSessionMenu::Item;
using Role = VorixTheme::ColorRole;
using VorixL10n::Key;

namespace SidebarSessionMenuBuilder {

namespace {

// The colour is fixed in the pixmap, so an icon keeps the colour it was built with.
QIcon symbol(const QString& name, const QColor& color)
{
    return QIcon(VorixSymbols::pixmap(name, 16, color));
}

QIcon muted(const QString& name) { return symbol(name, VorixTheme::color(Role::textMuted)); }

// The emojis of the emoji submenu are drawn this large.
constexpr qreal menuEmojiPointSize = 18;

} // namespace

QMenu* colorMenu(std::optional<SessionColorLabel> current,
    std::function<void(std::optional<SessionColorLabel>)> onSelect, QWidget* parent)
{
    auto* menu
        = new QMenu(VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::navColor)), parent);
    menu->setObjectName(QStringLiteral("colorMenu"));
    // An action group is exclusive by default: one entry is checked at a time. Choosing the
    // checked entry again leaves it checked but still triggers it, so onSelect can receive the
    // current label.
    auto* group = new QActionGroup(menu);
    // This helper may capture by reference because it is used only until colorMenu returns. The
    // slot it connects outlives that and therefore copies onSelect and label.
    auto add = [&](const QString& text, const QIcon& icon, std::optional<SessionColorLabel> label) {
        QAction* action = menu->addAction(icon, VorixAccessibleText::mnemonicSafe(text));
        action->setCheckable(true);
        // Both sides are optionals, so a session without a label checks the "none" entry, which
        // carries nullopt.
        action->setChecked(current == label);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [onSelect, label] {
            if (onSelect)
                onSelect(label);
        });
    };
    add(VorixL10n::text(Key::navColorNone), muted(QStringLiteral("circle.slash")), std::nullopt);
    for (SessionColorLabel label : allSessionColorLabels()) {
        add(SidebarSessionDecorations::labelName(label),
            symbol(QStringLiteral("circle.fill"), SidebarSessionDecorations::labelColor(label)),
            label);
    }
    return menu;
}

// Offers "none", then the emojis chosen from the current one and the store's frequent ones, then
// an entry to browse for others. A press goes to SidebarEmojiChoices::handlePick together with
// both callbacks. The menu belongs to `parent`.
QMenu* emojiMenu(const std::optional<QString>& current, SessionEmojiFrequencyStore* store,
    std::function<void(std::optional<QString>)> onSelect, std::function<void()> onBrowseTap,
    QWidget* parent)
{
    using SidebarEmojiChoices::PickedEmojiOption;
    auto* menu
        = new QMenu(VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::navEmoji)), parent);
    menu->setObjectName(QStringLiteral("emojiMenu"));
    const QStringList frequent = store ? store->topEmojis() : QStringList();
    // Without a store there are no frequent emojis to offer, and the limit falls back to 6.
    const qint64 limit = store ? store->limit() : 6;
    const QStringList offered = SidebarEmojiChoices::menuEmojis(current, frequent, limit);
    const std::optional<PickedEmojiOption> selected = SidebarEmojiChoices::selection(current);
    QPointer<SessionEmojiFrequencyStore> guard(store);
    auto* group = new QActionGroup(menu);
    auto add = [&](const QString& text, const QIcon& icon,
                   std::optional<PickedEmojiOption> option) {
        QAction* action = menu->addAction(icon, VorixAccessibleText::mnemonicSafe(text));
        // "None" (no option) and the emojis are states that can be checked. Browsing is a command:
        // it stays out of the group, so choosing it does not move the check mark.
        if (!option || option->kind == PickedEmojiOption::Kind::emoji) {
            action->setCheckable(true);
            action->setChecked(selected == option);
            group->addAction(action);
        }
        QObject::connect(action, &QAction::triggered, menu, [guard, option, onSelect, onBrowseTap] {
            // handlePick takes the store by reference, so a press must stop here once the store is
            // gone.
            if (!guard) {
                return;
            }
            SidebarEmojiChoices::handlePick(option, *guard, onSelect, onBrowseTap);
        });
        return action;
    };
    add(VorixL10n::text(Key::navEmojiNone), muted(QStringLiteral("circle.slash")), std::nullopt);
    // Each emoji once, as its own text at the size of an icon: a menu item shows its icon and
    // its text side by side, and the text is also what a screen reader reads.
    QFont emojiFont = menu->font();
    // Set on each emoji's action and not on the menu, so "none" and the browse entry keep the
    // menu's font.
    emojiFont.setPointSizeF(menuEmojiPointSize);
    for (const QString& emoji : offered) {
        QAction* action = add(emoji, QIcon(), PickedEmojiOption::pick(emoji));
        action->setFont(emojiFont);
    }
    add(VorixL10n::text(Key::navEmojiBrowse), muted(QStringLiteral("ellipsis.circle")),
        PickedEmojiOption::browse());
    return menu;
}

// The callbacks fall into two kinds. Colour, emoji and archive changes need just the controller
// and still go out after the list has closed; browsing, renaming and asking for a deletion run the
// list's own code and do nothing once the list is gone.
Handlers sessionHandlers(ChatController* chatController, const SidebarSessionFactory::Entry& entry,
    QObject* list, EntryHandler browseEmoji, EntryHandler rename, EntryHandler requestDeletion)
{
    QPointer<QObject> owner(list);
    // Wraps a handler so that it receives the entry as it was when the handlers were made, even if
    // the row has changed or gone since. An empty handler gives a callback that does nothing.
    auto whileListLives = [owner, entry](EntryHandler run) -> std::function<void()> {
        return [owner, entry, run = std::move(run)] {
            if (owner && run)
                run(entry);
        };
    };
    QPointer<ChatController> chat(chatController);
    const QString id = entry.id;
    // Fixed now, from the same entry that words the menu item, so a press does what the item says
    // even if the session's state changes while the menu is open.
    const bool isArchived = entry.isArchived;
    Handlers handlers;
    handlers.copySessionID = [id] { SidebarSessionActions::copySessionID(id); };
    // Once the controller is gone the QPointer gives null, and the action then returns without
    // starting anything.
    handlers.setColor = [chat, id](std::optional<SessionColorLabel> label) {
        SidebarSessionActions::setColorLabel(chat, id, label);
    };
    handlers.setEmoji = [chat, id](std::optional<QString> emoji) {
        SidebarSessionActions::setEmoji(chat, id, emoji);
    };
    handlers.toggleArchive
        = [chat, id, isArchived] { SidebarSessionActions::toggleArchive(chat, id, isArchived); };
    handlers.browseEmoji = whileListLives(std::move(browseEmoji));
    handlers.rename = whileListLives(std::move(rename));
    handlers.requestDeletion = whileListLives(std::move(requestDeletion));
    handlers.onItsWay = [chat, id](SidebarSessionActions::Change change) {
        return SidebarSessionActions::isOnItsWay(chat, change, id);
    };
    return handlers;
}

// Returns the picker without showing it; placing and showing it is the caller's part. It deletes
// itself when closed, so a pointer kept to it must be a guarded one.
VorixSessionEmojiPicker* emojiPopup(ChatController* chatController,
    const SidebarSessionFactory::Entry& entry, SessionEmojiFrequencyStore* frequencyStore,
    std::function<void()> onDismiss, QWidget* parent)
{
    QPointer<ChatController> chat(chatController);
    const QString id = entry.id;
    auto* picker = new VorixSessionEmojiPicker(
        entry.emoji, frequencyStore,
        [chat, id](
            std::optional<QString> emoji) { SidebarSessionActions::setEmoji(chat, id, emoji); },
        std::move(onDismiss), parent);
    // The popup flag makes it a window of its own in spite of its parent, and a click outside
    // closes it.
    picker->setWindowFlags(Qt::Popup);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // The picker gets the same test that greys the menu's emoji item, so both go by one record.
    picker->followBusy(chatController, [chat, id] {
        return SidebarSessionActions::isOnItsWay(chat, SidebarSessionActions::Change::emoji, id);
    });
    return picker;
}

// Returns null for an empty item list, so the caller has to test the result before showing it.
// Items appear in the order given.
QMenu* build(const QList<Item>& items, const SidebarSessionFactory::Entry& entry,
    SessionEmojiFrequencyStore* frequencyStore, Handlers handlers, QWidget* parent)
{
    if (items.isEmpty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sessionMenu"));
    // The submenus are created as children of this menu and are deleted with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    using SidebarSessionActions::Change;
    // An item whose change is on its way takes no press until it ended.
    const auto onItsWay
        = [&handlers](Change change) { return handlers.onItsWay && handlers.onItsWay(change); };
    // Each connection keeps its own copy of the callback, as `handlers` ends with this function
    // while the menu lives on. The object name identifies the action independently of its
    // translated text.
    auto addAction = [menu](const QIcon& icon, const QString& text, std::function<void()> run,
                         const QString& name) {
        QAction* action = menu->addAction(icon, VorixAccessibleText::mnemonicSafe(text));
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
        return action;
    };
    for (Item item : items) {
        switch (item) {
        case Item::divider:
            menu->addSeparator();
            break;
        case Item::copySessionID:
            addAction(muted(QStringLiteral("doc.on.doc")),
                SidebarSessionMenu::copySessionIDText(entry.id), handlers.copySessionID,
                QStringLiteral("copySessionID"));
            break;
        case Item::color:
            // addMenu returns the action that stands for the submenu; disabling that action keeps
            // the whole submenu from opening.
            if (QAction* color
                = menu->addMenu(colorMenu(entry.colorLabel, handlers.setColor, menu))) {
                color->setObjectName(QStringLiteral("color"));
                color->setEnabled(!onItsWay(Change::color));
            }
            break;
        case Item::emoji:
            if (QAction* emoji = menu->addMenu(emojiMenu(
                    entry.emoji, frequencyStore, handlers.setEmoji, handlers.browseEmoji, menu))) {
                emoji->setObjectName(QStringLiteral("emoji"));
                emoji->setEnabled(!onItsWay(Change::emoji));
            }
            break;
        case Item::rename:
            // The item's state is set once, here: a rename that ends while the menu is open does
            // not enable it again.
            addAction(muted(QStringLiteral("pencil")), VorixL10n::text(Key::navRename),
                handlers.rename, QStringLiteral("rename"))
                ->setEnabled(!onItsWay(Change::rename));
            break;
        case Item::archiveToggle:
            addAction(muted(SidebarSessionMenu::archiveSymbol(entry)),
                SidebarSessionMenu::archiveText(entry), handlers.toggleArchive,
                QStringLiteral("archiveToggle"))
                ->setEnabled(!onItsWay(Change::archive));
            break;
        case Item::deleteSession:
            // The press calls requestDeletion and deletes nothing itself, which leaves room for
            // the list to ask first.
            addAction(symbol(QStringLiteral("trash"), VorixTheme::color(Role::danger)),
                VorixL10n::text(Key::navDelete), handlers.requestDeletion, QStringLiteral("delete"))
                ->setEnabled(!onItsWay(Change::deletion));
            break;
        }
    }
    return menu;
}

} // namespace SidebarSessionMenuBuilder
