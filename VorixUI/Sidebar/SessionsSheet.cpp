/*
 * Shows the chat sessions of one tab at a time and turns clicks, keys and menu choices into
 * requests to the chat controller. Data comes back by one path: the store's signals call
 * refresh(), which reads the store again and updates tabs, rows and the out-of-date notice.
 * Opening a row, ending a create and the Close button meet in closeSheet(), and m_closed keeps the
 * owner's callback to a single run. Renaming, deleting and picking an emoji each open a further
 * window, whose callbacks reach the sheet through a QPointer because they can run after it has
 * gone.
 */
#include "SessionsSheet.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "SessionConfirmationSheet.h"
#include "SessionListView.h"
#include "SidebarRunningPulse.h"
#include "SidebarSessionActions.h"
#include "SidebarSessionListModel.h"
#include "SidebarSessionMenuBuilder.h"
#include "SidebarSessionRowDelegate.h"
#include "VorixSessionEmojiPicker.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/SidebarSessionMenu.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QVBoxLayout>

using SidebarSessionFactory::Entry;
using VorixL10n::Key;

// The order of construction matters. The pulse needs the list and the model, the delegate's
// callback reads the pulse, and setModelAndActions() must follow the delegate. refresh() comes
// after the tab row, model and notice because it writes to all three.
SessionsSheet::SessionsSheet(ShellViewModel* model, ChatController* chatController,
    Vorix::UserDefaults& userDefaults, std::function<void()> onClose, QWidget* parent)
    : VorixSheet(VorixL10n::text(Key::navSessionsAria), parent)
    , m_shellModel(model)
    , m_chat(chatController)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("sessionsSheet"));
    resize(420, 560);
    m_emojiFrequencyStore = new SessionEmojiFrequencyStore(
        userDefaults, SessionEmojiFrequencyStore::defaultStorageKey, 6, this);

    // Keeps the place above the list for the tabs. The selector itself is made by the first
    // refresh(), which has the counts for its labels.
    auto* tabHost = new QWidget(this);
    m_tabRow = new QVBoxLayout(tabHost);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    addRow(tabHost);

    m_model = new SidebarSessionListModel(false, this);
    m_list = new SessionListView(this);
    m_list->setObjectName(QStringLiteral("sessionList"));
    m_list->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, so the delegate must give
    // every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view and its viewport fill their backgrounds separately, so both are turned off to let
    // the sheet show through between the rows.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMinimumHeight(240);
    m_pulse = new SidebarRunningPulse(m_list, m_model);
    m_list->setItemDelegate(new SidebarSessionRowDelegate(
        SidebarSessionRowDelegate::Look::sheet,
        [this](const Entry&) {
            // No row looks selected in the sheet; running dots breathe unless motion is reduced.
            SidebarSessionRowDelegate::RowState state;
            // Read from the pulse at each call instead of being kept, so a repaint gets the
            // opacity of the current step.
            state.pulse = m_pulse->opacity();
            state.reduceMotion = m_pulse->reduceMotion();
            return state;
        },
        m_list));
    m_list->setModelAndActions(
        m_model,
        [this]() -> std::optional<QString> {
            // The controller is held by a QPointer and can go before the sheet does; then no
            // session counts as open.
            return m_chat ? m_chat->sessionListStore()->selectedSessionID() : std::nullopt;
        },
        [this](const Entry& entry) { selectEntry(entry); },
        [this](const Entry& entry) { return rowMenu(entry); });
    // Serves the pointer only. Return takes the open callback given above, and both routes end in
    // selectEntry().
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            selectEntry(m_model->entryAt(index.row()));
    });
    // A scroll area reports this point in viewport coordinates, so it goes to indexAt() unchanged
    // and is mapped to the screen through the viewport, not the list.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_list->indexAt(point);
        if (!index.isValid())
            return;
        if (QMenu* menu = rowMenu(m_model->entryAt(index.row())))
            VorixMenuPopup::popup(menu, m_list->viewport()->mapToGlobal(point), m_list);
    });
    m_outOfDate = new VorixOutOfDateNotice(this);
    bodyLayout()->addWidget(m_outOfDate);
    bodyLayout()->addWidget(m_list, 1);

    auto* close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    close->setObjectName(QStringLiteral("closeSessions"));
    connect(close, &QAbstractButton::clicked, this, &SessionsSheet::closeSheet);
    m_new = addPrimaryButton(VorixL10n::text(Key::navNew));
    m_new->setObjectName(QStringLiteral("newSession"));
    m_new->setLeadingIcon(QStringLiteral("plus"));
    connect(m_new, &QAbstractButton::clicked, this, &SessionsSheet::createSession);
    // A new session is an act of its own: Return opens the current row, or presses the focused
    // button, and never creates a session unasked.
    setReturnPressesPrimary(false);
    // Escape, the window's close button and the Close button all end up here.
    connect(this, &QDialog::finished, this, [this] {
        // closeSheet() sets the flag before it calls close(), so the finished signal that follows
        // does not run the callback again. Escape arrives with the flag still clear.
        if (!m_closed) {
            m_closed = true;
            if (m_onClose)
                m_onClose();
        }
    });

    if (m_chat) {
        SessionListStore* store = m_chat->sessionListStore();
        connect(store, &SessionListStore::sessionsChanged, this, &SessionsSheet::refresh);
        connect(store, &SessionListStore::selectedSidebarTabChanged, this, &SessionsSheet::refresh);
        connect(store, &SessionListStore::isOutOfDateChanged, this, &SessionsSheet::refresh);
        // A change of the open session moves only the mark in the list, so it needs no refresh().
        connect(store, &SessionListStore::selectedSessionIDChanged, m_list,
            &SessionListView::showOpenSession);
    }
    refresh();
    // A new language: the tabs and rows are built again with their new texts.
    keepTexts([this, close] {
        setTitle(VorixL10n::text(Key::navSessionsAria));
        m_list->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
        close->setText(VorixL10n::text(Key::commonClose));
        m_new->setText(VorixL10n::text(Key::navNew));
        if (m_tabs)
            m_tabs->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
        // Emptying the remembered counts forces the relabelling. With counts still at 4, 1 and 0,
        // refresh() would otherwise find them equal and leave the tabs in the old language.
        if (!m_shownCounts.isEmpty()) {
            m_shownCounts.clear();
            refresh();
        }
    });
    // The sheet opens on its rows, at the open session.
    if (m_list->focusPolicy() != Qt::NoFocus)
        m_list->setFocus(Qt::TabFocusReason);
}

