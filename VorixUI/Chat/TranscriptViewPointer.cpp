// The transcript's pointer: text selection across rows, links, the code blocks' copy controls
// and sideways scrolling of code. Kept apart from the list's layout and scrolling.
#include "TranscriptView.h"

#include "TranscriptCodeCopies.h"

#include "Core/Chat/MarkdownPieces.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Markdown/MarkdownLinks.h"
#include "VorixUI/Controls/LinkOpening.h"
#include "VorixUI/Controls/VorixToolTip.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace {
// Within this distance of the top or bottom edge a drag scrolls the list.
constexpr int autoScrollEdge = 24;
// Milliseconds between two calls of autoScrollStep. With steps of 4 to 60 that makes roughly 130
// to 2000 scroll units a second.
constexpr int autoScrollInterval = 30;
} // namespace

// Accepts a row number out of range, so callers can pass a lookup result straight in. Null also
// comes back for a row in range that holds no layout at the moment, so a valid row alone does not
// prove there is one.
const TranscriptRowLayout* TranscriptView::layoutFor(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_rows[size_t(row)].layout.get();
}

// Goes from viewport to row to body coordinates and stops at the first level that has nothing
// there. The row can be set while the layout is still null, so check the layout, or a body number
// of 0 or more, before using it.
TranscriptView::PointerHit TranscriptView::hitAt(const QPoint& point) const
{
    PointerHit hit;
    hit.row = rowAtViewportPoint(point);
    hit.layout = layoutFor(hit.row);
    if (!hit.layout)
        return hit;
    // Row coordinates: with m_top 1000, a point at y 50 and a row starting at 980, the local y is
    // 70.
    hit.local = QPointF(point.x(), qreal(m_top + point.y() - rowTop(hit.row)));
    hit.body = hit.layout->bodyAt(hit.local);
    if (hit.body >= 0) {
        hit.bodyLocal = hit.local - hit.layout->bodyRect(hit.body).topLeft();
        hit.hit = hit.layout->body(hit.body)->hitTest(hit.bodyLocal);
    }
    return hit;
}

// Unlike hitAt, this settles on the nearest place in the text, also for points in gaps, margins or
// outside the viewport. A drag can therefore leave the text and still extend the selection. Only
// an empty list gives a place without a row id, which the press handlers test for.
TranscriptSelection::Place TranscriptView::placeAt(const QPoint& point) const
{
    if (m_rows.empty())
        return {};
    // Holds the point inside the content: with 500 of content, a drag to 620 counts as 499 and so
    // lands in the last row instead of past it.
    const qint64 y = std::clamp<qint64>(m_top + point.y(), 0, contentHeight() - 1);
    const int row = std::clamp(rowAtContentY(y), 0, rowCount() - 1);
    const QString& id = m_rows[size_t(row)].entry.id;
    const TranscriptRowLayout* layout = layoutFor(row);
    const QPointF local(point.x(), qreal(y - rowTop(row)));
    // Taken for a row without a layout as well. In a row 40 high, y 15 gives the place before the
    // row and y 20 the place after it.
    if (!layout || layout->bodyCount() == 0) {
        // A row without text: the selection stops before or after it.
        const bool upper = local.y() < m_rows[size_t(row)].height / 2.0;
        return { id, upper ? TranscriptSelection::beforeRow : TranscriptSelection::afterRow, 0 };
    }
    // Between two bodies bodyAt finds none, and the nearest one stands in.
    int body = layout->bodyAt(local);
    if (body < 0)
        body = layout->nearestBody(local);
    const QRectF rect = layout->bodyRect(body);
    const TranscriptBody* text = layout->body(body);
    // Above the body means its start and below it its end, so a drag through the padding takes in
    // the whole text on that side.
    if (local.y() < rect.top())
        return { id, body, 0 };
    if (local.y() >= rect.bottom())
        return { id, body, text->endPosition() };
    // Only x needs clamping here, as y already lies within the body. A point in the side margin
    // then resolves at the edge of the line beside it.
    const QPointF inside(
        std::clamp(local.x(), rect.left(), rect.right()) - rect.left(), local.y() - rect.top());
    return { id, body, text->positionAt(inside) };
}

