// The transcript for the keyboard and assistive technology: Tab through the current row's
// controls, and the events that tell a screen reader about new, removed and growing rows. And
// the rows that are real widgets, placed over their rows.
#include "TranscriptView.h"

#include "JumpToLatestButton.h"
#include "TranscriptAccessible.h"
#include "TranscriptCodeCopies.h"
#include "TranscriptIslands.h"

#include "VorixUI/Controls/EmojiMeasuring.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {
// A streamed row's text is announced at most this often.
constexpr qint64 announceInterval = 500;
// More new rows than this at once (a session opened, a page of history) are not told one by one:
// a reader meets them as it reads the list.
constexpr int createdEventLimit = 50;
} // namespace

std::vector<TranscriptRowAction> TranscriptView::rowActions(const QString& id) const
{
    const TranscriptRowLayout* layout = readingLayout(id);
    if (!layout)
        return {};
    return TranscriptRowAction::of(
        *layout, TranscriptRowLayout::copyText(m_rows[size_t(rowIndex(id))].entry).has_value());
}

quint64 TranscriptView::rowVersion(const QString& id) const
{
    const int row = rowIndex(id);
    return row >= 0 ? m_rows[size_t(row)].version : 0;
}

const TranscriptRowLayout* TranscriptView::readingLayout(const QString& id) const
{
    const int row = rowIndex(id);
    if (row < 0)
        return nullptr;
    const Row& state = m_rows[size_t(row)];
    if (state.layout && state.exactWidth == m_layoutWidth)
        return state.layout.get();
    // A row away from the viewport is not laid out in the list (its height would move what the
    // reader sees); one is made aside for a screen reader that reads it.
    if (!m_readingLayout || m_readingLayoutID != id || m_readingLayoutVersion != state.version) {
        // Within the turn's share of new emoji, as every layout of the list: what is read of an
        // emoji is its text, never its measure.
        EmojiMeasuring::Budget budget;
        m_readingLayout
            = TranscriptRowLayout::make(state.entry, m_layoutWidth, m_context, viewState(id));
        m_readingLayoutID = id;
        m_readingLayoutVersion = state.version;
    }
    return m_readingLayout.get();
}

void TranscriptView::scrollRowIntoView(const QString& id)
{
    const int row = rowIndex(id);
    if (row < 0)
        return;
    const qint64 top = rowTop(row);
    const qint64 bottom = top + m_rows[size_t(row)].height;
    if (top >= m_top && bottom <= m_top + viewport()->height())
        return;
    m_followAnimation->stop();
    m_followEnd = false;
    if (top < m_top || bottom - top > viewport()->height())
        setTop(top - TranscriptRowLayout::rowSpacing, true);
    else
        setTop(bottom + TranscriptRowLayout::rowSpacing - viewport()->height(), true);
    m_followEnd = m_top >= maxTop();
}

void TranscriptView::scrollCurrentActionIntoView()
{
    const int row = rowIndex(m_current);
    if (row < 0 || m_currentAction < 0)
        return;
    // Room around the control for its ring.
    constexpr qint64 margin = 8;
    m_followAnimation->stop();
    m_followEnd = false;
    // Rows laid out on the way in may differ from their estimates and move it: a second look
    // puts it right.
    for (int round = 0; round < 3; ++round) {
        const std::vector<TranscriptRowAction> actions = rowActions(m_current);
        if (m_currentAction >= int(actions.size()))
            break;
        const QRectF rect = actions[size_t(m_currentAction)].rect;
        const qint64 top = rowTop(row) + qint64(std::floor(rect.top())) - margin;
        const qint64 bottom = rowTop(row) + qint64(std::ceil(rect.bottom())) + margin;
        // The jump button floats over the viewport's corner: a control below it is not seen.
        qint64 height = viewport()->height();
        const int shadow = JumpToLatestButton::shadowMargin;
        const QRect jump = m_jump->geometry().adjusted(shadow, shadow, -shadow, -shadow);
        if (rect.right() >= jump.left() && rect.left() <= jump.right())
            height = std::max<qint64>(jump.top(), height / 2);
        if (top < m_top || bottom - top > height)
            setTop(top, true);
        else if (bottom > m_top + height)
            setTop(bottom - height, true);
        else
            break;
    }
    m_followEnd = m_top >= maxTop();
}

