/*
 * Presents a view that paints its own rows as a tree of accessibility elements: a list, an
 * optional load-older element first, one element per row and, below each row, one per action in
 * it. Elements keep a row ID or an action index and ask the view on each query, so they turn
 * invalid when the row or the view goes away. A row caches its reading text and actions under the
 * view's row version, and tells changes as events measured against the text it last told.
 */
#include "TranscriptAccessible.h"

#include "TranscriptRowLayout.h"
#include "TranscriptView.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixAccessibleEventRelay.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace {

// Returning null leaves the object to other factories. The class name and widget check come first
// because the static cast checks nothing itself.
QAccessibleInterface* transcriptFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TranscriptView") && object && object->isWidgetType())
        return new TranscriptAccessible(static_cast<TranscriptView*>(object));
    return nullptr;
}

// Listening, sending and observing all go through this one relay, so its state is shared by all
// transcripts of the process.
VorixAccessibleEventRelay transcriptEvents;

} // namespace

TranscriptAccessible::TranscriptAccessible(TranscriptView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

void TranscriptAccessible::installFactory()
{
    VorixAccessibleEventRelay::installFactoryOnce(transcriptFactory);
}

bool TranscriptAccessible::listening() { return transcriptEvents.listening(); }

void TranscriptAccessible::send(QAccessibleEvent* event) { transcriptEvents.send(event); }

void TranscriptAccessible::setObserver(void (*observer)(QAccessibleEvent*))
{
    transcriptEvents.setObserver(observer);
}

TranscriptView* TranscriptAccessible::view() const
{
    // Null once the view's destructor has run: what is left is a plain widget being destroyed.
    return qobject_cast<TranscriptView*>(object());
}

TranscriptAccessible::~TranscriptAccessible()
{
    // The load-older element is registered by child() on first request and belongs to this object;
    // an unset ID means it was never asked for.
    if (m_loadOlder)
        QAccessible::deleteAccessibleInterface(m_loadOlder);
}

// The number of children before the first row. It uses view() without a null check, so callers
// test view() first.
int TranscriptAccessible::offset() const { return view()->loadOlderRowShown() ? 1 : 0; }

int TranscriptAccessible::childCount() const { return view() ? view()->rowCount() + offset() : 0; }

QAccessibleInterface* TranscriptAccessible::child(int index) const
{
    if (!view())
        return nullptr;
    if (offset() == 1 && index == 0) {
        // Made on first request and then kept, even while the load-older row is hidden again; its
        // own isValid() reports that.
        if (!m_loadOlder)
            m_loadOlder = QAccessible::registerAccessibleInterface(
                new TranscriptLoadOlderAccessible(view()));
        return QAccessible::accessibleInterface(m_loadOlder);
    }
    return view()->accessibleRow(index - offset());
}

int TranscriptAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!view() || !child || child->role() != QAccessible::ListItem)
        return -1;
    // The load-older element stands for no transcript row, so it is matched by identity before the
    // cast below, which needs a row ID to look up.
    if (m_loadOlder && child == QAccessible::accessibleInterface(m_loadOlder))
        return offset() == 1 ? 0 : -1;
    const int row = view()->rowIndex(static_cast<const TranscriptRowAccessible*>(child)->rowID());
    // With the load-older row shown, row 3 is child 4. An unknown row must stay -1: adding the
    // offset to it would give 0, the load-older element.
    return row < 0 ? -1 : row + offset();
}

QAccessibleInterface* TranscriptAccessible::focusChild() const
{
    if (!view() || !view()->hasFocus())
        return nullptr;
    const int row = view()->rowIndex(view()->currentRowID());
    QAccessibleInterface* element = row >= 0 ? view()->accessibleRow(row) : nullptr;
    // An action index of 0 or more means the focus is on a part inside the row, so the answer may
    // be a grandchild of the list. It matches the focused flag that rows and parts report in
    // state().
    if (element && view()->currentAction() >= 0)
        return element->child(view()->currentAction());
    return element;
}

