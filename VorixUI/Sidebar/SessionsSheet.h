#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <QPointer>

#include <functional>
#include <optional>

class ChatController;
class QLineEdit;
class QListView;
class QMenu;
class QVBoxLayout;
class SessionEmojiFrequencyStore;
class SessionListView;
class ShellViewModel;
class SidebarRunningPulse;
class SidebarSessionListModel;
class VorixOutOfDateNotice;
class VorixPrimaryButton;
class VorixSegmentedSelector;
class VorixSessionEmojiPicker;

namespace Vorix {
class UserDefaults;
}

// The session list of the compact layout, a sheet: the three tabs with their counts, the rows
// of the selected tab (colour bar, emoji, agent mark, title, running dot, relative time) and
// New and Close. A row opens its session and closes the sheet; its context menu changes colour
// or emoji, copies the id, renames (in a small sheet of its own), archives or restores and
// deletes (after a question). A create closes the sheet when it has ended. Its emoji counts
// store lives as long as the sheet and shares the user's one count with every other list (the
// store keeps them in step); the sheet changes sessions only through the controller.
// The shell opens it with open() and forgets it in `onClose`; the sheet then deletes itself.
class SessionsSheet : public VorixSheet
{
    Q_OBJECT
public:
    SessionsSheet(ShellViewModel* model, ChatController* chatController,
        Vorix::UserDefaults& userDefaults, std::function<void()> onClose,
        QWidget* parent = nullptr);
    ~SessionsSheet() override;

    void selectEntry(const SidebarSessionFactory::Entry& entry);
    void createSession();
    void beginRename(const SidebarSessionFactory::Entry& entry);
    void requestDeletion(const SidebarSessionFactory::Entry& entry);
    void browseEmoji(const SidebarSessionFactory::Entry& entry);
    QMenu* rowMenu(const SidebarSessionFactory::Entry& entry);

    bool isCreatingSession() const { return m_isCreatingSession; }
    const std::optional<SidebarSessionFactory::Entry>& renamingEntry() const
    {
        return m_renamingEntry;
    }
    const std::optional<SidebarSessionFactory::Entry>& pendingDeletionEntry() const
    {
        return m_pendingDeletionEntry;
    }
    QListView* sessionList() const;
    SidebarSessionListModel* sessionModel() const { return m_model; }
    SidebarRunningPulse* runningPulse() const { return m_pulse; }
    VorixSheet* renameSheet() const { return m_renameSheet; }
    VorixSheet* deleteSheet() const { return m_deleteSheet; }
    VorixSessionEmojiPicker* emojiPicker() const;
    SessionEmojiFrequencyStore* emojiFrequencyStore() const { return m_emojiFrequencyStore; }

private:
    void refresh();
    void closeSheet();

    QPointer<ShellViewModel> m_shellModel;
    QPointer<ChatController> m_chat;
    std::function<void()> m_onClose;
    bool m_closed = false;
    bool m_isCreatingSession = false;
    std::optional<SidebarSessionFactory::Entry> m_renamingEntry;
    std::optional<SidebarSessionFactory::Entry> m_pendingDeletionEntry;
    std::optional<SidebarSessionFactory::Entry> m_emojiPickerEntry;
    SessionEmojiFrequencyStore* m_emojiFrequencyStore = nullptr;

    QVBoxLayout* m_tabRow = nullptr;
    VorixSegmentedSelector* m_tabs = nullptr;
    QList<qint64> m_shownCounts;
    SessionListView* m_list = nullptr;
    VorixOutOfDateNotice* m_outOfDate = nullptr;
    SidebarSessionListModel* m_model = nullptr;
    SidebarRunningPulse* m_pulse = nullptr;
    VorixPrimaryButton* m_new = nullptr;
    QPointer<VorixSheet> m_renameSheet;
    QPointer<VorixSheet> m_deleteSheet;
    QPointer<VorixSessionEmojiPicker> m_picker;
};