void TranscriptView::announceFocus()
{
    if (!TranscriptAccessible::listening() || !hasFocus())
        return;
    QAccessibleInterface* row = accessibleRow(rowIndex(m_current));
    if (!row)
        return;
    QAccessibleInterface* target = m_currentAction >= 0 ? row->child(m_currentAction) : row;
    if (!target)
        return;
    QAccessibleEvent focus(target, QAccessible::Focus);
    TranscriptAccessible::send(&focus);
}

void TranscriptView::announceSelection(const TranscriptSelection& before)
{
    if (!TranscriptAccessible::listening())
        return;
    // The rows where the selection ends and ended: where a drag or a reader moves it.
    QStringList rows;
    for (const auto* place : { &m_selection.focus(), &m_selection.anchor(), &before.focus() })
        if (*place && !rows.contains((*place)->rowID))
            rows.append((*place)->rowID);
    for (const QString& id : std::as_const(rows)) {
        auto* row = static_cast<TranscriptRowAccessible*>(accessibleRow(rowIndex(id)));
        if (!row)
            continue;
        const auto range = row->selectedRange();
        const int caret = row->cursorPosition();
        QAccessibleTextSelectionEvent event(
            row, range ? range->first : caret, range ? range->second : caret);
        event.setCursorPosition(caret);
        TranscriptAccessible::send(&event);
    }
}

void TranscriptView::triggerRowAction(const QString& id, int index)
{
    const std::vector<TranscriptRowAction> actions = rowActions(id);
    if (index < 0 || index >= int(actions.size()))
        return;
    const TranscriptRowAction action = actions[size_t(index)];
    switch (action.kind) {
    case TranscriptRowAction::Kind::copyRow:
        copyRow(id);
        return;
    case TranscriptRowAction::Kind::copyCode:
        copyCode(id, action.body, action.index);
        return;
    case TranscriptRowAction::Kind::link:
        openLink(action.href);
        return;
    case TranscriptRowAction::Kind::region:
        break;
    }
    // What a region does depends only on the row's value and state, not on where it is.
    const int row = rowIndex(id);
    std::unique_ptr<TranscriptRowLayout> made;
    const TranscriptRowLayout* layout = layoutFor(row);
    if (!layout) {
        made = TranscriptRowLayout::make(
            m_rows[size_t(row)].entry, m_layoutWidth, m_context, viewState(id));
        layout = made.get();
    }
    if (action.index >= 0 && action.index < int(layout->regions().size())) {
        const TranscriptRowLayout::Region region = layout->regions()[size_t(action.index)];
        runRegion(id, region);
    }
}

bool TranscriptView::focusNextPrevChild(bool next)
{
    // Tab goes through the current row's controls before it leaves the list.
    if (hasFocus() && !m_current.isEmpty()) {
        const int count = int(rowActions(m_current).size());
        const int target = next ? m_currentAction + 1 : m_currentAction - 1;
        if (target >= -1 && target < count && !(target == -1 && next)) {
            m_currentAction = target;
            // The control comes into view whole, where its ring is seen.
            if (target >= 0)
                scrollCurrentActionIntoView();
            repaintRow(m_current);
            announceFocus();
            return true;
        }
        m_currentAction = -1;
        repaintRow(m_current);
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TranscriptView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The list's own focus event goes out after this handler: the keyboard's place is told once
    // more after it, so that it is what a screen reader reads last.
    QMetaObject::invokeMethod(this, &TranscriptView::announceFocus, Qt::QueuedConnection);
    const bool byKeyboard
        = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Shift+Tab is Tab reversed: arriving from the control after the list, it comes to the
    // current row's last control first, and goes back through them to the row.
    const bool backwards = event->reason() == Qt::BacktabFocusReason;
    const auto lastAction = [this](int row) { return int(rowActions(rowID(row)).size()) - 1; };
    if (byKeyboard && rowIndex(m_current) < 0 && !m_rows.empty()) {
        // Arriving by Tab, the keyboard starts on the last row in view, so the ring is seen.
        const int row
            = std::clamp(rowAtContentY(m_top + viewport()->height() - 1), 0, rowCount() - 1);
        setCurrentRow(row, backwards ? lastAction(row) : -1);
        return;
    }
    if (rowIndex(m_current) < 0)
        return;
    if (backwards)
        m_currentAction = lastAction(rowIndex(m_current));
    // Tabbed into, the keyboard's place comes into view: the control whole, the row when none
    // of it shows. (Coming back from another window or a menu leaves the list where it is.)
    if (byKeyboard && m_currentAction >= 0)
        scrollCurrentActionIntoView();
    else if (byKeyboard && !rowRect(m_current).intersects(viewport()->rect()))
        scrollRowIntoView(m_current);
    repaintRow(m_current);
    announceFocus();
}

void TranscriptView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The keyboard's ring shows only while the list has the focus.
    if (!m_current.isEmpty())
        repaintRow(m_current);
}