QAccessibleInterface* TranscriptAccessible::childAt(int x, int y) const
{
    if (!view())
        return nullptr;
    // Accessibility coordinates are global, while rowAt works in the viewport's. Points to the
    // left or right of the viewport are refused before any row is looked up.
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (point.x() < 0 || point.x() >= view()->viewport()->width())
        return nullptr;
    const int row = view()->rowAt(point);
    return row >= 0 ? child(row + offset()) : nullptr;
}

TranscriptPaintedAccessible::TranscriptPaintedAccessible(TranscriptView* view)
    : m_view(view)
{
}

// The cast fails once the view's own destructor has run, even if m_view still points at the
// remaining widget. Null here therefore means that m_view must not be used as a transcript.
TranscriptView* TranscriptPaintedAccessible::view() const
{
    return qobject_cast<TranscriptView*>(m_view.data());
}

// Expects a rectangle in global coordinates and a live view, which callers establish through
// isValid(). An element scrolled out of the viewport is both offscreen and invisible; one inside
// the viewport of a hidden view is only invisible. A null rectangle intersects nothing and so
// counts as offscreen.
void TranscriptPaintedAccessible::addShownState(
    QAccessible::State& state, const QRect& global) const
{
    const QRect viewport(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
    state.offscreen = !global.intersects(viewport);
    state.invisible = state.offscreen || !m_view->isVisible();
}

QWindow* TranscriptPaintedAccessible::window() const
{
    return view() ? m_view->window()->windowHandle() : nullptr;
}

// The list itself is the parent of painted elements; TranscriptRowPartAccessible overrides this to
// answer with its row.
QAccessibleInterface* TranscriptPaintedAccessible::parent() const
{
    return view() ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

TranscriptRowAccessible::TranscriptRowAccessible(TranscriptView* view, const QString& rowID)
    : TranscriptPaintedAccessible(view)
    , m_rowID(rowID)
{
}

TranscriptRowAccessible::~TranscriptRowAccessible()
{
    // child() registered these parts, and the row owns them, so they leave QAccessible's registry
    // together with it.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

QString TranscriptRowAccessible::copyActionName()
{
    return VorixL10n::text(VorixL10n::Key::chatCopyMessage);
}

// The row is known by its ID, not its index, so the element still means the same row after others
// are inserted above it, and turns invalid once the ID is no longer found.
bool TranscriptRowAccessible::isValid() const { return view() && m_view->rowIndex(m_rowID) >= 0; }

QString TranscriptRowAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name || !isValid())
        return {};
    return m_view->rowAccessibleName(m_view->rowIndex(m_rowID));
}

QRect TranscriptRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->rowRect(m_rowID);
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TranscriptRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.readOnly = true;
    state.selectableText = true;
    state.multiLine = true;
    // The row has the focus only while no action in it is current. Otherwise the part with that
    // index reports it, so row and part are not both focused.
    state.focused
        = m_view->hasFocus() && m_view->currentRowID() == m_rowID && m_view->currentAction() < 0;
    addShownState(state, rect());
    if (m_view->rowHasDisclosure(m_rowID)) {
        // Expanded and collapsed are set as a pair, so a closed card can be told from a row that
        // has nothing to open.
        state.expandable = true;
        const bool open = m_view->viewState(m_rowID).expanded;
        state.expanded = open;
        state.collapsed = !open;
    }
    return state;
}

// The casts are needed because the result is an untyped pointer: each inherited interface can sit
// at its own address within the object, and a bare "this" could point at the wrong one.
void* TranscriptRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
}

