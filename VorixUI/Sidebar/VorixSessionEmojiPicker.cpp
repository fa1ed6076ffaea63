/*
 * Lets the user choose, search for or remove a session's emoji in a small popup of fixed size.
 * Each change of the search text goes through setSearchQuery() to rebuildSections(), which refills
 * the grid and shows or hides the tabs. A choice is handed to the select handler and then ends in
 * dismiss(), the one way out, which reports closing a single time however it came about. While a
 * followed object says it is busy, choices are blocked but searching and closing still work.
 */
#include "VorixSessionEmojiPicker.h"

#include "SessionEmojiGrid.h"

#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/VorixEmojiCatalog.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using Role = VorixTheme::ColorRole;
using VorixL10n::Key;

namespace {

// A plain QWidget paints no background by itself, so the palette colour shows only with
// autoFillBackground set.
QWidget* pickerDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(Role::borderSubtle));
    line->setPalette(palette);
    return line;
}

} // namespace

// Builds the rows from top to bottom. The store and both handlers may be missing: each is tested
// where it is used.
VorixSessionEmojiPicker::VorixSessionEmojiPicker(std::optional<QString> initialEmoji,
    SessionEmojiFrequencyStore* frequencyStore,
    std::function<void(std::optional<QString>)> onSelect, std::function<void()> onDismiss,
    QWidget* parent)
    : QFrame(parent)
    , m_initialEmoji(std::move(initialEmoji))
    , m_store(frequencyStore)
    , m_onSelect(std::move(onSelect))
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("emojiPicker"));
    setFixedSize(pickerWidth, pickerHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QHBoxLayout;
    title->setContentsMargins(12, 10, 12, 10);
    title->setSpacing(8);
    title->addWidget(new VorixLabel(VorixL10n::text(Key::navEmojiPickerTitle),
        VorixFont::system(13, QFont::DemiBold), Role::textPrimary, this));
    title->addStretch(1);
    // Without an emoji there is nothing to remove and no button is made, which is why updateBusy()
    // tests m_remove first.
    if (m_initialEmoji && !m_initialEmoji->isEmpty()) {
        auto* remove = new VorixIconButton(
            QStringLiteral("circle.slash"), VorixL10n::text(Key::navEmojiNone), this);
        remove->setObjectName(QStringLiteral("removeEmoji"));
        remove->setToolTip(VorixL10n::text(Key::navEmojiNone));
        connect(remove, &QAbstractButton::clicked, this, &VorixSessionEmojiPicker::removeEmoji);
        title->addWidget(remove);
        m_remove = remove;
    }
    auto* close
        = new VorixIconButton(QStringLiteral("xmark"), VorixL10n::text(Key::commonClose), this);
    close->setObjectName(QStringLiteral("closePicker"));
    connect(close, &QAbstractButton::clicked, this, &VorixSessionEmojiPicker::dismiss);
    title->addWidget(close);
    column->addLayout(title);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 8);
    searchRow->setSpacing(6);
    m_search = new VorixSearchField(VorixL10n::text(Key::navEmojiSearch), this);
    m_search->setObjectName(QStringLiteral("emojiSearch"));
    connect(
        m_search, &VorixSearchField::textEdited, this, &VorixSessionEmojiPicker::setSearchQuery);
    searchRow->addWidget(m_search, 1);
    m_clear = new VorixIconButton(
        QStringLiteral("xmark.circle.fill"), VorixL10n::text(Key::navEmojiClearSearch), this);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->hide();
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // The button goes with the text; the keyboard stays where the next search is typed.
        const bool hadFocus = m_clear->hasFocus();
        // The focus is read before this call, because a button hidden along with the text no
        // longer holds it.
        clearQuery();
        if (hadFocus)
            m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    column->addWidget(pickerDivider(this));

    m_grid = new SessionEmojiGrid(this);
    m_grid->setObjectName(QStringLiteral("emojiGrid"));
    m_grid->setAccessibleName(VorixL10n::text(Key::navEmoji));
    m_grid->setSelectedEmoji(m_initialEmoji);
    connect(m_grid, &SessionEmojiGrid::emojiClicked, this, &VorixSessionEmojiPicker::pick);
    // The only stretching row: the grid gets the height the others leave, and more of it when the
    // tabs are hidden.
    column->addWidget(m_grid, 1);

    m_tabsDivider = pickerDivider(this);
    column->addWidget(m_tabsDivider);
    m_tabs = new QWidget(this);
    m_tabs->setObjectName(QStringLiteral("categoryTabs"));
    auto* tabs = new QHBoxLayout(m_tabs);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    for (const SidebarSessionEmojiCategory& category : VorixEmojiCatalog::categories()) {
        auto* tab = new VorixIconButton(category.icon, category.title, m_tabs);
        tab->setObjectName(QStringLiteral("tab_") + category.id);
        tab->setToolTip(category.title);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A copy, since the click handler outlives the loop and its reference to the category.
        const QString id = category.id;
        connect(tab, &QAbstractButton::clicked, this, [this, id, tab] {
            // From the keyboard the jump takes the keyboard along, to the section's first cell.
            const bool byKeyboard = VorixFocusRing::showsFor(tab);
            // The focus moves only if the jump took place; otherwise it stays on the tab.
            if (selectCategory(id) && byKeyboard)
                m_grid->setFocus(Qt::OtherFocusReason);
        });
        tabs->addWidget(tab);
    }
    column->addWidget(m_tabs);
    // Comes after the grid, the tabs and their divider have been made, as it sets all three.
    rebuildSections();
    setAccessibleName(VorixL10n::text(Key::navEmojiPickerTitle));
    // The focus given to the picker goes to its search field, without a focus proxy: the picker
    // is a window of its own, the first stop of its Tab chain, and a proxy there would send Tab
    // from the last category tab back to the search field, past the title bar's buttons.
    m_search->lineEdit()->installEventFilter(this);
}