// Fills in what the list knows about one body: the hovered copy control, the blocks just copied
// and the selected range. Fields that do not apply keep the values the caller gave them.
void TranscriptView::paintBodyState(int row, int body, TranscriptBodyDrawState& state) const
{
    const QString& id = m_rows[size_t(row)].entry.id;
    if (id == m_hoveredCodeRow && body == m_hoveredCodeBody)
        state.hoveredCodeCopy = m_hoveredCodeBlock;
    state.copiedCodeBlocks = m_codeCopies->blocks(id, body);
    // The selection stores row ids, not numbers, so its rows are looked up afresh at each use and
    // follow the current order of the list.
    const auto span = m_selection.span([this](const QString& rowID) { return rowIndex(rowID); });
    if (!span)
        return;
    const TranscriptRowLayout* layout = layoutFor(row);
    if (!layout)
        return;
    if (const auto range
        = TranscriptSelection::rangeIn(*span, row, body, layout->body(body)->endPosition())) {
        state.selectionFrom = range->first;
        state.selectionTo = range->second;
    }
}

bool TranscriptView::hasSelection() const
{
    return m_selection.span([this](const QString& id) { return rowIndex(id); }).has_value();
}

// Walks the selected rows and the bodies inside them, adding the selected part of each. Bodies
// outside the range add neither text nor a separator.
QString TranscriptView::selectedText() const
{
    const auto span = m_selection.span([this](const QString& id) { return rowIndex(id); });
    if (!span)
        return {};
    QString selected;
    int lastRow = -1;
    for (int row = span->firstRow; row <= span->lastRow; ++row) {
        // Rows scrolled far away may have given their layout up: a passing one serves.
        std::unique_ptr<TranscriptRowLayout> made;
        const TranscriptRowLayout* layout = layoutFor(row);
        if (!layout) {
            // Owned by this turn of the loop and not stored in the row, so copying a long
            // selection does not leave layouts behind.
            made = TranscriptRowLayout::make(m_rows[size_t(row)].entry, m_layoutWidth, m_context,
                m_viewStates.value(m_rows[size_t(row)].entry.id));
            layout = made.get();
        }
        for (int body = 0; body < layout->bodyCount(); ++body) {
            const TranscriptBody* text = layout->body(body);
            const auto range = TranscriptSelection::rangeIn(*span, row, body, text->endPosition());
            if (!range)
                continue;
            // lastRow is the last row that gave a piece, not simply the row above. Pieces A and B
            // of one row and C of a later row become A, a blank line, B, the join for those two
            // rows, then C. Nothing goes before the first piece.
            if (lastRow >= 0)
                selected += lastRow == row
                    ? QStringLiteral("\n\n")
                    : TranscriptRowLayout::rowsJoin(
                        m_rows[size_t(lastRow)].entry, m_rows[size_t(row)].entry);
            selected += text->text(range->first, range->second);
            lastRow = row;
        }
    }
    return selected;
}

void TranscriptView::clearSelection() { setSelection({}); }

// Every change of the selection in this code comes through here, so that repainting, the
// announcement and the primary selection stay in step with m_selection.
void TranscriptView::setSelection(const TranscriptSelection& selection)
{
    // The old rows are repainted as well as the new ones; otherwise a shrinking selection would
    // leave its highlight on rows it no longer covers.
    repaintSelection(m_selection);
    const TranscriptSelection before = std::exchange(m_selection, selection);
    repaintSelection(m_selection);
    announceSelection(before);
    // A drag publishes its selection when it ends, not at every move.
    if (!m_selecting)
        publishPrimarySelection();
}