// Removes a picker that is still there while the sheet's members exist, since they are destroyed
// only after this body. The QPointer reads null if the picker has already gone.
SessionsSheet::~SessionsSheet()
{
    if (m_picker)
        delete m_picker.data();
}

VorixSessionEmojiPicker* SessionsSheet::emojiPicker() const { return m_picker; }

// Defined here because the conversion to QListView needs the full SessionListView type, which the
// header only declares.
QListView* SessionsSheet::sessionList() const { return m_list; }

// Can be called at any time, as it takes everything from the store and keeps only the counts last
// shown. Without a controller it shows the first tab's kind, `my`, with no sessions.
void SessionsSheet::refresh()
{
    const QList<ChatSessionSummary> sessions
        = m_chat ? m_chat->sessionListStore()->sessions() : QList<ChatSessionSummary> {};
    const SidebarSessionTab selected
        = m_chat ? m_chat->sessionListStore()->selectedSidebarTab() : SidebarSessionTab::my;
    const SidebarSessionFactory::TabCounts counts = SidebarSessionFactory::tabCounts(sessions);
    // Compared as a whole with the last counts. Archiving one session may turn 5, 2, 1 into 4, 2,
    // 2 and relabel the tabs, while a rename leaves the counts equal and updates the rows alone.
    const QList<qint64> shown = { counts.my, counts.agent, counts.archived };
    // New counts (a session made or deleted elsewhere) or another language relabel the tabs in
    // place: a tab that holds the keyboard keeps it.
    if (!m_tabs || shown != m_shownCounts) {
        QList<VorixSegmentedSelector::Option> options;
        QStringList labels;
        for (SidebarSessionTab tab : allSidebarSessionTabs()) {
            options.append(
                { QVariant(int(tab)), SidebarSessionFactory::tabTitle(tab, counts.count(tab)) });
            labels << options.last().label;
        }
        if (m_tabs) {
            m_tabs->setLabels(labels);
        } else {
            m_tabs = new VorixSegmentedSelector(
                options, QVariant(int(selected)), VorixSegmentStyle::capsulePill, this);
            m_tabs->setObjectName(QStringLiteral("sessionTabs"));
            m_tabs->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
            // Only asks for the tab. The rows follow when the store reports
            // selectedSidebarTabChanged and refresh() runs.
            connect(
                m_tabs, &VorixSegmentedSelector::optionSelected, this, [this](const QVariant& v) {
                    if (m_chat)
                        m_chat->selectSidebarTab(SidebarSessionTab(v.toInt()));
                });
            m_tabRow->addWidget(m_tabs);
        }
        m_shownCounts = shown;
    }
    m_tabs->setSelection(QVariant(int(selected)));
    m_model->setEntries(SidebarSessionFactory::entries(sessions, selected));
    m_outOfDate->setNothingLoaded(m_chat && !m_chat->sessionListStore()->hasLoaded());
    m_outOfDate->setVisible(m_chat && m_chat->sessionListStore()->isOutOfDate());
}