// Goes by the query the catalog makes of the text, not by the raw text, so typed text that yields
// an empty query does not count as a search. The clear button goes by the raw text instead.
bool VorixSessionEmojiPicker::isSearching() const
{
    return !VorixEmojiCatalog::searchQuery(m_searchQuery).isEmpty();
}

// Serves both typing in the field and changes from code, keeping field, clear button and grid in
// agreement.
void VorixSessionEmojiPicker::setSearchQuery(const QString& text)
{
    if (text == m_searchQuery)
        return;
    // Stored before the field is set: should the field report the change back, the nested call
    // finds the same text and returns.
    m_searchQuery = text;
    if (m_search->text() != text)
        m_search->setText(text);
    m_clear->setVisible(!text.isEmpty());
    rebuildSections();
}

// Puts the frequent emojis first, then the catalog's matches. The frequent section appears only
// without a query and when the store has something to offer. Its emojis are not taken out of their
// categories, so one may be listed in both places.
void VorixSessionEmojiPicker::rebuildSections()
{
    const QString query = VorixEmojiCatalog::searchQuery(m_searchQuery);
    const QList<SidebarSessionEmojiCategory> matched
        = VorixEmojiCatalog::matches(VorixEmojiCatalog::categories(), query);
    QList<SessionEmojiGrid::Section> sections;
    if (query.isEmpty() && m_store) {
        const QStringList frequent = m_store->topEmojis(frequentLimit);
        if (!frequent.isEmpty())
            sections.append(
                { frequentSectionID, VorixL10n::text(Key::navEmojiFrequent), frequent });
    }
    for (const SidebarSessionEmojiCategory& category : matched)
        sections.append({ category.id, category.title, category.emojis });
    // Only a search without matches counts as empty. The grid then shows a text, and the tabs go
    // because they would have no section to jump to.
    const bool empty = !query.isEmpty() && matched.isEmpty();
    m_grid->setEmptyText(empty ? std::optional(VorixL10n::text(Key::navEmojiEmpty)) : std::nullopt);
    m_grid->setSections(sections);
    m_tabs->setVisible(!empty);
    m_tabsDivider->setVisible(!empty);
}

// True only if the grid really scrolled; the tab's click handler relies on this to decide whether
// the keyboard follows.
bool VorixSessionEmojiPicker::selectCategory(const QString& id)
{
    // Only a change of target scrolls, as a second tap on the same tab does not.
    if (m_scrollTarget == id)
        return false;
    m_scrollTarget = id;
    if (!m_grid->scrollToSection(id))
        return false;
    m_grid->setCurrentSection(id);
    return true;
}

