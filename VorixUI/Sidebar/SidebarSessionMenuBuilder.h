#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"
#include "Core/Sidebar/SidebarSessionMenu.h"

#include <functional>
#include <optional>

class ChatController;
class QMenu;
class QObject;
class QWidget;
class SessionEmojiFrequencyStore;
class VorixSessionEmojiPicker;

namespace SidebarSessionActions {
enum class Change;
} // namespace SidebarSessionActions

// Builds the context menu of a session row, and its colour and emoji submenus, from the items
// SidebarSessionMenu chose. The menu holds a copy of the entry taken when it was built, so every
// choice acts on the row as it was shown. Each handler runs when its item is chosen.
namespace SidebarSessionMenuBuilder {

struct Handlers
{
    std::function<void()> copySessionID;
    std::function<void(std::optional<SessionColorLabel>)> setColor;
    std::function<void(std::optional<QString>)> setEmoji;
    std::function<void()> browseEmoji;
    std::function<void()> rename;
    std::function<void()> toggleArchive;
    std::function<void()> requestDeletion;
    // Whether a change of the session is on its way (its item is greyed); none: never.
    std::function<bool(SidebarSessionActions::Change)> onItsWay;
};

// The handlers both session lists use: the lasting changes go to the controller (while it
// lives); browsing, renaming and deleting are the list's own, as they differ between the two.
// The list's three get the entry, and run only while `list` lives: the menu may outlast it.
using EntryHandler = std::function<void(const SidebarSessionFactory::Entry&)>;
Handlers sessionHandlers(ChatController* chatController, const SidebarSessionFactory::Entry& entry,
    QObject* list, EntryHandler browseEmoji, EntryHandler rename, EntryHandler requestDeletion);

// A menu (deleted when it closes) for the items, or nullptr when there are none.
QMenu* build(const QList<SidebarSessionMenu::Item>& items,
    const SidebarSessionFactory::Entry& entry, SessionEmojiFrequencyStore* frequencyStore,
    Handlers handlers, QWidget* parent);

// The full emoji picker of the entry's session as a popup that deletes itself when closed, not
// yet placed or shown: a pick goes to the controller (while it lives), and `onDismiss` runs when
// the picker asks to close.
VorixSessionEmojiPicker* emojiPopup(ChatController* chatController,
    const SidebarSessionFactory::Entry& entry, SessionEmojiFrequencyStore* frequencyStore,
    std::function<void()> onDismiss, QWidget* parent);

// The colour submenu: "No color", then the seven labels; the current one is checked.
QMenu* colorMenu(std::optional<SessionColorLabel> current,
    std::function<void(std::optional<SessionColorLabel>)> onSelect, QWidget* parent);
// The emoji submenu: "No emoji", the current and most used emojis, "Browse all emojis…". A
// picked emoji is counted in the store before `onSelect` gets it.
QMenu* emojiMenu(const std::optional<QString>& current, SessionEmojiFrequencyStore* store,
    std::function<void(std::optional<QString>)> onSelect, std::function<void()> onBrowseTap,
    QWidget* parent);

} // namespace SidebarSessionMenuBuilder