void SessionsSheet::closeSheet()
{
    if (m_closed)
        return;
    // Set before the callback, so a call that comes back here from m_onClose returns at once.
    m_closed = true;
    if (m_onClose)
        m_onClose();
    // The sheet is still used after the callback, so m_onClose may forget it but must not delete
    // it directly.
    close();
}

void SessionsSheet::selectEntry(const Entry& entry)
{
    // A placeholder has no session to select, yet choosing it still closes the sheet.
    if (!entry.isPlaceholder)
        SidebarSessionActions::selectSession(m_chat, entry.id);
    closeSheet();
}

void SessionsSheet::createSession()
{
    // One create at a time: the flag stays set until the callback below, so further presses in
    // between do nothing.
    if (m_isCreatingSession || !m_chat)
        return;
    m_isCreatingSession = true;
    m_new->setLoading(true);
    SidebarSessionActions::createSession(
        m_chat, this,
        [this](bool created) {
            m_isCreatingSession = false;
            m_new->setLoading(false);
            // The new session's composer takes the keyboard (it has asked for it already): the
            // sheet gives it back to the control that opened it only when nothing was made.
            if (created)
                setReturnFocusTo(nullptr);
            // Runs after a failed create too. If the user has closed the sheet in the meantime,
            // m_closed makes this do nothing.
            closeSheet();
        },
        QStringLiteral("sessions.create"));
}

// Makes a new menu at each call and returns null when the entry has no items, so callers must
// check the result.
QMenu* SessionsSheet::rowMenu(const Entry& entry)
{
    const QList<SidebarSessionMenu::Item> items = SidebarSessionMenu::sheetItems(entry);
    if (items.isEmpty())
        return nullptr;
    // The three callbacks lead back to the sheet because these choices open a window of their own.
    SidebarSessionMenuBuilder::Handlers handlers = SidebarSessionMenuBuilder::sessionHandlers(
        m_chat, entry, this, [this](const Entry& shown) { browseEmoji(shown); },
        [this](const Entry& shown) { beginRename(shown); },
        [this](const Entry& shown) { requestDeletion(shown); });
    return SidebarSessionMenuBuilder::build(
        items, entry, m_emojiFrequencyStore, std::move(handlers), this);
}