void TranscriptView::publishPrimarySelection() const
{
    // As in every X text view: what is selected is what a middle click pastes. An emptied
    // selection leaves the last one in place.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Asked before the text is gathered, because selectedText may have to lay rows out again.
    if (!clipboard->supportsSelection())
        return;
    const QString text = selectedText();
    if (!text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

// Repaints just the rows both selected and in view: a selection over rows 2 to 90 with rows 10 to
// 15 showing touches six. Called with the old and the new selection in turn by setSelection.
void TranscriptView::repaintSelection(const TranscriptSelection& selection)
{
    const auto span = selection.span([this](const QString& id) { return rowIndex(id); });
    if (!span)
        return;
    const int first = std::max(span->firstRow, std::max(0, rowAtContentY(m_top)));
    const int last = std::min(span->lastRow, rowAtContentY(m_top + viewport()->height()));
    for (int row = first; row <= last && row < rowCount(); ++row)
        repaintRow(m_rows[size_t(row)].entry.id);
}

// Selected text goes first; without any, the current row is copied as a whole.
void TranscriptView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
        return;
    }
    if (!m_current.isEmpty())
        copyRow(m_current);
}

void TranscriptView::copyCode(const QString& rowID, int body, int block)
{
    // From the row's own text: a row far from the viewport has no layout in the list, but its
    // code copies all the same (and a copy that cannot be made shows no "Copied").
    const TranscriptRowLayout* layout = readingLayout(rowID);
    // The body and block numbers come from an earlier hit, so they are checked against this layout
    // before use.
    if (!layout || !layout->body(body) || block < 0
        || block >= layout->body(body)->codeBlockCount())
        return;
    QString code = layout->body(body)->codeBlockText(block);
    // A code block cut between the pieces of a long reply copies whole: its other parts open
    // the rows below.
    if (layout->body(body)->codeBlockGoesOn(block)) {
        // Starts just below the block's own row: index 4 starts at 5. An index of -1 would give 0,
        // which the row > 0 test turns away.
        for (int row = rowIndex(rowID) + 1; row > 0 && row < rowCount(); ++row) {
            const auto* piece
                = m_rows[size_t(row)].entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
            // The pair holds the code that continues the block and whether it goes on beyond this
            // piece. A row that is no such piece ends the search.
            const auto part = piece ? MarkdownPieces::codeGoingOn(piece->packed) : std::nullopt;
            if (!part)
                break;
            code += QLatin1Char('\n') + part->first;
            if (!part->second)
                break;
        }
    }
    QGuiApplication::clipboard()->setMimeData(VorixMarkdown::codeClipboardData(code));
    // Comes last, after the clipboard has been filled, so the returns above leave the control
    // unmarked.
    m_codeCopies->press(rowID, body, block);
}