QList<int> TranscriptView::createdRows(const QSet<QString>& before) const
{
    // A list that had no rows (a session opened) is met as it is read.
    QList<int> created;
    if (!TranscriptAccessible::listening() || before.isEmpty())
        return created;
    for (int row = 0; row < rowCount(); ++row)
        if (!before.contains(m_rows[size_t(row)].entry.id))
            created.append(row);
    return created;
}

void TranscriptView::announceCreated(const QList<int>& rows)
{
    if (rows.isEmpty() || rows.size() > createdEventLimit || !TranscriptAccessible::listening())
        return;
    // A reader asks a row told as made for its name, which takes the row's layout: only rows
    // within a screen of the viewport (those the view lays out anyway) are told, the others
    // are met as the list is read.
    const qint64 page = viewport()->height();
    for (int row : rows) {
        const qint64 top = rowTop(row);
        if (top >= m_top + 2 * page || top + m_rows[size_t(row)].height <= m_top - page)
            continue;
        QAccessibleEvent event(accessibleRow(row), QAccessible::ObjectCreated);
        TranscriptAccessible::send(&event);
    }
}

bool TranscriptView::readerMayBeAt(int row) const
{
    const QString& id = m_rows[size_t(row)].entry.id;
    if (id == m_current || (m_selection.anchor() && m_selection.anchor()->rowID == id)
        || (m_selection.focus() && m_selection.focus()->rowID == id))
        return true;
    const qint64 top = rowTop(row);
    return top < m_top + viewport()->height() && top + m_rows[size_t(row)].height > m_top;
}

void TranscriptView::announceChanged(const QString& id)
{
    // Throttled whether or not a screen reader listens now: the bookkeeping is one lookup.
    const qint64 now = m_announceClock.elapsed();
    const auto last = m_announced.constFind(id);
    if (last == m_announced.cend() || now - *last >= announceInterval) {
        m_announced.insert(id, now);
        m_announceQueue.remove(id);
        // Told only where a reader has met the row (its element is made) and may be at it. Any
        // other row forgets what it told, and is read afresh when a reader comes to it: the
        // thousands of pieces of a long reply replaced at once cost no more than the few rows a
        // reader can be at, and no row's text is built before it is asked for.
        const auto element = m_accessibleRows.constFind(id);
        const int row = rowIndex(id);
        if (TranscriptAccessible::listening() && element != m_accessibleRows.cend() && row >= 0) {
            auto* told
                = static_cast<TranscriptRowAccessible*>(QAccessible::accessibleInterface(*element));
            if (told && readerMayBeAt(row))
                told->announceTextChange(rowStreams(row));
            else if (told)
                told->forgetTold();
        }
        Q_EMIT rowTextAnnounced(id);
        return;
    }
    // Too soon after the last: once more when the interval is over, with the text of then.
    m_announceQueue.insert(id);
    if (!m_announceTimer->isActive())
        m_announceTimer->start(int(announceInterval - (now - *last)));
}