// The order matters: the emoji is counted, then handed over, and closing comes last, since the
// dismiss handler may close the picker.
void VorixSessionEmojiPicker::pick(const QString& emoji)
{
    if (m_busy)
        return;
    if (m_store)
        m_store->record(emoji);
    if (m_onSelect)
        m_onSelect(emoji);
    dismiss();
}

// Passes no emoji to the select handler, which means removal, and leaves the store's counts alone.
void VorixSessionEmojiPicker::removeEmoji()
{
    if (m_busy)
        return;
    if (m_onSelect)
        m_onSelect(std::nullopt);
    dismiss();
}

void VorixSessionEmojiPicker::dismiss()
{
    if (m_dismissed)
        return;
    // Set before the handler runs: closing the picker there hides it, and hideEvent() calls back
    // into this method. Nothing here clears the flag, so a picker reports one dismissal in its
    // life.
    m_dismissed = true;
    if (m_onDismiss)
        m_onDismiss();
}

// Receives the keys the focused child did not accept, as Qt passes those on to the parent.
void VorixSessionEmojiPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // Up from the grid's first row goes back to the search field, as Down came from it.
    if (event->key() == Qt::Key_Up && m_grid->hasFocus()) {
        // With this focus reason a QLineEdit selects its text, so typing next replaces the old
        // query.
        m_search->lineEdit()->setFocus(Qt::BacktabFocusReason);
        return;
    }
    // Typing where no control takes the text (on the grid, a tab) goes on in the search field.
    const QString typed = event->text();
    // Shift is not excluded, so capitals count as typing, while combinations with Ctrl, Alt or
    // Meta go on to the base class.
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable) {
        // This reason, unlike a Tab one, does not make a QLineEdit select its text; the typed
        // character joins the query instead of replacing it.
        m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
        m_search->lineEdit()->insert(typed);
        // Does nothing if the field has already reported the inserted text.
        setSearchQuery(m_search->text());
        return;
    }
    QFrame::keyPressEvent(event);
}

// Watches one object at a time: a new source replaces the last, and a null one ends the watching.
// `busy` is asked again whenever a dynamic property of the source changes.
void VorixSessionEmojiPicker::followBusy(QObject* source, std::function<bool()> busy)
{
    if (m_busySource)
        m_busySource->removeEventFilter(this);
    m_busySource = source;
    m_busyNow = std::move(busy);
    if (source)
        source->installEventFilter(this);
    // Asked at once too, as the source may be busy already and send no further change.
    updateBusy();
}

// Without a function the picker counts as not busy. Search field, tabs and close button stay
// enabled; pick() and removeEmoji() test the flag themselves as well.
void VorixSessionEmojiPicker::updateBusy()
{
    const bool now = m_busyNow && m_busyNow();
    if (now == m_busy)
        return;
    m_busy = now;
    m_grid->setEnabled(!now);
    if (m_remove)
        m_remove->setEnabled(!now);
    update();
}

bool VorixSessionEmojiPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The property's name is not checked, as updateBusy() returns early when the answer is
    // unchanged. Returning false lets the source handle its own event.
    if (watched == m_busySource && event->type() == QEvent::DynamicPropertyChange) {
        updateBusy();
        return false;
    }
    // Down from the search field goes into the results, on their first cell in view.
    if (watched == m_search->lineEdit() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && !m_grid->sections().isEmpty()) {
        // The key is used up here. With no sections shown, Down stays with the search field.
        m_grid->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Hands on the reason as well, so the field treats a Tab into the picker like a Tab into itself.
void VorixSessionEmojiPicker::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    m_search->lineEdit()->setFocus(event->reason());
}

void VorixSessionEmojiPicker::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The keyboard starts in the search field, whoever opened the picker.
    m_search->lineEdit()->setFocus(Qt::PopupFocusReason);
}

void VorixSessionEmojiPicker::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // A popup closed by a click outside: the caller forgets it as after the close button.
    dismiss();
}

void VorixSessionEmojiPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VorixTheme::color(Role::surfaceRaised));
    painter.setPen(VorixTheme::color(Role::borderSubtle));
    // A one-pixel outline reaches one pixel beyond the rectangle's size, so at a width of 300 it
    // is drawn with 299 to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