// Tries the copy control first, then the sideways bar, then a selection. True means the press was
// used up by one of the first two; false is returned even when a selection was begun.
bool TranscriptView::pointerPress(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const PointerHit hit = hitAt(point);
    if (hit.row >= 0 && hit.hit.kind == TranscriptBody::Hit::Kind::codeCopy) {
        copyCode(m_rows[size_t(hit.row)].entry.id, hit.body, hit.hit.codeBlock);
        return true;
    }
    if (hit.row >= 0 && hit.body >= 0) {
        // The bar under a wide block drags like a scroll bar.
        const qreal ratio = hit.layout->body(hit.body)->sidewaysBarRatio(hit.bodyLocal);
        // A positive ratio means the press is on a bar, and is also how far the code moves for
        // each pixel of the pointer.
        if (ratio > 0) {
            m_sidewaysDrag = SidewaysDrag { m_rows[size_t(hit.row)].entry.id, hit.body,
                hit.bodyLocal, ratio, point.x() };
            return true;
        }
    }
    m_pressPoint = point;
    // Only noted here. pointerRelease opens it, provided the pointer did not turn the click into a
    // drag.
    m_pressLink = hit.hit.kind == TranscriptBody::Hit::Kind::link ? hit.hit.link : QString();
    const TranscriptSelection::Place place = placeAt(point);
    if (place.rowID.isEmpty())
        return false;
    TranscriptSelection next = m_selection;
    // A third press counts when it follows the double click within the system's interval and close
    // to the same point. pointerDoubleClick starts the clock.
    const bool tripleClick = m_doubleClick.isValid()
        && m_doubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (point - m_doubleClickPoint).manhattanLength() <= QApplication::startDragDistance();
    // Stopped at any press that gets this far, so a fourth click begins an ordinary selection
    // again.
    m_doubleClick.invalidate();
    // A paragraph can be looked up only in a real body, hence the range check: places before or
    // after a row without text have none.
    if (tripleClick && place.body >= 0 && place.body < TranscriptSelection::afterRow) {
        const auto [from, to]
            = layoutFor(rowIndex(place.rowID))->body(place.body)->paragraphAt(place.position);
        next.select(place.rowID, place.body, from, to);
        m_selecting = false;
    } else if ((event->modifiers() & Qt::ShiftModifier) && next.anchor()) {
        // The earlier anchor stays and the other end moves to the press.
        next.extend(place);
        m_selecting = true;
    } else {
        next.start(place);
        m_selecting = true;
    }
    // m_selecting has to be settled by now: setSelection publishes a finished paragraph at once
    // but holds back a selection that is still being dragged.
    setSelection(next);
    return false;
}

// A sideways drag comes before a text selection, and the hover state is updated only when neither
// is under way.
void TranscriptView::pointerMove(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_sidewaysDrag && (event->buttons() & Qt::LeftButton)) {
        const TranscriptRowLayout* layout = layoutFor(rowIndex(m_sidewaysDrag->rowID));
        TranscriptBody* body = layout ? layout->body(m_sidewaysDrag->body) : nullptr;
        // From x 100 to 110 with a ratio of 3 the code moves by 30.
        const qreal dx = (point.x() - m_sidewaysDrag->lastX) * m_sidewaysDrag->ratio;
        // Moved on even when the block is at its end and does not scroll, so turning back moves
        // the code at once.
        m_sidewaysDrag->lastX = point.x();
        if (body && body->scrollSideways(m_sidewaysDrag->anchor, dx))
            repaintRow(m_sidewaysDrag->rowID);
        return;
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        // Once the pointer has gone this far the link is forgotten for good; coming back to it
        // before the release does not open it.
        if ((point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            m_pressLink.clear();
        // Kept for autoScrollStep, which runs from the timer and has no mouse event to ask.
        m_dragPoint = point;
        TranscriptSelection next = m_selection;
        next.extend(placeAt(point));
        setSelection(next);
        const bool nearEdge
            = point.y() < autoScrollEdge || point.y() > viewport()->height() - autoScrollEdge;
        // Started only when idle: starting a running timer again at each move would keep putting
        // off its next tick.
        if (nearEdge && !m_autoScroll->isActive())
            m_autoScroll->start(autoScrollInterval);
        else if (!nearEdge)
            m_autoScroll->stop();
        return;
    }
    updatePointerCursor(point);
}

// True when the release ended a sideways drag or opened a link.
bool TranscriptView::pointerRelease(QMouseEvent* event)
{
    m_autoScroll->stop();
    if (std::exchange(m_sidewaysDrag, std::nullopt))
        return true;
    const bool wasSelecting = m_selecting;
    m_selecting = false;
    // Double and triple clicks leave m_selecting false, and theirs was published when it was set.
    if (wasSelecting)
        publishPrimarySelection();
    // Taken out whatever happens next, so no link is left over for a later release.
    const QString link = std::exchange(m_pressLink, QString());
    if (link.isEmpty() || !wasSelecting)
        return false;
    // The release must be over the same address as the press, so sliding from one link to another
    // opens neither.
    const PointerHit hit = hitAt(event->position().toPoint());
    if (hit.hit.kind != TranscriptBody::Hit::Kind::link || hit.hit.link != link)
        return false;
    // A click on a link opens it: the empty selection the press began is no selection.
    clearSelection();
    openLink(link);
    return true;
}

// Selects the word under the pointer. False for other buttons and for places without text leaves
// the event to the caller.
bool TranscriptView::pointerDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint point = event->position().toPoint();
    const TranscriptSelection::Place place = placeAt(point);
    if (place.rowID.isEmpty() || place.body < 0 || place.body >= TranscriptSelection::afterRow)
        return false;
    const auto [from, to]
        = layoutFor(rowIndex(place.rowID))->body(place.body)->wordAt(place.position);
    TranscriptSelection next;
    next.select(place.rowID, place.body, from, to);
    setSelection(next);
    m_selecting = false;
    m_pressLink.clear();
    // Opens the short time in which the next press counts as a triple click.
    m_doubleClick.start();
    m_doubleClickPoint = point;
    return true;
}