namespace {
// The message a row of a reply's parts belongs to (its text, its reasoning, its live row).
const QString* replyOf(const ChatTranscriptItem& item)
{
    if (const auto* text = item.as<ChatTranscriptItem::AssistantTextSegment>())
        return &text->rowID;
    if (const auto* thinking = item.as<ChatTranscriptItem::AssistantThinkingSegment>())
        return &thinking->rowID;
    if (const auto* live = item.as<ChatTranscriptItem::AssistantLiveActivity>())
        return &live->rowID;
    return nullptr;
}
} // namespace

bool TranscriptView::rowStreams(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    const ChatTranscriptItem& item = m_rows[size_t(row)].entry.item;
    const QString* reply = replyOf(item);
    if (!reply) {
        const ChatMessageDisplay* message = item.message();
        return message && message->isStreaming;
    }
    // A reply's parts are followed by its live row while it streams.
    for (int next = row + 1; next < rowCount(); ++next) {
        const ChatTranscriptItem& after = m_rows[size_t(next)].entry.item;
        const QString* other = replyOf(after);
        if (!other || *other != *reply)
            return false;
        if (after.kind() == ChatTranscriptItem::Kind::assistantLiveActivity)
            return true;
    }
    return false;
}

void TranscriptView::announceFinished(const QStringList& replies)
{
    // The reply's rows tell the last line they held back. They stand at the end of the list.
    for (const QString& reply : replies) {
        bool seen = false;
        for (int row = rowCount() - 1; row >= 0; --row) {
            const QString* owner = replyOf(m_rows[size_t(row)].entry.item);
            if (!owner || *owner != reply) {
                if (seen)
                    break;
                continue;
            }
            seen = true;
            announceChanged(m_rows[size_t(row)].entry.id);
        }
    }
}

void TranscriptView::announcePending()
{
    const QSet<QString> pending = std::exchange(m_announceQueue, {});
    for (const QString& id : pending)
        if (rowIndex(id) >= 0)
            announceChanged(id);
}

void TranscriptView::placeIslands()
{
    // Most sessions have none: scrolling then costs nothing here.
    if (m_islands->isEmpty())
        return;
    // Within a screen of the viewport, so they are in place before they scroll into view.
    QHash<QString, QRect> shown;
    if (!m_rows.empty()) {
        const qint64 page = viewport()->height();
        const int first = std::max(0, rowAtContentY(m_top - page));
        const int last = std::min(rowCount() - 1, rowAtContentY(m_top + 2 * page));
        for (int row = first; row <= last; ++row) {
            const TranscriptRowLayout* layout = m_rows[size_t(row)].layout.get();
            if (!layout || layout->islandRect().isEmpty())
                continue;
            shown.insert(m_rows[size_t(row)].entry.id,
                layout->islandRect().translated(0, qreal(rowTop(row) - m_top)).toAlignedRect());
        }
    }
    m_islands->place(shown);
}

void TranscriptView::dropGoneRowState()
{
    if (!m_islands->isEmpty()) {
        QSet<QString> ids;
        ids.reserve(qsizetype(m_rows.size()));
        for (const Row& row : m_rows)
            ids.insert(row.entry.id);
        m_islands->keepOnly(ids);
    }
    if (m_selection.anchor() && m_selection.focus()
        && (rowIndex(m_selection.anchor()->rowID) < 0 || rowIndex(m_selection.focus()->rowID) < 0))
        m_selection.clear();
}

