#pragma once

#include "Core/Sidebar/SidebarRenameState.h"
#include "Core/Sidebar/SidebarSessionFactory.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class AuthController;
class ChatController;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QTimer;
class QVariantAnimation;
class SessionEmojiFrequencyStore;
class SessionListView;
class ShellViewModel;
class SidebarRunningPulse;
class SidebarSessionListModel;
class TranscriptStore;
class VorixIconButton;
class VorixLabel;
class VorixOutOfDateNotice;
class VorixSessionEmojiPicker;
class VorixSheet;

// The session column of the desktop layout: brand header with the collapse button, the session
// count with the new-session button, the three tabs with their counts, the sessions of the
// selected tab, the backend status row and the account footer with its settings button. Rows
// open their session, rename in place, and carry a context menu for colour, emoji, rename,
// archive or restore and delete (which asks first); the emoji picker opens beside its row. The
// rows work from the keyboard as well (SessionListView), and opening a session or creating one
// moves the keyboard focus into the composer.
//
// It keeps no session data: it reads the chat controller's session list store, the active
// transcript's loading flag and the sign-in state, and changes things only through controller
// and shell-model calls and the collapse closure. Its own view state (hover, rename, pending
// deletion, open picker, running create) starts afresh with every new sidebar: the shell builds
// a new one each time the column is shown. GUI thread only; the shell owns the four objects it
// is given and keeps them alive longer than the sidebar.
class DesktopSidebar : public QWidget
{
    Q_OBJECT
public:
    DesktopSidebar(ShellViewModel* model, ChatController* chatController,
        AuthController* authController, SessionEmojiFrequencyStore* emojiFrequencyStore,
        std::function<void()> onToggleSidebar, QWidget* parent = nullptr);
    ~DesktopSidebar() override;

    // The edition's extra modules widen the row menu (copy session id, a menu on the main
    // session). Off unless the shell has them.
    void setHasTrivaneModules(bool has);
    // Motion follows the desktop's setting; this overrides it. Reduced, the running dot stands
    // still.
    void setReduceMotion(bool reduce);
    SidebarRunningPulse* runningPulse() const { return m_pulse; }

    // The rows' actions, as clicks and the row menu call them.
    void createSession();
    void handleRowTap(const SidebarSessionFactory::Entry& entry);
    void beginRename(const SidebarSessionFactory::Entry& entry);
    void cancelRename();
    void requestDeletion(const SidebarSessionFactory::Entry& entry);
    void confirmDeletion();
    void cancelDeletion();
    void openEmojiPicker(const SidebarSessionFactory::Entry& entry);
    void dismissEmojiPicker();
    void openSettings();
    // The context menu of a row (nullptr when it offers none), built as a right-click does.
    QMenu* sessionMenu(const SidebarSessionFactory::Entry& entry);

    // View state, for the shell's tests and screenshots.
    bool isCreatingSession() const { return m_isCreatingSession; }
    const std::optional<QString>& hoveredSessionID() const { return m_hoveredSessionID; }
    const std::optional<QString>& pendingDeletionSessionID() const
    {
        return m_pendingDeletionSessionID;
    }
    const SidebarRenameState& renameState() const { return m_rename; }
    const std::optional<SidebarSessionFactory::Entry>& emojiPickerSession() const
    {
        return m_emojiPickerSession;
    }
    QRect emojiPickerAnchorRect() const { return m_emojiPickerAnchorRect; }
    QListView* sessionList() const;
    SidebarSessionListModel* sessionModel() const { return m_model; }
    QLineEdit* renameField() const;
    VorixSessionEmojiPicker* emojiPicker() const;
    VorixSheet* deleteConfirmation() const;
    // A row's frame in the sidebar's coordinates, when it is laid out.
    std::optional<QRect> rowFrame(const QString& sessionID) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Every fixed text, and the rows and tabs that carry counts, in the current language.
    void updateTexts();
    // Tighter margins and a smaller mark below 240 pixels, where the window-proportional width
    // of a laptop screen puts the sidebar.
    void applyWidthClass();
    QWidget* buildHeader();
    QWidget* buildNewSessionRow();
    QWidget* buildTabBar();
    QWidget* buildStatusRow();
    QWidget* buildFooter();
    void refreshSessions();
    void refreshAccount();
    void followActiveTranscript();
    void placeRenameField();
    void commitRename(bool fromFocusLoss);
    void hideRenameField();
    void setHovered(const std::optional<QString>& sessionID);

    QPointer<ShellViewModel> m_shellModel;
    QPointer<ChatController> m_chat;
    QPointer<AuthController> m_auth;
    QPointer<SessionEmojiFrequencyStore> m_emojiFrequencyStore;
    std::function<void()> m_onToggleSidebar;
    bool m_hasTrivaneModules = false;

    // View state.
    bool m_isCreatingSession = false;
    std::optional<QString> m_hoveredSessionID;
    std::optional<QString> m_pendingDeletionSessionID;
    SidebarRenameState m_rename;
    std::optional<SidebarSessionFactory::Entry> m_emojiPickerSession;
    QRect m_emojiPickerAnchorRect;

    // Children.
    QWidget* m_brandMark = nullptr;
    QBoxLayout* m_headerRow = nullptr;
    QBoxLayout* m_newSessionRow = nullptr;
    QBoxLayout* m_tabRow = nullptr;
    QBoxLayout* m_footerOuterRow = nullptr;
    QBoxLayout* m_footerRow = nullptr;
    std::optional<bool> m_isNarrow;
    VorixLabel* m_sessionsCount = nullptr;
    VorixIconButton* m_newSession = nullptr;
    QWidget* m_creatingIndicator = nullptr;
    QList<QWidget*> m_tabs;
    QWidget* m_listHost = nullptr;
    SessionListView* m_list = nullptr;
    SidebarSessionListModel* m_model = nullptr;
    QWidget* m_loadingRow = nullptr;
    VorixLabel* m_emptyText = nullptr;
    VorixOutOfDateNotice* m_outOfDate = nullptr;
    VorixLabel* m_loadingText = nullptr;
    VorixLabel* m_host = nullptr;
    QWidget* m_statusDot = nullptr;
    VorixLabel* m_statusText = nullptr;
    QWidget* m_badge = nullptr;
    VorixLabel* m_accountName = nullptr;
    QPointer<QLineEdit> m_renameField;
    QPointer<VorixSessionEmojiPicker> m_picker;
    QPointer<VorixSheet> m_deleteSheet;
    QPointer<TranscriptStore> m_activeTranscript;
    QTimer* m_clock = nullptr;
    SidebarRunningPulse* m_pulse = nullptr;
};