// One timer tick of a drag held near an edge: it scrolls, then extends the selection, so the
// selection grows even while the mouse is still.
void TranscriptView::autoScrollStep()
{
    if (!m_selecting) {
        m_autoScroll->stop();
        return;
    }
    // Faster the further the pointer is past the edge.
    int step = 0;
    // With an edge of 24, y 10 scrolls up by 14, y 22 by the least step of 4, and y -100 by the
    // most, 60.
    if (m_dragPoint.y() < autoScrollEdge)
        step = -std::clamp(autoScrollEdge - m_dragPoint.y(), 4, 60);
    else if (m_dragPoint.y() > viewport()->height() - autoScrollEdge)
        step = std::clamp(m_dragPoint.y() - (viewport()->height() - autoScrollEdge), 4, 60);
    if (step == 0) {
        m_autoScroll->stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + step);
    TranscriptSelection next = m_selection;
    // Done after the bar has moved, so the unchanged pointer position picks up the text now
    // beneath it.
    next.extend(placeAt(m_dragPoint));
    setSelection(next);
}

// False when there is no body, no sideways movement, or nothing that moved, so the caller can
// still scroll the list.
bool TranscriptView::wheelSideways(QWheelEvent* event)
{
    const PointerHit hit = hitAt(event->position().toPoint());
    if (hit.body < 0)
        return false;
    // Touchpads give pixels, wheels give angles; Shift turns the wheel sideways.
    const QPoint delta
        = event->pixelDelta().isNull() ? event->angleDelta() / 3 : event->pixelDelta();
    qreal dx = -delta.x();
    if (dx == 0 && (event->modifiers() & Qt::ShiftModifier))
        dx = -delta.y();
    if (dx == 0)
        return false;
    TranscriptBody* body = hit.layout->body(hit.body);
    if (!body->scrollSideways(hit.bodyLocal, dx))
        return false;
    repaintRow(m_rows[size_t(hit.row)].entry.id);
    return true;
}

// True as soon as a wide block is in view, even if it is already at its end. Just the first such
// block in the current row moves.
bool TranscriptView::keySideways(int direction)
{
    const int row = rowIndex(m_current);
    const TranscriptRowLayout* layout = layoutFor(row);
    if (!layout)
        return false;
    // The part of the row in view, in row coordinates: the block the reader sees moves.
    const QRectF shown(0, qreal(m_top - rowTop(row)), viewport()->width(), viewport()->height());
    constexpr qreal step = 48;
    for (int index = 0; index < layout->bodyCount(); ++index) {
        TranscriptBody* body = layout->body(index);
        const QPointF origin = layout->bodyRect(index).topLeft();
        for (const QRectF& block : body->sidewaysScrollables()) {
            if (!shown.intersects(block.translated(origin)))
                continue;
            // The centre serves to tell the body which block is meant.
            if (body->scrollSideways(block.center(), direction * step))
                repaintRow(m_current);
            return true;
        }
    }
    return false;
}