// Rebuilds reading text, actions and disclosures together when the view's version of the row
// differs from the cached one, so that action indexes and text offsets belong to the same layout.
// The row must be valid, since its entry is fetched by index. Without a layout the earlier cache
// and its version stay as they are, and the next call tries again.
void TranscriptRowAccessible::refresh() const
{
    const quint64 version = m_view->rowVersion(m_rowID);
    if (m_reading && m_readingVersion == version)
        return;
    const TranscriptRowLayout* layout = m_view->readingLayout(m_rowID);
    if (!layout)
        return;
    const ChatTranscriptEntry& entry = m_view->entry(m_view->rowIndex(m_rowID));
    m_reading = TranscriptReadingText::of(
        *layout, TranscriptRowLayout::accessibleName(entry, m_view->rowContext(), layout, true));
    m_actions = TranscriptRowAction::of(*layout, TranscriptRowLayout::copyText(entry).has_value());
    // Runs parallel to m_actions, so one index serves both. Links, and regions whose index lies
    // outside the layout, keep none.
    m_disclosures.assign(m_actions.size(), Disclosure::none);
    for (size_t i = 0; i < m_actions.size(); ++i) {
        const TranscriptRowAction& action = m_actions[i];
        if (action.kind != TranscriptRowAction::Kind::region || action.index < 0
            || action.index >= int(layout->regions().size()))
            continue;
        const auto kind = layout->regions()[size_t(action.index)].action;
        if (kind == TranscriptRowLayout::Action::toggleExpanded)
            m_disclosures[i] = Disclosure::card;
        else if (kind == TranscriptRowLayout::Action::togglePrompt)
            m_disclosures[i] = Disclosure::prompt;
    }
    m_readingVersion = version;
}

const std::vector<TranscriptRowAction>& TranscriptRowAccessible::actions() const
{
    // The result is a reference, so an invalid row needs an empty list that outlives the call.
    static const std::vector<TranscriptRowAction> none;
    if (!isValid())
        return none;
    refresh();
    // The reading is unset until a layout has been obtained once; before that the row has no
    // actions and therefore no children.
    return m_reading ? m_actions : none;
}

TranscriptRowAccessible::Disclosure TranscriptRowAccessible::disclosureOf(int action) const
{
    if (!isValid())
        return Disclosure::none;
    refresh();
    return action >= 0 && action < int(m_disclosures.size()) ? m_disclosures[size_t(action)]
                                                             : Disclosure::none;
}

int TranscriptRowAccessible::childCount() const
{
    if (!isValid())
        return 0;
    return int(actions().size());
}

// Parts are made on first request and kept by index. A part looks up its action anew on each
// query, so the same element serves its index after the row's actions change.
QAccessibleInterface* TranscriptRowAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    auto found = m_children.constFind(index);
    if (found != m_children.cend())
        return QAccessible::accessibleInterface(*found);
    auto* part = new TranscriptRowPartAccessible(m_view.data(), m_rowID, index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(part));
    return part;
}

int TranscriptRowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < childCount() ? it.key() : -1;
    return -1;
}

QAccessibleInterface* TranscriptRowAccessible::childAt(int x, int y) const
{
    // Parts are tried in action order, so the first wins where two overlap. A null result means
    // the point is on no action, though it may still be on the row.
    const int count = childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* part = child(i);
        if (part && part->rect().contains(x, y))
            return part;
    }
    return nullptr;
}

QStringList TranscriptRowAccessible::actionNames() const
{
    if (!isValid())
        return {};
    QStringList names;
    // The links are the row's children, each pressed on its own, not actions of the row.
    for (const TranscriptRowAction& action : actions())
        if (action.kind != TranscriptRowAction::Kind::link)
            names.append(action.name);
    // A row whose copy button is not laid out (a bubble too narrow) still copies.
    const bool copyable
        = TranscriptRowLayout::copyText(m_view->entry(m_view->rowIndex(m_rowID))).has_value();
    // The name check keeps the copy from being listed twice when the layout already offers it
    // under the same name.
    if (copyable && !names.contains(copyActionName()))
        names.append(copyActionName());
    if (copyable)
        names.append(showMenuAction());
    return names;
}

void TranscriptRowAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == showMenuAction()) {
        m_view->showRowMenu(m_rowID);
        return;
    }
    // A copy: pressing may change the row.
    const std::vector<TranscriptRowAction> list = actions();
    // The index counts links too, because triggerRowAction is given a position in the full action
    // list. Links are passed over even if their words equal the action's name, in step with
    // actionNames(). Among equal names the first is pressed.
    for (int i = 0; i < int(list.size()); ++i) {
        if (list[size_t(i)].kind != TranscriptRowAction::Kind::link
            && list[size_t(i)].name == actionName) {
            m_view->triggerRowAction(m_rowID, i);
            return;
        }
    }
    // Reached when no laid-out action bears the name: this serves the copy that actionNames() adds
    // for a copyable row without a copy button.
    if (actionName == copyActionName())
        m_view->copyRow(m_rowID);
}

// Gives a reference into the cache, which a later refresh overwrites, so it is for immediate use
// and not for keeping. An invalid row, or one that has never had a layout, reads as empty.
const TranscriptReadingText& TranscriptRowAccessible::reading() const
{
    static const TranscriptReadingText none;
    if (!isValid())
        return none;
    refresh();
    if (!m_reading)
        return none;
    // What a reader has read is what later changes are told against.
    if (!m_toldText)
        m_toldText = m_reading->text();
    return *m_reading;
}

void TranscriptRowAccessible::announceTextChange(bool streaming)
{
    if (!isValid())
        return;
    // Both values must be taken before reading() is called, because it fills an unset m_toldText
    // with the present text. Taken afterwards, they would make the first announcement look as if
    // nothing had changed.
    const bool known = m_toldText.has_value();
    const QString before = m_toldText.value_or(QString());
    QString now = reading().text();
    // While a reply streams, its unfinished last line is held back: "one\ntwo\nthr" is cut to
    // "one\ntwo\n". Without any line break lastIndexOf gives -1, and the text is cut to nothing.
    if (streaming)
        now.truncate(now.lastIndexOf(QLatin1Char('\n')) + 1);
    // The baseline moves on even when nothing listens, so a later listener is told only what
    // changes from then on, not the whole backlog.
    m_toldText = now;
    if (TranscriptAccessible::listening() && (before != now || !known)) {
        // The length of the shared start picks the event. From "ab\n" to "ab\ncd\n" it is 3, the
        // whole old text, so "cd\n" is inserted at 3. From "abc" to "abX" it is 2, shorter than
        // both, so "c" is replaced by "X" at 2.
        int common = 0;
        const int shorter = int(std::min(before.size(), now.size()));
        while (common < shorter && before[common] == now[common])
            ++common;
        // A reply that grows (nearly always): only what it gained. Markdown may also redraw the
        // end it had (a formula or emphasis closed), which is told as that end replaced.
        if (common == int(before.size())) {
            if (common < int(now.size())) {
                QAccessibleTextInsertEvent event(this, common, now.mid(common));
                TranscriptAccessible::send(&event);
            }
        } else if (common == int(now.size())) {
            QAccessibleTextRemoveEvent event(this, common, before.mid(common));
            TranscriptAccessible::send(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, common, before.mid(common), now.mid(common));
            TranscriptAccessible::send(&event);
        }
    }
    const QString name = text(QAccessible::Name);
    // The first call only records the name, as there is nothing told yet to compare it with. Like
    // the text, the name is recorded whether or not anything listens.
    if (m_toldName && *m_toldName != name && TranscriptAccessible::listening()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        TranscriptAccessible::send(&event);
    }
    m_toldName = name;
}

// Maps a place in the selection to an offset in the reading text. The marks before and after the
// row belong to no body and become the start and the end of the text.
int TranscriptRowAccessible::offsetOfPlace(int body, int position) const
{
    if (body == TranscriptSelection::beforeRow)
        return 0;
    if (body >= TranscriptSelection::afterRow)
        return int(reading().text().size());
    return reading().offsetOf(body, position);
}