// Rows replaced under the user: the user's place goes with the text.
//
// The keyboard's row (and the control of it Tab reached) and the two ends of a selection are
// kept by row identifier and a position in that row's text. Whenever rows are replaced (the plain
// pieces of a long reply by its parsed ones, a streamed reply by its stored copy, a session
// loaded again), each of them either stays on the very text it was on, or lets go of it: never
// is it left on other text that now carries the same identifier or stands in the same place.
//  - A row that keeps its identifier and shows the same stretch of the same text, the same way
//    (or that stretch grown at its end, as a streaming reply does), keeps the place.
//  - A row that went is looked for under another identifier: a row showing exactly the same
//    stretch, shown the same way (the stored copy of a streamed reply, cut into the same pieces),
//    takes the place over, position and control alike.
//  - Otherwise positions cannot be carried (a parsed piece holds another stretch than the plain
//    piece of the same number, and its positions count other characters): the selection is
//    cleared, the keyboard goes to the row that now holds the start of the text it was on, on
//    the row itself, and assistive technology is told where it is.
namespace {

using Segment = ChatTranscriptItem::AssistantTextSegment;

bool sameContent(QStringView a, QStringView b)
{
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// The same stretch of the same text, shown the same way: positions in one are positions in the
// other. A parsed piece may reach further (the last piece of a copy that holds a little more
// than was streamed shows the same parse until its own comes).
bool showsSame(const ChatTranscriptEntry& before, const ChatTranscriptEntry& now)
{
    if (before.item.kind() != now.item.kind())
        return false;
    if (const auto* a = before.item.as<Segment>()) {
        const auto* b = now.item.as<Segment>();
        if (a->plain != b->plain || a->from != b->from || a->morePieces != b->morePieces
            || !(a->packed.constData() == b->packed.constData() || a->packed == b->packed))
            return false;
        const QStringView was = a->textView();
        const QStringView is = b->textView();
        return sameContent(was, is)
            || (!a->packed.isEmpty() && is.size() > was.size() && is.left(was.size()) == was);
    }
    if (const auto* a = before.item.as<ChatTranscriptItem::AssistantThinkingSegment>())
        return sameContent(
            a->text, now.item.as<ChatTranscriptItem::AssistantThinkingSegment>()->text);
    if (const auto* piece = before.item.as<ChatTranscriptItem::UserMessage>()) {
        const auto* other = now.item.as<ChatTranscriptItem::UserMessage>();
        if (piece->pieced() != other->pieced() || piece->from != other->from
            || piece->to != other->to)
            return false;
    }
    const ChatMessageDisplay* a = before.item.message();
    const ChatMessageDisplay* b = now.item.message();
    return a && b && a->role == b->role && sameContent(a->body, b->body);
}

// Whether a row that kept its identifier still shows the text it showed where it showed it.
bool keepsText(const ChatTranscriptEntry& before, const ChatTranscriptEntry& now)
{
    const auto* a = before.item.as<Segment>();
    const auto* b = now.item.as<Segment>();
    if (!a || !b)
        return (a == nullptr) == (b == nullptr);
    const QStringView was = a->textView();
    const QStringView is = b->textView();
    return a->plain == b->plain && a->from == b->from && is.size() >= was.size()
        && (is.data() == was.data() || is.left(was.size()) == was);
}

// Whether `text` is the text `before` was, or goes on from it (a stored reply may hold a little
// more than what was streamed, or differ by white space at its ends).
bool continuesText(const QString& text, const QString& before)
{
    if (sameContent(text, before))
        return true;
    const QStringView was = QStringView(before).trimmed();
    return !was.isEmpty() && QStringView(text).trimmed().startsWith(was);
}

} // namespace

TranscriptView::HeldRows TranscriptView::heldRows() const
{
    HeldRows held;
    const auto entryOf = [this, &held](const QString& id) -> std::optional<ChatTranscriptEntry> {
        const int row = rowIndex(id);
        if (row < 0)
            return std::nullopt;
        held.rowAt.insert(id, row);
        return m_rows[size_t(row)].entry;
    };
    if (!m_current.isEmpty())
        held.current = entryOf(m_current);
    if (m_selection.anchor() && m_selection.focus()) {
        held.anchor = entryOf(m_selection.anchor()->rowID);
        held.focus = entryOf(m_selection.focus()->rowID);
    }
    if (!followsEnd() && rowIndex(m_anchorID) >= 0) {
        held.top = entryOf(m_anchorID);
        held.topHeight = m_rows[size_t(rowIndex(m_anchorID))].height;
    }
    return held;
}

void TranscriptView::followReplacedRows(const HeldRows& held)
{
    // Where the text of a row held before is now: the same identifier when it kept it, else a
    // row that shows the very same (`exact`), else the row that holds its start (or nothing).
    struct Found
    {
        QString id;
        bool exact = false;
    };
    const auto find = [this, &held](const ChatTranscriptEntry& before) -> Found {
        const int same = rowIndex(before.id);
        if (same >= 0 && keepsText(before, m_rows[size_t(same)].entry))
            return { before.id, true };
        // Of several rows showing the same (two replies alike), the one nearest to where the row
        // stood: the copy takes the place of what it replaces.
        const int stood = held.rowAt.value(before.id, 0);
        int nearest = -1;
        for (int i = 0; i < rowCount(); ++i) {
            const ChatTranscriptEntry& entry = m_rows[size_t(i)].entry;
            if (entry.id != before.id && showsSame(before, entry)
                && (nearest < 0 || std::abs(i - stood) < std::abs(nearest - stood)))
                nearest = i;
        }
        if (nearest >= 0)
            return { m_rows[size_t(nearest)].entry.id, true };
        const auto* was = before.item.as<Segment>();
        if (!was)
            return { same >= 0 ? before.id : QString(), false };
        // The piece that now holds where the text was: of the same reply, or of its copy.
        QString holder;
        const QString* matched = nullptr;
        for (const Row& row : m_rows) {
            const auto* piece = row.entry.item.as<Segment>();
            if (!piece)
                continue;
            if (!matched || piece->source.constData() != matched->constData()) {
                if (piece->rowID != was->rowID && !continuesText(piece->source, was->source))
                    continue;
                matched = &piece->source;
                holder.clear();
            }
            if (holder.isEmpty() || piece->from <= was->from)
                holder = row.entry.id;
        }
        return { holder.isEmpty() && same >= 0 ? before.id : holder, false };
    };

    // The top of the viewport stays on the same text: the same row under its new identifier, or
    // the same share of the text in the row that now holds it.
    if (held.top && !followsEnd()) {
        const Found found = find(*held.top);
        const int row = rowIndex(found.id);
        const auto* was = held.top->item.as<Segment>();
        const auto* now = row >= 0 ? m_rows[size_t(row)].entry.item.as<Segment>() : nullptr;
        if (found.exact) {
            m_anchorID = found.id;
        } else if (was && now) {
            const qreal through = held.topHeight > 0
                ? std::clamp(qreal(m_anchorOffset) / held.topHeight, qreal(0), qreal(1))
                : 0;
            const qreal at = qreal(was->from) + through * qreal(was->textView().size());
            const qsizetype length = now->textView().size();
            const qreal share = length > 0
                ? std::clamp((at - qreal(now->from)) / qreal(length), qreal(0), qreal(1))
                : 0;
            m_anchorID = found.id;
            m_anchorOffset = qint64(share * m_rows[size_t(row)].height);
        }
    }

    bool tell = false;
    QString toldRow;
    if (held.current) {
        const Found found = find(*held.current);
        if (found.id != m_current || !found.exact) {
            m_current = found.id;
            if (!found.exact || m_currentAction >= int(rowActions(m_current).size()))
                m_currentAction = -1;
            // A row of another identifier is another object to assistive technology; a row that
            // shows other text is read again from its start.
            tell = true;
            toldRow = m_current;
        }
    }
    if (held.anchor && held.focus) {
        const Found anchor = find(*held.anchor);
        const Found focus = find(*held.focus);
        if (anchor.exact && focus.exact) {
            if (anchor.id != m_selection.anchor()->rowID
                || focus.id != m_selection.focus()->rowID) {
                TranscriptSelection::Place from = *m_selection.anchor();
                TranscriptSelection::Place to = *m_selection.focus();
                from.rowID = anchor.id;
                to.rowID = focus.id;
                m_selection.start(from);
                m_selection.extend(to);
            }
        } else {
            const TranscriptSelection before = m_selection;
            m_selection.clear();
            announceSelection(before);
            if (const QString& row = focus.id.isEmpty() ? anchor.id : focus.id; !row.isEmpty()) {
                if (TranscriptAccessible::listening())
                    if (auto* element = accessibleRow(rowIndex(row))) {
                        QAccessibleTextSelectionEvent cleared(element, 0, 0);
                        TranscriptAccessible::send(&cleared);
                    }
                // With the keyboard on the same text, it is told where it is now.
                if (row == m_current)
                    tell = true;
            }
        }
    }
    if (!toldRow.isEmpty())
        repaintRow(toldRow);
    if (tell)
        announceFocus();
}