void SessionsSheet::beginRename(const Entry& entry)
{
    m_renamingEntry = entry;
    if (m_renameSheet)
        m_renameSheet->close();
    auto* sheet = new VorixSheet(VorixL10n::text(Key::navRename), this);
    sheet->setObjectName(QStringLiteral("renameSheet"));
    auto* message
        = new VorixLabel(entry.title, VorixFont::system(13), VorixTheme::ColorRole::textMuted);
    message->setWordWrap(true);
    sheet->addRow(message);
    auto* field = new VorixLineField(entry.title, sheet);
    field->setObjectName(QStringLiteral("renameField"));
    // Shows the old title as a hint once the field has been emptied.
    field->setPlaceholderText(entry.title);
    VorixAccessibleText::nameField(field, VorixL10n::text(Key::navRename));
    field->selectAll();
    sheet->addRow(field);
    auto* cancel = sheet->addSecondaryButton(VorixL10n::text(Key::commonClose));
    auto* rename = sheet->addPrimaryButton(VorixL10n::text(Key::navRename));
    rename->setObjectName(QStringLiteral("confirmRename"));
    QPointer<SessionsSheet> self(this);
    // Copied because the button is pressed long after this function returns, when the `entry`
    // reference may no longer be valid.
    const QString sessionID = entry.id;
    connect(rename, &QAbstractButton::clicked, sheet, [self, sheet, field, sessionID] {
        // "  Plan  " is saved as "Plan". A title of spaces alone trims to nothing, so the old one
        // stays and the small sheet still closes.
        const QString title = field->text().trimmed();
        if (self && !title.isEmpty())
            SidebarSessionActions::rename(self->m_chat, sessionID, title);
        sheet->accept();
    });
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    // accept() and reject() both emit finished, so one handler serves both buttons.
    connect(sheet, &QDialog::finished, this, [self] {
        if (self)
            self->m_renamingEntry.reset();
    });
    m_renameSheet = sheet;
    sheet->open();
    // open() does not wait for an answer, so the field can take the keyboard as soon as the sheet
    // is up.
    field->setFocus();
}

void SessionsSheet::requestDeletion(const Entry& entry)
{
    m_pendingDeletionEntry = entry;
    if (m_deleteSheet)
        m_deleteSheet->close();
    QPointer<SessionsSheet> self(this);
    const QString sessionID = entry.id;
    // Nothing is deleted until the first callback runs; the second only drops the pending entry.
    m_deleteSheet = SessionConfirmationSheet::open(
        this, VorixL10n::text(Key::navDelete), entry.title, VorixL10n::text(Key::navDelete),
        VorixL10n::text(Key::commonClose),
        [self, sessionID] {
            if (!self)
                return;
            SidebarSessionActions::deleteSession(self->m_chat, sessionID);
            self->m_pendingDeletionEntry.reset();
        },
        [self] {
            if (self)
                self->m_pendingDeletionEntry.reset();
        });
}

void SessionsSheet::browseEmoji(const Entry& entry)
{
    m_emojiPickerEntry = entry;
    // At most one picker exists, so an earlier one is deleted at once before another is made.
    if (m_picker)
        delete m_picker.data();
    QPointer<SessionsSheet> self(this);
    auto* picker = SidebarSessionMenuBuilder::emojiPopup(
        m_chat, entry, m_emojiFrequencyStore,
        [self] {
            if (!self)
                return;
            self->m_emojiPickerEntry.reset();
            if (self->m_picker) {
                VorixSessionEmojiPicker* open = self->m_picker;
                // Cleared before close(), so if closing leads back into this callback it finds no
                // picker and does not close it twice.
                self->m_picker = nullptr;
                open->close();
            }
        },
        this);
    m_picker = picker;
    // Centres the picker across the sheet, 40 pixels below its top. A sheet 420 wide and a picker
    // 300 wide give an offset of 60; a picker 500 wide gives -40 and stays centred.
    picker->move(mapToGlobal(QPoint((width() - picker->width()) / 2, 40)));
    picker->show();
}