std::optional<std::pair<int, int>> TranscriptRowAccessible::selectedRange() const
{
    if (!isValid())
        return std::nullopt;
    // The selection names its ends by row ID; the callback supplies their present indexes, so the
    // span fits the rows as they now stand.
    const auto span
        = m_view->selection().span([this](const QString& id) { return m_view->rowIndex(id); });
    const int row = m_view->rowIndex(m_rowID);
    if (!span || !TranscriptSelection::covers(*span, row))
        return std::nullopt;
    const TranscriptRowLayout* layout = m_view->readingLayout(m_rowID);
    if (!layout)
        return std::nullopt;
    std::optional<std::pair<int, int>> range;
    for (int body = 0; body < layout->bodyCount(); ++body) {
        const auto inBody
            = TranscriptSelection::rangeIn(*span, row, body, layout->body(body)->endPosition());
        if (!inBody)
            continue;
        const int from = reading().offsetOf(body, inBody->first);
        const int to = reading().offsetOf(body, inBody->second);
        // The first body touched sets the start, later ones only move the end. Bodies giving 0 to
        // 5 and 8 to 12 yield 0 to 12, so the text read between them counts as selected.
        range = range ? std::make_pair(range->first, to) : std::make_pair(from, to);
    }
    // A bare caret gives an empty range, which is reported as no selection.
    if (range && range->second <= range->first)
        return std::nullopt;
    return range;
}

void TranscriptRowAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    // A row has at most one selection, so any index but 0 yields an empty range at 0.
    const auto range = selectionIndex == 0 ? selectedRange() : std::nullopt;
    *startOffset = range ? range->first : 0;
    *endOffset = range ? range->second : 0;
}

int TranscriptRowAccessible::selectionCount() const { return selectedRange() ? 1 : 0; }

void TranscriptRowAccessible::addSelection(int startOffset, int endOffset)
{
    // There is no second range to add: the request goes through as selection 0 of the view.
    setSelection(0, startOffset, endOffset);
}

void TranscriptRowAccessible::removeSelection(int selectionIndex)
{
    // The selection belongs to the view and may reach over several rows. It is cleared as a whole,
    // but only when this row has a part in it.
    if (selectionIndex == 0 && selectedRange())
        m_view->clearSelection();
}

void TranscriptRowAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0 || !isValid())
        return;
    const TranscriptReadingText::Place from = reading().placeOf(startOffset);
    const TranscriptReadingText::Place to = reading().placeOf(endOffset);
    // A negative body means the offset has no place in the row's bodies; the present selection is
    // then left alone.
    if (from.body < 0 || to.body < 0)
        return;
    TranscriptSelection selection;
    selection.start({ m_rowID, from.body, from.position });
    selection.extend({ m_rowID, to.body, to.position });
    m_caret = endOffset;
    m_view->setSelection(selection);
}

int TranscriptRowAccessible::cursorPosition() const
{
    if (!isValid())
        return 0;
    const auto& focus = m_view->selection().focus();
    // A selection focus in this row is the caret. Otherwise the offset last set here is used,
    // clamped because the text may have shrunk since: a stored 40 in a text of 25 characters gives
    // 25.
    if (focus && focus->rowID == m_rowID)
        return offsetOfPlace(focus->body, focus->position);
    return std::clamp(m_caret, 0, int(reading().text().size()));
}

void TranscriptRowAccessible::setCursorPosition(int position)
{
    if (!isValid())
        return;
    // Stored before the place is looked up, so the position is kept as the fallback for
    // cursorPosition() even when no body holds it.
    m_caret = std::clamp(position, 0, int(reading().text().size()));
    const TranscriptReadingText::Place place = reading().placeOf(m_caret);
    if (place.body < 0)
        return;
    TranscriptSelection caret;
    // Started but not extended, the selection is a caret that covers no text.
    caret.start({ m_rowID, place.body, place.position });
    m_view->setSelection(caret);
}

QString TranscriptRowAccessible::text(int startOffset, int endOffset) const
{
    const QString& all = reading().text();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    // A negative end means the end of the text, and a reversed range gives an empty string: in
    // "hello", 1 to -1 reads "ello" and 4 to 2 reads nothing.
    endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, 0, int(all.size()));
    return all.mid(startOffset, std::max(0, endOffset - startOffset));
}