// Does two jobs from one hit: it keeps the hovered copy control up to date and chooses the cursor.
void TranscriptView::updatePointerCursor(const QPoint& point)
{
    const PointerHit hit = hitAt(point);
    QString codeRow;
    int codeBody = -1;
    int codeBlock = -1;
    if (hit.hit.kind == TranscriptBody::Hit::Kind::codeCopy) {
        codeRow = m_rows[size_t(hit.row)].entry.id;
        codeBody = hit.body;
        codeBlock = hit.hit.codeBlock;
    }
    // Without this test each small move of the mouse would repaint rows. On a change both are
    // repainted, one to drop the highlight and one to show it.
    if (codeRow != m_hoveredCodeRow || codeBody != m_hoveredCodeBody
        || codeBlock != m_hoveredCodeBlock) {
        const QString previous = m_hoveredCodeRow;
        m_hoveredCodeRow = codeRow;
        m_hoveredCodeBody = codeBody;
        m_hoveredCodeBlock = codeBlock;
        repaintRow(previous);
        repaintRow(codeRow);
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    // The row's copy button counts only while its row is hovered or shows its feedback; elsewhere
    // the same area keeps the cursor of what lies there.
    const bool onCopy = hit.layout && !hit.layout->copyButton().isEmpty()
        && hit.layout->copyButton().contains(hit.local)
        && (m_rows[size_t(hit.row)].entry.id == m_hovered
            || m_copyFeedback.contains(m_rows[size_t(hit.row)].entry.id));
    if (onCopy || (hit.layout && hit.layout->regionAt(hit.local))
        || hit.hit.kind == TranscriptBody::Hit::Kind::link
        || hit.hit.kind == TranscriptBody::Hit::Kind::codeCopy)
        shape = Qt::PointingHandCursor;
    else if (hit.hit.kind == TranscriptBody::Hit::Kind::text)
        shape = Qt::IBeamCursor;
    viewport()->setCursor(shape);
}

// Links show their address and copy controls their name, which depends on whether that block was
// just copied. Over anything else the tip is taken down.
void TranscriptView::showLinkToolTip(const QPoint& point, const QPoint& global)
{
    const PointerHit hit = hitAt(point);
    if (hit.hit.kind == TranscriptBody::Hit::Kind::link) {
        // The address as written, never read as markup.
        VorixToolTip::show(global, hit.hit.link, viewport());
        return;
    }
    if (hit.hit.kind == TranscriptBody::Hit::Kind::codeCopy) {
        const bool copied
            = m_codeCopies->shows(m_rows[size_t(hit.row)].entry.id, hit.body, hit.hit.codeBlock);
        QToolTip::showText(global, TranscriptRowAction::codeCopyName(1, copied), viewport());
        return;
    }
    VorixToolTip::hide();
}

// Empty when the point is not on a link.
QString TranscriptView::linkAt(const QPoint& position) const
{
    const PointerHit hit = hitAt(position);
    return hit.hit.kind == TranscriptBody::Hit::Kind::link ? hit.hit.link : QString();
}

void TranscriptView::addLinkItems(const QString& link, QMenu* menu)
{
    QAction* copy = menu->addAction(VorixL10n::text(VorixL10n::Key::chatCopyLink));
    copy->setObjectName(QStringLiteral("copyLink"));
    // The link is captured by value, because the action is triggered after this call has returned.
    connect(
        copy, &QAction::triggered, this, [link] { QGuiApplication::clipboard()->setText(link); });
}

// An address that isOpenableLink turns down is dropped without a word, and what opens is the form
// linkToOpen gives back.
void TranscriptView::openLink(const QString& href)
{
    const QUrl url(href);
    if (VorixMarkdown::isOpenableLink(url))
        LinkOpening::open(VorixMarkdown::linkToOpen(url), this);
}