std::pair<int, int> TranscriptRowAccessible::boundaries(
    int offset, QAccessible::TextBoundaryType type) const
{
    // A place outside the text is the caret, as in Qt's text fields.
    const int count = characterCount();
    if (offset < 0 || offset > count)
        offset = cursorPosition();
    // Where lines break depends on how the row is laid out, so line boundaries need the layout.
    // Other units, and lines while there is no layout, are found from the text alone.
    const TranscriptRowLayout* layout
        = type == QAccessible::LineBoundary && isValid() ? m_view->readingLayout(m_rowID) : nullptr;
    if (layout)
        return reading().lineAt(*layout, offset);
    return VorixAccessibleText::boundaryAround(reading().text(), offset, type);
}

QString TranscriptRowAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    const auto [start, end] = boundaries(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString TranscriptRowAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    int start = 0;
    int end = 0;
    textAtOffset(offset, boundaryType, &start, &end);
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    // The character just before this unit belongs to the previous one: if the unit starts at 6,
    // the unit around offset 5 is returned. A unit starting at 0 has nothing before it and was
    // answered above.
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString TranscriptRowAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    int start = 0;
    int end = 0;
    textAtOffset(offset, boundaryType, &start, &end);
    const int size = characterCount();
    if (end >= size) {
        *startOffset = *endOffset = size;
        return {};
    }
    // The end is one past the unit's last character, so it is already an offset in the next unit.
    // A unit that ends with the text was answered above with an empty range at the end.
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int TranscriptRowAccessible::characterCount() const { return int(reading().text().size()); }

QRect TranscriptRowAccessible::characterRect(int offset) const
{
    if (!isValid())
        return {};
    const TranscriptRowLayout* layout = m_view->readingLayout(m_rowID);
    if (!layout)
        return {};
    const QRect row = m_view->rowRect(m_rowID);
    // The reading text measures within the row, so the row's corner is added before mapping to the
    // screen. Rounding goes outwards to keep the character whole: from 10.4 to 15.6 becomes 10 to
    // 16.
    const QRectF local = reading().characterRect(*layout, offset).translated(row.topLeft());
    return QRect(m_view->viewport()->mapToGlobal(local.toAlignedRect().topLeft()),
        local.toAlignedRect().size());
}

int TranscriptRowAccessible::offsetAtPoint(const QPoint& point) const
{
    if (!isValid())
        return -1;
    const TranscriptRowLayout* layout = m_view->readingLayout(m_rowID);
    if (!layout)
        return -1;
    // The reverse of characterRect(): from the screen to the viewport, then relative to the row's
    // corner, which is what offsetAt works with.
    const QPoint local
        = m_view->viewport()->mapFromGlobal(point) - m_view->rowRect(m_rowID).topLeft();
    return reading().offsetAt(*layout, QPointF(local));
}

// The offsets are not used: the row is the unit that gets scrolled.
void TranscriptRowAccessible::scrollToSubstring(int, int)
{
    if (isValid())
        m_view->scrollRowIntoView(m_rowID);
}

// Describes the whole text as one run without attributes, so a reader that steps from run to run
// is done after one step.
QString TranscriptRowAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

TranscriptRowPartAccessible::TranscriptRowPartAccessible(
    TranscriptView* view, const QString& rowID, int index)
    : TranscriptPaintedAccessible(view)
    , m_rowID(rowID)
    , m_index(index)
{
}

TranscriptRowAccessible* TranscriptRowPartAccessible::row() const
{
    if (!view())
        return nullptr;
    // Looked up by ID on each call rather than kept as a pointer, since the part has no say over
    // how long the row's element lives.
    return static_cast<TranscriptRowAccessible*>(m_view->accessibleRow(m_view->rowIndex(m_rowID)));
}

QAccessibleInterface* TranscriptRowPartAccessible::parent() const { return row(); }

// Returns a copy, because a later call on the row may refresh it and rebuild the list this came
// from. Empty when the row is gone or now has fewer actions than this index needs.
std::optional<TranscriptRowAction> TranscriptRowPartAccessible::action() const
{
    const TranscriptRowAccessible* owner = row();
    if (!owner)
        return std::nullopt;
    const std::vector<TranscriptRowAction>& actions = owner->actions();
    if (m_index < 0 || m_index >= int(actions.size()))
        return std::nullopt;
    return actions[size_t(m_index)];
}

bool TranscriptRowPartAccessible::isValid() const
{
    const TranscriptRowAccessible* owner = row();
    return owner && m_index < owner->childCount();
}

QAccessible::Role TranscriptRowPartAccessible::role() const
{
    // A part whose action is gone still needs a role and answers as a button; isValid() tells that
    // it is stale.
    const auto control = action();
    return control && control->kind == TranscriptRowAction::Kind::link ? QAccessible::Link
                                                                       : QAccessible::Button;
}

QString TranscriptRowPartAccessible::text(QAccessible::Text kind) const
{
    const auto control = action();
    if (!control)
        return {};
    if (control->kind == TranscriptRowAction::Kind::link) {
        // The words the link reads as, and where it leads.
        if (kind == QAccessible::Name)
            return control->name;
        if (kind == QAccessible::Description || kind == QAccessible::Value)
            return control->href;
        return {};
    }
    if (kind != QAccessible::Name)
        return {};
    // The disclosure is named by what it opens: the card's title line.
    if (row()->disclosureOf(m_index) == TranscriptRowAccessible::Disclosure::card)
        return row()->text(QAccessible::Name);
    return control->name;
}

QRect TranscriptRowPartAccessible::rect() const
{
    const auto control = action();
    if (!control)
        return {};
    // An action's rectangle is relative to its row, so the row's corner is added before the result
    // is rounded outwards and mapped to the screen.
    const QRect local
        = control->rect.translated(m_view->rowRect(m_rowID).topLeft()).toAlignedRect();
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TranscriptRowPartAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    addShownState(state, rect());
    const auto control = action();
    if (!control)
        return state;
    state.focusable = true;
    state.focused = m_view->hasFocus() && m_view->currentRowID() == m_rowID
        && m_view->currentAction() == m_index;
    if (control->kind == TranscriptRowAction::Kind::link) {
        state.linked = true;
        return state;
    }
    // row() needs no null check here, since action() above has already found the row.
    const auto disclosure = row()->disclosureOf(m_index);
    if (disclosure != TranscriptRowAccessible::Disclosure::none) {
        const TranscriptRowViewState shown = m_view->viewState(m_rowID);
        // A card and a prompt open independently within one row, so the kind of disclosure decides
        // which of the two flags is read.
        const bool open = disclosure == TranscriptRowAccessible::Disclosure::card
            ? shown.expanded
            : shown.promptExpanded;
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
    }
    return state;
}

void* TranscriptRowPartAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
}

QStringList TranscriptRowPartAccessible::actionNames() const
{
    return isValid() ? QStringList { pressAction() } : QStringList {};
}

void TranscriptRowPartAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction() || !isValid())
        return;
    // A link opens as a click opens it: only web and mail links, and an address nothing takes
    // is said so in the window.
    m_view->triggerRowAction(m_rowID, m_index);
}

bool TranscriptLoadOlderAccessible::isValid() const
{
    // The list keeps this element after the row is hidden, so validity follows what the view shows
    // now.
    return view() && m_view->loadOlderRowShown();
}

QString TranscriptLoadOlderAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name)
        return {};
    return VorixL10n::text(VorixL10n::Key::chatLoadOlder);
}

QRect TranscriptLoadOlderAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_view->loadOlderRect();
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TranscriptLoadOlderAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    // Busy lasts as long as the view is loading older entries. No focus flags are set, as
    // focusChild() hands out only rows and their parts.
    state.busy = m_view->isLoadingOlder();
    addShownState(state, rect());
    return state;
}
