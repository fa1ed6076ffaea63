#include "TranscriptView.h"

#include "JumpToLatestButton.h"
#include "TranscriptAccessible.h"
#include "TranscriptCodeCopies.h"
#include "TranscriptIslands.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/AsyncKit.h"
#include "Support/EventLoopTurn.h"
#include "VorixUI/Controls/ContinuousAnimation.h"
#include "VorixUI/Controls/EmojiMeasuring.h"
#include "VorixUI/Controls/VorixSpinner.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <climits>

using Role = VorixTheme::ColorRole;

namespace {
constexpr int topPadding = 20;
constexpr int bottomPadding = 20;
constexpr int triggerHeight = 24;
constexpr int nearBottomDistance = 40;
constexpr int jumpInset = 16;
// Layouts kept for rows away from the viewport; beyond it the least recently painted go.
constexpr int layoutCap = 300;
constexpr int evictionsPerFrame = 16;
// Idle layout ahead of the scroll works in slices this long, so input is never held up.
constexpr int idleSliceMilliseconds = 4;
// A turn that spent this long on other work has taken its frame: idle layout waits for another.
constexpr double frameMilliseconds = 16;
constexpr int followDurationMilliseconds = 200;
constexpr int copyFeedbackMilliseconds = 1500;
// How long the top row may stay in view, with more to load and nothing loading, before the
// older messages are asked for again.
constexpr int olderAskAgainMilliseconds = 2000;
// The pulses' period, and the frame interval of everything that moves in the rows.
constexpr int pulsePeriodMilliseconds = 900;
constexpr int animationFrameMilliseconds = 33;
constexpr int disclosureTurnMilliseconds = 200;

// Room for the rows that messages sent and replies streamed add to a list built whole (a session
// opened, a page of older messages put in front): growing a list of ten thousand rows moves every
// row, which a send must not pay for.
size_t withRoomToGrow(qsizetype count) { return size_t(count + count / 2 + 64); }

// Rows are rebuilt from the messages on every streamed delta, and almost every row comes back
// holding the very same text buffers. Comparing buffer identity first makes the diff of a long
// session cheap; only rows whose buffers differ are compared by value.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}
template <typename T> bool sameList(const QList<T>& a, const QList<T>& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

bool sameMessage(const ChatMessageDisplay& a, const ChatMessageDisplay& b)
{
    if (&a == &b)
        return true;
    const bool identical = sameText(a.id, b.id) && a.role == b.role && sameText(a.body, b.body)
        && sameText(a.modelName, b.modelName) && a.createdAt == b.createdAt
        && sameList(a.toolCalls, b.toolCalls) && a.isStreaming == b.isStreaming
        && a.isHidden == b.isHidden && a.metadata.isSharedWith(b.metadata)
        && a.streamingPhase == b.streamingPhase
        && sameText(a.streamingToolLabel, b.streamingToolLabel)
        && sameText(a.streamingProgressLabel, b.streamingProgressLabel)
        && sameText(a.liveReasoning, b.liveReasoning)
        && sameText(a.assistantTurnID, b.assistantTurnID)
        && a.segments.has_value() == b.segments.has_value()
        && (!a.segments || sameList(*a.segments, *b.segments))
        && sameText(a.requestID, b.requestID);
    return identical || a == b;
}

bool sameEntry(const ChatTranscriptEntry& a, const ChatTranscriptEntry& b)
{
    if (a.item.kind() != b.item.kind() || a.id != b.id)
        return false;
    if (const auto* user = a.item.as<ChatTranscriptItem::UserMessage>()) {
        const auto* other = b.item.as<ChatTranscriptItem::UserMessage>();
        if (user->pieced() != other->pieced() || user->from != other->from || user->to != other->to
            || user->morePieces != other->morePieces)
            return false;
    }
    if (const ChatMessageDisplay* message = a.item.message())
        return sameMessage(*message, *b.item.message());
    if (const auto* segment = a.item.as<ChatTranscriptItem::AssistantTextSegment>()) {
        return *segment == *b.item.as<ChatTranscriptItem::AssistantTextSegment>();
    }
    return a == b;
}
} // namespace

TranscriptView::TranscriptView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    TranscriptAccessible::installFactory();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Opaque and painted whole by the view, so scrolling blits and repaints only the new strip.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    m_layoutWidth = viewport()->width();

    m_jump = new JumpToLatestButton(viewport());
    m_jump->setObjectName(QStringLiteral("jumpToLatest"));
    m_jump->hide();
    connect(m_jump, &QAbstractButton::clicked, this, [this] { scrollToLatest(true); });
    // Emoji never seen before are measured within a turn's budget wherever the view meets them:
    // laying a row out (its text) and painting it (code lines, measured only when drawn). Past
    // the budget they are queued and stand as placeholders. Whatever was laid out or painted
    // with placeholders is laid out or painted again once they are measured, and is then as it
    // would have been with every emoji measured at once.
    connect(&EmojiMeasuring::shared(), &EmojiMeasuring::measured, this, [this] {
        if (m_paintAwaitsEmoji) {
            m_paintAwaitsEmoji = false;
            viewport()->update();
        }
        bool any = false;
        for (Row& row : m_rows) {
            if (!row.awaitsEmoji)
                continue;
            row.awaitsEmoji = false;
            row.layout.reset();
            row.exactWidth = -1;
            any = true;
        }
        if (any)
            settle();
    });

    m_followAnimation = new QVariantAnimation(this);
    m_followAnimation->setDuration(followDurationMilliseconds);
    m_followAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_followAnimation->setStartValue(0.0);
    m_followAnimation->setEndValue(1.0);
    connect(m_followAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qint64 start = m_followAnimation->property("start").toLongLong();
        // The end is read on every step: content that grows during the animation is followed.
        setTop(start + qint64(qreal(maxTop() - start) * v.toReal()), true);
    });
    connect(m_followAnimation, &QVariantAnimation::finished, this, [this] {
        m_followEnd = true;
        setTop(maxTop(), true);
    });

    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(0);
    connect(m_idleTimer, &QTimer::timeout, this, &TranscriptView::idleLayout);
    Vorix::EventLoopTurn::follow();

    m_animationTimer = new QTimer(this);
    m_animationTimer->setInterval(animationFrameMilliseconds);
    connect(m_animationTimer, &QTimer::timeout, this, &TranscriptView::animationStep);
    m_animationClock.start();

    m_islands = new TranscriptIslands(viewport());
    m_islands->onHeightChanged = [this](const QString& id) { relayoutRow(id); };
    m_context.islandHeight = [this](const ChatTranscriptEntry& entry, int width) {
        return m_islands->height(entry, width);
    };
    m_codeCopies = new TranscriptCodeCopies(this);
    connect(m_codeCopies, &TranscriptCodeCopies::changed, this, &TranscriptView::repaintRow);
    m_autoScroll = new QTimer(this);
    connect(m_autoScroll, &QTimer::timeout, this, &TranscriptView::autoScrollStep);
    m_announceTimer = new QTimer(this);
    m_announceTimer->setSingleShot(true);
    connect(m_announceTimer, &QTimer::timeout, this, &TranscriptView::announcePending);
    m_announceClock.start();

    // A turn a second, near enough, at the animation clock's steps.
    m_spinner = new ContinuousAnimation(960, this);
    connect(m_spinner, &ContinuousAnimation::stepped, this, [this](double phase) {
        m_spinnerAngle = int(phase * 360);
        // Only the spinner turns.
        viewport()->update(loadOlderSpinnerRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    // A request can go nowhere without the view seeing it: turned away while the session was
    // busy, or answered by a page another load made stale, all within one frame. The top row
    // still in view then asks again after a rest.
    m_olderAskAgain = new QTimer(this);
    m_olderAskAgain->setSingleShot(true);
    m_olderAskAgain->setInterval(olderAskAgainMilliseconds);
    connect(m_olderAskAgain, &QTimer::timeout, this, [this] {
        m_triggerVisible = false;
        checkLoadOlderTrigger();
    });
    syncScrollBar();
}

TranscriptView::~TranscriptView() { dropAccessibleRows(true); }

QAccessibleInterface* TranscriptView::accessibleRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const QString& id = m_rows[size_t(row)].entry.id;
    auto found = m_accessibleRows.constFind(id);
    if (found != m_accessibleRows.cend())
        return QAccessible::accessibleInterface(*found);
    auto* element = new TranscriptRowAccessible(const_cast<TranscriptView*>(this), id);
    m_accessibleRows.insert(id, QAccessible::registerAccessibleInterface(element));
    return element;
}

void TranscriptView::dropAccessibleRows(bool all)
{
    for (auto it = m_accessibleRows.begin(); it != m_accessibleRows.end();) {
        if (all || !m_index.contains(it.key())) {
            if (!all && TranscriptAccessible::listening()) {
                QAccessibleEvent gone(
                    QAccessible::accessibleInterface(it.value()), QAccessible::ObjectDestroyed);
                TranscriptAccessible::send(&gone);
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_accessibleRows.erase(it);
        } else {
            ++it;
        }
    }
}

QString TranscriptView::rowID(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].entry.id : QString();
}

int TranscriptView::headerHeight() const
{
    return topPadding + (loadOlderRowShown() ? triggerHeight + TranscriptRowLayout::rowSpacing : 0);
}

qint64 TranscriptView::rowTop(int row) const { return headerHeight() + m_heights.top(row); }

qint64 TranscriptView::contentHeight() const
{
    const qint64 rows = m_rows.empty() ? 0 : m_heights.total() - TranscriptRowLayout::rowSpacing;
    return headerHeight() + rows + bottomPadding;
}

qint64 TranscriptView::maxTop() const
{
    return std::max<qint64>(0, contentHeight() - viewport()->height());
}

int TranscriptView::rowAtContentY(qint64 y) const { return m_heights.rowAt(y - headerHeight()); }

QRect TranscriptView::loadOlderRect() const
{
    return QRect(0, int(topPadding - m_top), viewport()->width(), triggerHeight);
}

QRectF TranscriptView::loadOlderSpinnerRect() const
{
    const QRect trigger = loadOlderRect();
    return QRectF(trigger.center().x() - 8, trigger.top() + 4, 16, 16).adjusted(2, 2, -2, -2);
}

QRect TranscriptView::rowRect(const QString& id) const
{
    const int row = rowIndex(id);
    if (row < 0)
        return {};
    return QRect(0, int(rowTop(row) - m_top), viewport()->width(), m_rows[size_t(row)].height);
}

QString TranscriptView::rowAccessibleName(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const QString name = TranscriptRowLayout::accessibleName(
        m_rows[size_t(row)].entry, m_context, readingLayout(m_rows[size_t(row)].entry.id));
    // The pieces of a long reply or message begin alike ("Continued, ..."): each says which it
    // is.
    const auto piece = [this](int index) {
        return index >= 0 && index < rowCount() ? m_rows[size_t(index)].entry.item.piece()
                                                : std::nullopt;
    };
    const auto own = piece(row);
    if (!own)
        return name;
    const auto samePiece = [&](const std::optional<ChatTranscriptItem::Piece>& other) {
        return other && other->text == own->text;
    };
    int first = row;
    while (samePiece(piece(first - 1)))
        --first;
    int last = row;
    while (samePiece(piece(last + 1)))
        ++last;
    const QString part = VorixL10n::text(VorixL10n::Key::chatMessagePart,
        { { u"index", QString::number(row - first + 1) },
            { u"count", QString::number(last - first + 1) } });
    // After "Continued" where the piece says it, else first.
    const QString continued
        = VorixL10n::text(VorixL10n::Key::chatMessageContinued) + QStringLiteral(", ");
    if (own->index > 0 && name.startsWith(continued))
        return continued + part + QStringLiteral(", ") + name.mid(continued.size());
    return name.isEmpty() ? part : part + QStringLiteral(", ") + name;
}

void TranscriptView::rebuildHeights()
{
    std::vector<qint64> heights;
    heights.reserve(m_rows.size());
    for (const Row& row : m_rows)
        heights.push_back(row.height + TranscriptRowLayout::gapBelow(row.entry));
    m_heights.reset(heights);
}

void TranscriptView::updateAnchor()
{
    if (m_rows.empty()) {
        m_anchorID.clear();
        m_anchorOffset = m_top;
        return;
    }
    const int row = std::max(0, rowAtContentY(m_top));
    m_anchorID = m_rows[size_t(row)].entry.id;
    m_anchorOffset = m_top - rowTop(row);
}

bool TranscriptView::keyboardOnAControl() const { return hasFocus() && m_currentAction >= 0; }

bool TranscriptView::followsEnd() const { return m_followEnd && !keyboardOnAControl(); }

void TranscriptView::restoreFromAnchor()
{
    if (followsEnd()) {
        m_top = maxTop();
        return;
    }
    const int row = rowIndex(m_anchorID);
    if (row >= 0)
        m_top = rowTop(row) + m_anchorOffset;
    m_top = std::clamp<qint64>(m_top, 0, maxTop());
}

bool TranscriptView::layOutRow(int index)
{
    Row& row = m_rows[size_t(index)];
    row.lastUsed = ++m_useClock;
    if (row.layout && row.exactWidth == m_layoutWidth)
        return false;
    if (!row.layout)
        ++m_layoutCount;
    // Emoji never seen before are measured later, in slices, past the first few: a reply of a
    // thousand distinct ones would hold the GUI thread for most of a second.
    EmojiMeasuring::Budget budget;
    row.layout = TranscriptRowLayout::make(
        row.entry, m_layoutWidth, m_context, m_viewStates.value(row.entry.id));
    // Kept until they are measured: a layout made again meanwhile may reuse the same body.
    if (budget.deferred() > 0)
        row.awaitsEmoji = true;
    row.exactWidth = m_layoutWidth;
    // A widget row laid out while painting is placed once the frame is done.
    if (!row.layout->islandRect().isEmpty())
        QMetaObject::invokeMethod(this, &TranscriptView::placeIslands, Qt::QueuedConnection);
    if (row.layout->height() == row.height)
        return false;
    row.height = row.layout->height();
    m_heights.set(index, row.height + TranscriptRowLayout::gapBelow(row.entry));
    if (m_firstHeightChange < 0 || index < m_firstHeightChange)
        m_firstHeightChange = index;
    return true;
}

bool TranscriptView::layOutVisibleRows()
{
    if (m_rows.empty())
        return false;
    bool changed = false;
    // A corrected height can bring other rows into view; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        const int first = std::max(0, rowAtContentY(m_top));
        const int last = std::max(0, rowAtContentY(m_top + viewport()->height()));
        for (int row = first; row <= last; ++row)
            any |= layOutRow(row);
        if (!any)
            break;
        changed = true;
        restoreFromAnchor();
    }
    evictLayouts();
    return changed;
}

void TranscriptView::evictLayouts()
{
    if (m_layoutCount <= layoutCap + layoutCap / 5)
        return;
    const int first = std::max(0, rowAtContentY(m_top));
    const int last = std::max(0, rowAtContentY(m_top + viewport()->height()));
    std::vector<std::pair<quint64, int>> held;
    held.reserve(size_t(m_layoutCount));
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows[size_t(i)].layout && (i < first || i > last))
            held.emplace_back(m_rows[size_t(i)].lastUsed, i);
    std::sort(held.begin(), held.end());
    // The height stays: only the laid-out text goes. Destroying a layout costs up to a tenth of
    // a millisecond, so a frame drops only a few; the next frames drop the rest.
    int dropped = 0;
    for (const auto& [used, index] : held) {
        if (m_layoutCount <= layoutCap || dropped == evictionsPerFrame)
            break;
        m_rows[size_t(index)].layout.reset();
        --m_layoutCount;
        ++dropped;
    }
}

bool TranscriptView::dropFarLayouts()
{
    // Once the rows around the viewport are laid out, the text laid out for rows the user has
    // left goes too (their exact heights stay): a long session read from top to end holds a few
    // screens of documents, not the last few hundred rows'. Scrolling back lays them out again,
    // as the first pass did.
    const qint64 page = viewport()->height();
    const int first = std::max(0, rowAtContentY(m_top - 2 * page));
    const int last = std::max(0, rowAtContentY(m_top + 3 * page));
    int dropped = 0;
    for (int i = 0; i < rowCount(); ++i) {
        if (i >= first && i <= last) {
            i = last;
            continue;
        }
        Row& row = m_rows[size_t(i)];
        if (!row.layout)
            continue;
        if (dropped == evictionsPerFrame)
            return true;
        row.layout.reset();
        --m_layoutCount;
        ++dropped;
    }
    return false;
}

void TranscriptView::scheduleIdleLayout()
{
    if (!m_idleTimer->isActive())
        m_idleTimer->start();
}

void TranscriptView::idleLayout()
{
    if (m_rows.empty())
        return;
    // Laid out in a turn of its own when this one already took a frame (a row laid out in view,
    // emoji measured).
    if (Vorix::EventLoopTurn::shouldWait(frameMilliseconds, m_idleWaits)) {
        ++m_idleWaits;
        m_idleTimer->start();
        return;
    }
    m_idleWaits = 0;
    // Exact heights for a screen above and below, nearest first, in short slices.
    QElapsedTimer clock;
    clock.start();
    const qint64 page = viewport()->height();
    const int first = std::max(0, rowAtContentY(m_top - page));
    const int last = std::max(0, rowAtContentY(m_top + 2 * page));
    const int middle = std::max(0, rowAtContentY(m_top));
    bool changed = false;
    bool finished = true;
    for (int step = 0; middle + step <= last || middle - step >= first; ++step) {
        for (int row : { middle + step, middle - step - 1 }) {
            if (row < first || row > last || row >= rowCount())
                continue;
            if (m_rows[size_t(row)].exactWidth == m_layoutWidth)
                continue;
            changed |= layOutRow(row);
        }
        if (clock.elapsed() >= idleSliceMilliseconds) {
            finished = false;
            break;
        }
    }
    if (changed) {
        // Rows above the anchor moved the offset, not the picture; below the viewport nothing
        // shows. Only the scroll bar needs the new sums.
        const qint64 before = m_top;
        restoreFromAnchor();
        m_firstHeightChange = -1;
        syncScrollBar();
        if (before != m_top)
            updateAnchor();
    }
    evictLayouts();
    if (!finished || dropFarLayouts())
        m_idleTimer->start();
}

void TranscriptView::syncScrollBar()
{
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::min<qint64>(maxTop(), INT_MAX)));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(20);
    bar->setValue(int(std::min<qint64>(m_top, INT_MAX)));
    m_syncing = false;
    placeIslands();
}

void TranscriptView::setTop(qint64 top, bool repaint)
{
    top = std::clamp<qint64>(top, 0, maxTop());
    const qint64 dy = m_top - top;
    m_top = top;
    updateAnchor();
    m_firstHeightChange = -1;
    const bool relaid = layOutVisibleRows();
    if (relaid)
        updateAnchor();
    m_firstHeightChange = -1;
    syncScrollBar();
    if (repaint) {
        if (relaid || std::abs(dy) >= viewport()->height())
            viewport()->update();
        else if (dy != 0)
            viewport()->scroll(0, int(dy));
        // The blit moved the widget rows too; put them back where their rows are.
        placeIslands();
    }
    placeJumpButton();
    updateBottomState();
    checkLoadOlderTrigger();
    scheduleIdleLayout();
}

void TranscriptView::scrollContentsBy(int, int)
{
    if (m_syncing)
        return;
    // The reader moved the list (wheel, keys, scroll bar): stop following.
    m_followAnimation->stop();
    m_followEnd = false;
    setTop(verticalScrollBar()->value(), true);
    m_followEnd = m_top >= maxTop();
}

void TranscriptView::scrollToLatest(bool animated)
{
    if (!animated || !isVisible()) {
        m_followAnimation->stop();
        m_followEnd = true;
        setTop(maxTop(), true);
        return;
    }
    if (m_followAnimation->state() == QAbstractAnimation::Running)
        return;
    m_followEnd = false;
    m_followAnimation->setProperty("start", m_top);
    m_followAnimation->start();
}

void TranscriptView::updateBottomState()
{
    const bool atBottom = contentHeight() - nearBottomDistance <= m_top + viewport()->height();
    m_jump->setVisible(!atBottom && !m_rows.empty());
    if (atBottom == m_atBottom)
        return;
    m_atBottom = atBottom;
    Q_EMIT atBottomChanged(atBottom);
}

void TranscriptView::checkLoadOlderTrigger()
{
    const bool visible = loadOlderRowShown() && topPadding < m_top + viewport()->height()
        && topPadding + triggerHeight > m_top && viewport()->height() > 0;
    const bool appeared = visible && !m_triggerVisible;
    m_triggerVisible = visible;
    if (visible && m_loadingOlder) {
        m_spinner->start();
    } else {
        m_spinner->stop();
    }
    // Once per appearance of the row, and only while there is more to load.
    const bool canAsk = visible && m_hasMore && !m_loadingOlder && !m_busy;
    if (appeared && canAsk)
        Q_EMIT loadOlderRequested();
    if (!canAsk)
        m_olderAskAgain->stop();
    else if (!m_olderAskAgain->isActive())
        m_olderAskAgain->start();
}

void TranscriptView::placeJumpButton()
{
    const QSize size = m_jump->size();
    const int margin = JumpToLatestButton::shadowMargin;
    m_jump->move(viewport()->width() - jumpInset - size.width() + margin,
        viewport()->height() - jumpInset - size.height() + margin);
}

void TranscriptView::dropLayout(Row& row)
{
    if (row.layout)
        --m_layoutCount;
    row.layout.reset();
    row.exactWidth = -1;
}

void TranscriptView::replaceTail(const QList<ChatTranscriptEntry>& entries, int first,
    std::vector<int>& changed, QStringList& finished, QList<int>& created)
{
    // The old tail by identifier: a row that stays keeps its layout and height.
    QHash<QString, int> oldTail;
    for (int i = first; i < rowCount(); ++i) {
        const QString& id = m_rows[size_t(i)].entry.id;
        oldTail.insert(id, i);
        m_index.remove(id);
    }
    std::vector<Row> tail;
    tail.reserve(size_t(entries.size() - first));
    for (qsizetype i = first; i < entries.size(); ++i) {
        const ChatTranscriptEntry& entry = entries[i];
        const int old = oldTail.value(entry.id, -1);
        if (old >= 0) {
            // A repeated identifier cannot take the same row twice.
            oldTail.remove(entry.id);
            Row& kept = m_rows[size_t(old)];
            if (!sameEntry(kept.entry, entry)) {
                kept.entry = entry;
                dropLayout(kept);
                touch(kept);
                changed.push_back(int(i));
            }
            tail.push_back(std::move(kept));
            continue;
        }
        Row row(entry);
        row.height = TranscriptRowLayout::estimateHeight(entry, m_layoutWidth);
        touch(row);
        tail.push_back(std::move(row));
        changed.push_back(int(i));
    }
    // What is left of the old tail went.
    for (auto it = oldTail.cbegin(); it != oldTail.cend(); ++it) {
        Row& gone = m_rows[size_t(it.value())];
        if (const auto* live = gone.entry.item.as<ChatTranscriptItem::AssistantLiveActivity>())
            finished.append(live->rowID);
        if (gone.layout)
            --m_layoutCount;
        m_viewStates.remove(it.key());
        if (auto element = m_accessibleRows.find(it.key()); element != m_accessibleRows.end()) {
            if (TranscriptAccessible::listening()) {
                QAccessibleEvent destroyed(
                    QAccessible::accessibleInterface(*element), QAccessible::ObjectDestroyed);
                TranscriptAccessible::send(&destroyed);
            }
            QAccessible::deleteAccessibleInterface(*element);
            m_accessibleRows.erase(element);
        }
    }
    m_rows.erase(m_rows.begin() + first, m_rows.end());
    m_heights.truncate(first);
    for (Row& row : tail) {
        m_index.insert(row.entry.id, rowCount());
        m_heights.append(row.height + TranscriptRowLayout::gapBelow(row.entry));
        if (!m_accessibleRows.contains(row.entry.id))
            created.append(rowCount());
        m_rows.push_back(std::move(row));
    }
}

void TranscriptView::setEntries(
    const QList<ChatTranscriptEntry>& entries, qsizetype firstChangedRow)
{
    const HeldRows held = heldRows();
    const QString oldLast = m_rows.empty() ? QString() : m_rows.back().entry.id;
    const bool hadRows = !m_rows.empty();
    const bool wasAtBottom = m_atBottom;
    const qint64 oldTop = m_top;
    const int first = int(
        std::clamp<qsizetype>(firstChangedRow, 0, std::min<qsizetype>(entries.size(), rowCount())));

    bool sameShape = qsizetype(m_rows.size()) == entries.size();
    for (qsizetype i = first; sameShape && i < entries.size(); ++i)
        sameShape = m_rows[size_t(i)].entry.id == entries[i].id;

    std::vector<int> changed;
    // Rows that were there and changed: told to assistive technology once laid out.
    QStringList grown;
    // Replies whose live row went: they stopped streaming.
    QStringList finished;
    // From this row down everything may have moved (rows came or went).
    int movedFrom = -1;
    // Rows new to assistive technology, told once laid out; and the rows before a whole new
    // list, to find them.
    QList<int> created;
    QSet<QString> before;
    if (sameShape) {
        for (qsizetype i = first; i < entries.size(); ++i) {
            Row& row = m_rows[size_t(i)];
            if (sameEntry(row.entry, entries[i]))
                continue;
            row.entry = entries[i];
            // The old height stays the estimate: a growing row changes little per delta.
            dropLayout(row);
            touch(row);
            changed.push_back(int(i));
        }
        if (changed.empty())
            return;
        for (int row : changed)
            grown.append(m_rows[size_t(row)].entry.id);
    } else if (first > 0) {
        QSet<QString> kept;
        for (int i = first; i < rowCount(); ++i)
            kept.insert(m_rows[size_t(i)].entry.id);
        replaceTail(entries, first, changed, finished, created);
        movedFrom = first;
        // A row that grew while others came or went (a reply streams on as its live row goes).
        for (int row : changed)
            if (kept.contains(m_rows[size_t(row)].entry.id))
                grown.append(m_rows[size_t(row)].entry.id);
    } else {
        if (TranscriptAccessible::listening()) {
            before.reserve(qsizetype(m_rows.size()));
            for (const Row& row : m_rows)
                before.insert(row.entry.id);
        }
        std::vector<Row> rows;
        rows.reserve(withRoomToGrow(entries.size()));
        for (const ChatTranscriptEntry& entry : entries) {
            const int old = m_index.value(entry.id, -1);
            if (old >= 0 && m_rows[size_t(old)].entry.id == entry.id) {
                Row& kept = m_rows[size_t(old)];
                if (!sameEntry(kept.entry, entry)) {
                    kept.entry = entry;
                    kept.layout.reset();
                    kept.exactWidth = -1;
                    touch(kept);
                    grown.append(entry.id);
                }
                rows.push_back(std::move(kept));
                // A repeated identifier cannot take the same row twice.
                kept.entry.id.clear();
                continue;
            }
            Row row(entry);
            row.height = TranscriptRowLayout::estimateHeight(entry, m_layoutWidth);
            touch(row);
            rows.push_back(std::move(row));
        }
        // What is left with an identifier went.
        for (const Row& gone : m_rows)
            if (const auto* live = gone.entry.item.as<ChatTranscriptItem::AssistantLiveActivity>();
                live && !gone.entry.id.isEmpty())
                finished.append(live->rowID);
        m_rows = std::move(rows);
        m_index.clear();
        m_index.reserve(qsizetype(withRoomToGrow(entries.size())));
        m_layoutCount = 0;
        for (int i = 0; i < rowCount(); ++i) {
            m_index.insert(m_rows[size_t(i)].entry.id, i);
            if (m_rows[size_t(i)].layout)
                ++m_layoutCount;
        }
        rebuildHeights();
        // Assistive technology hears of the rows that went and came, each on its own; never a
        // reorder of the whole list (Qt's AT-SPI bridge turns that into one malformed event per
        // row).
        dropAccessibleRows(false);
        m_viewStates.removeIf([this](const auto& state) { return !m_index.contains(state.key()); });
        created = createdRows(before);
    }
    followReplacedRows(held);
    if (!sameShape)
        dropGoneRowState();

    const QString newLast = m_rows.empty() ? QString() : m_rows.back().entry.id;
    bool animate = false;
    if (m_sessionReset || !hadRows) {
        // A new session, or the first rows of one, open at the end.
        m_followEnd = true;
        m_sessionReset = false;
        m_followAnimation->stop();
    } else if (newLast != oldLast && !newLast.isEmpty() && wasAtBottom && !keyboardOnAControl()) {
        animate = isVisible();
        m_followEnd = !animate;
    }

    m_firstHeightChange = -1;
    restoreFromAnchor();
    layOutVisibleRows();
    restoreFromAnchor();
    updateAnchor();
    syncScrollBar();
    announceCreated(created);
    for (const QString& id : std::as_const(grown))
        announceChanged(id);
    if (!finished.isEmpty())
        announceFinished(finished);

    // Repaint as little as possible. Following the end, the rows above a grown row are blitted
    // up and only the grown row is painted again; everything below the first row whose height
    // changed moved and is painted again too.
    const int vh = viewport()->height();
    const qint64 dy = oldTop - m_top;
    if ((!sameShape && movedFrom < 0) || std::abs(dy) >= vh) {
        viewport()->update();
    } else {
        if (dy != 0)
            viewport()->scroll(0, int(dy));
        // The blit moved the widget rows too; put them back where their rows are.
        placeIslands();
        const int width = viewport()->width();
        for (int row : changed) {
            const Row& state = m_rows[size_t(row)];
            // A text that grew in place is painted again from its first changed block on, with
            // the margin the keyboard's frame reaches below it.
            const qreal unchanged = state.layout ? state.layout->takeUnchangedHeight() : 0;
            const qint64 top = rowTop(row) - m_top + qint64(unchanged);
            const qint64 bottom = rowTop(row) - m_top + state.height + 6;
            if (bottom > 0 && top < vh)
                viewport()->update(QRect(0, int(std::max<qint64>(0, top)), width,
                    int(std::min<qint64>(vh, bottom) - std::max<qint64>(0, top))));
        }
        if (m_firstHeightChange >= 0) {
            const int row = m_firstHeightChange;
            const qint64 below = rowTop(row) - m_top + m_rows[size_t(row)].height;
            const bool grown = std::find(changed.begin(), changed.end(), row) != changed.end();
            const qint64 from = grown ? below : rowTop(row) - m_top;
            if (from < vh)
                viewport()->update(QRect(
                    0, int(std::max<qint64>(0, from)), width, int(vh - std::max<qint64>(0, from))));
        }
        if (movedFrom >= 0) {
            const qint64 from = rowTop(movedFrom) - m_top;
            if (from < vh)
                viewport()->update(QRect(
                    0, int(std::max<qint64>(0, from)), width, int(vh - std::max<qint64>(0, from))));
        }
    }
    m_firstHeightChange = -1;
    placeJumpButton();
    updateBottomState();
    checkLoadOlderTrigger();
    scheduleIdleLayout();
    if (animate) {
        m_followAnimation->stop();
        m_followAnimation->setProperty("start", m_top);
        m_followAnimation->start();
    }
}

void TranscriptView::setLoadOlder(bool hasMoreOlderMessages, bool isLoadingOlderMessages, bool busy)
{
    if (m_hasMore == hasMoreOlderMessages && m_loadingOlder == isLoadingOlderMessages
        && m_busy == busy)
        return;
    const bool couldAsk = m_hasMore && !m_loadingOlder && !m_busy;
    m_hasMore = hasMoreOlderMessages;
    m_loadingOlder = isLoadingOlderMessages;
    m_busy = busy;
    // A request made while asking was not possible went nowhere: the row still in view counts
    // as appearing anew.
    if (!couldAsk && m_hasMore && !m_loadingOlder && !m_busy)
        m_triggerVisible = false;
    settle();
}

void TranscriptView::setSessionIdentity(const QString& identity)
{
    if (identity == m_sessionIdentity)
        return;
    m_sessionIdentity = identity;
    m_sessionReset = true;
    m_followAnimation->stop();
    m_followEnd = true;
    m_hovered.clear();
    m_copyFeedback.clear();
    m_codeCopies->clear();
    m_selection.clear();
    m_currentAction = -1;
    // Another session is another list: its cards start closed.
    m_viewStates.clear();
    for (Row& row : m_rows)
        touch(row);
    m_turning.clear();
    m_triggerVisible = false;
    setTop(maxTop(), false);
    viewport()->update();
}

void TranscriptView::setRowContext(const TranscriptRowContext& context)
{
    const auto islandHeight = m_context.islandHeight;
    m_context = context;
    m_context.islandHeight = islandHeight;
    invalidateLayouts();
}

void TranscriptView::invalidateLayouts()
{
    for (Row& row : m_rows) {
        row.layout.reset();
        row.exactWidth = -1;
        touch(row);
    }
    m_layoutCount = 0;
    settle();
}

void TranscriptView::settle()
{
    restoreFromAnchor();
    layOutVisibleRows();
    restoreFromAnchor();
    updateAnchor();
    syncScrollBar();
    viewport()->update();
    placeJumpButton();
    updateBottomState();
    checkLoadOlderTrigger();
    scheduleIdleLayout();
}

void TranscriptView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    if (width != m_layoutWidth) {
        // The row at the top re-wraps: the reader stays as far through it as before, not the
        // same number of pixels into it, or a row that got shorter hands the top to the next.
        // A top edge in the gap below the row stays that far below its new bottom.
        const int anchor = rowIndex(m_anchorID);
        const qint64 oldHeight = anchor >= 0 ? m_rows[size_t(anchor)].height : 0;
        const qint64 belowRow = m_anchorOffset >= oldHeight ? m_anchorOffset - oldHeight : -1;
        const double through
            = belowRow < 0 && oldHeight > 0 ? double(m_anchorOffset) / oldHeight : 0;
        m_layoutWidth = width;
        for (Row& row : m_rows) {
            row.layout.reset();
            row.exactWidth = -1;
            row.height = TranscriptRowLayout::estimateHeight(row.entry, width);
            touch(row);
        }
        m_layoutCount = 0;
        rebuildHeights();
        if (anchor >= 0 && !followsEnd() && m_anchorOffset >= 0) {
            layOutRow(anchor);
            const qint64 height = m_rows[size_t(anchor)].height;
            m_anchorOffset = belowRow >= 0 ? height + belowRow : qint64(through * height);
        }
    }
    settle();
}

void TranscriptView::paintEvent(QPaintEvent* event)
{
    EmojiMeasuring::Budget budget;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = VorixTheme::color(Role::centerBg);
    bool heightsMoved = false;
    for (const QRect& rect : event->region()) {
        painter.fillRect(rect, background);
        if (loadOlderRowShown()) {
            const QRect trigger(0, int(topPadding - m_top), viewport()->width(), triggerHeight);
            if (trigger.intersects(rect) && m_loadingOlder) {
                painter.save();
                painter.setPen(
                    QPen(VorixTheme::color(Role::textMuted), 2, Qt::SolidLine, Qt::RoundCap));
                painter.drawArc(loadOlderSpinnerRect(), -m_spinnerAngle * 16, 270 * 16);
                painter.restore();
            }
        }
        if (m_rows.empty())
            continue;
        const int first = std::max(0, rowAtContentY(m_top + rect.top()));
        const int last = std::max(0, rowAtContentY(m_top + rect.bottom()));
        for (int index = first; index <= last && index < rowCount(); ++index) {
            // A row scrolled into view faster than the idle layout is laid out here; its exact
            // height is applied right after this frame.
            heightsMoved |= layOutRow(index);
            const Row& row = m_rows[size_t(index)];
            const qint64 y = rowTop(index) - m_top;
            painter.save();
            painter.setClipRect(rect);
            painter.translate(0, qreal(y));
            TranscriptRowPaintState state;
            // The keyboard inside a row shows its copy button as a pointer over it would.
            state.hovered = row.entry.id == m_hovered
                || (hasFocus() && row.entry.id == m_current && m_currentAction >= 0);
            state.copyFeedback = m_copyFeedback.contains(row.entry.id);
            state.pulsePhase = m_frame.pulsePhase;
            state.spinnerAngle = m_frame.spinnerAngle;
            if (auto turning = m_turning.constFind(row.entry.id); turning != m_turning.cend())
                state.disclosureTurn = qreal(m_frameTime - *turning) / disclosureTurnMilliseconds;
            if (row.layout->bodyCount() > 0)
                state.bodyState = [this, index](int body, TranscriptBodyDrawState& bodyState) {
                    paintBodyState(index, body, bodyState);
                };
            row.layout->paint(painter, state);
            if (hasFocus() && row.entry.id == m_current) {
                // The keyboard's row: a thin accent frame around what the row shows, and a
                // firmer one around the control that Tab has reached inside it.
                painter.setPen(QPen(VorixTheme::color(Role::accent), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(
                    row.layout->contentRect()
                        .adjusted(-6, -4, 6, 4)
                        .intersected(QRectF(0, -5, viewport()->width(), row.height + 10)),
                    8, 8);
                const auto actions = TranscriptRowAction::of(
                    *row.layout, TranscriptRowLayout::copyText(row.entry).has_value());
                if (m_currentAction >= 0 && m_currentAction < int(actions.size())) {
                    // A link that wraps is ringed on each of its lines.
                    painter.setPen(QPen(VorixTheme::color(Role::accent), 2));
                    for (const QRectF& part : actions[size_t(m_currentAction)].parts)
                        painter.drawRoundedRect(part.adjusted(-2, -2, 2, 2), 5, 5);
                }
            }
            painter.restore();
        }
    }
    if (budget.deferred() > 0)
        m_paintAwaitsEmoji = true;
    updateAnimation();
    if (heightsMoved && !m_correctionScheduled) {
        m_correctionScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_correctionScheduled = false;
            m_firstHeightChange = -1;
            restoreFromAnchor();
            updateAnchor();
            syncScrollBar();
            viewport()->update();
            updateBottomState();
        });
    }
}

int TranscriptView::rowAtViewportPoint(const QPoint& point) const
{
    if (m_rows.empty())
        return -1;
    const qint64 y = m_top + point.y();
    const int row = rowAtContentY(y);
    if (row < 0 || y < rowTop(row) || y >= rowTop(row) + m_rows[size_t(row)].height)
        return -1;
    return row;
}

void TranscriptView::repaintRow(const QString& id)
{
    // With the margin the keyboard's frame reaches into.
    const QRect rect = rowRect(id);
    if (rect.isValid())
        viewport()->update(rect.adjusted(0, -6, 0, 6));
}

void TranscriptView::setHovered(const QString& id)
{
    if (id == m_hovered)
        return;
    const QString previous = m_hovered;
    m_hovered = id;
    repaintRow(previous);
    repaintRow(id);
}

std::optional<QString> TranscriptView::copyText(int& row) const
{
    // A piece of a long text copies the whole text, and its first piece shows the feedback.
    while (row > 0) {
        const auto piece = m_rows[size_t(row)].entry.item.piece();
        if (!piece || piece->index == 0)
            break;
        --row;
    }
    // The pieces hold the whole text between them, and a hidden comment may run across a cut
    // between two plain ones: it goes from the whole, as from the parsed text, which is never
    // cut inside one.
    if (const auto* first
        = m_rows[size_t(row)].entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
        first && first->morePieces && !first->source.isEmpty())
        return TranscriptBody::strippingComments(first->source);
    return TranscriptRowLayout::copyText(m_rows[size_t(row)].entry);
}

void TranscriptView::copyRow(const QString& rowID)
{
    int row = rowIndex(rowID);
    if (row < 0)
        return;
    const std::optional<QString> text = copyText(row);
    if (!text)
        return;
    const QString id = m_rows[size_t(row)].entry.id;
    QGuiApplication::clipboard()->setText(*text);
    m_copyFeedback[id] += 1;
    repaintRow(id);
    // Every copy starts its own timer; the first to end clears the feedback.
    QTimer::singleShot(copyFeedbackMilliseconds, this, [this, id] {
        m_copyFeedback.remove(id);
        repaintRow(id);
    });
}

void TranscriptView::showContextMenu(const QPoint& position, bool fromKeyboard, const QString& link)
{
    const int row = rowAtViewportPoint(position);
    if (row < 0)
        return;
    const Row& state = m_rows[size_t(row)];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool onLink = !link.isEmpty();
    if (onLink)
        addLinkItems(link, menu);
    // The menu belongs to the message's column or bubble, not to the space beside it.
    const QPointF local(position.x(), position.y() - (rowTop(row) - m_top));
    if (!state.layout || !TranscriptRowLayout::copyText(state.entry)
        || !state.layout->contentRect().contains(local)) {
        if (onLink) {
            menu->popup(viewport()->mapToGlobal(position));
            if (fromKeyboard)
                menu->setActiveAction(menu->actions().constFirst());
        } else
            delete menu;
        return;
    }
    const QString id = state.entry.id;
    QAction* copy = menu->addAction(QIcon(VorixSymbols::pixmap(QStringLiteral("doc.on.doc"), 16,
                                        VorixTheme::color(Role::textMuted),
                                        VorixSymbols::Weight::regular, devicePixelRatioF())),
        VorixL10n::text(VorixL10n::Key::chatCopyMessage));
    connect(copy, &QAction::triggered, this, [this, id] { copyRow(id); });
    menu->popup(viewport()->mapToGlobal(position));
    if (fromKeyboard)
        menu->setActiveAction(menu->actions().constFirst());
}

bool TranscriptView::viewportEvent(QEvent* event)
{
    auto copyButtonAt = [this](const QPoint& point) -> QString {
        const int row = rowAtViewportPoint(point);
        if (row < 0)
            return {};
        const Row& state = m_rows[size_t(row)];
        if (!state.layout || state.layout->copyButton().isEmpty())
            return {};
        const bool shown = state.entry.id == m_hovered || m_copyFeedback.contains(state.entry.id);
        const QPointF local(point.x(), point.y() - (rowTop(row) - m_top));
        return shown && state.layout->copyButton().contains(local) ? state.entry.id : QString();
    };
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int row = rowAtViewportPoint(point);
        setHovered(row >= 0 ? m_rows[size_t(row)].entry.id : QString());
        pointerMove(static_cast<QMouseEvent*>(event));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && pointerRelease(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (pointerDoubleClick(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::Wheel:
        if (wheelSideways(static_cast<QWheelEvent*>(event)))
            return true;
        break;
    case QEvent::Leave:
        setHovered({});
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QString id = copyButtonAt(mouse->position().toPoint());
            if (!id.isEmpty()) {
                copyRow(id);
                return true;
            }
            if (activateRegion(mouse->position().toPoint()))
                return true;
            if (pointerPress(mouse))
                return true;
        }
        break;
    }
    case QEvent::ContextMenu: {
        const QPoint position = static_cast<QContextMenuEvent*>(event)->pos();
        showContextMenu(position, false, linkAt(position));
        return true;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString id = copyButtonAt(help->pos());
        if (id.isEmpty()) {
            showLinkToolTip(help->pos(), help->globalPos());
        } else {
            QToolTip::showText(help->globalPos(),
                VorixL10n::text(m_copyFeedback.contains(id) ? VorixL10n::Key::chatMessageCopied
                                                            : VorixL10n::Key::chatCopyMessage),
                viewport());
        }
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TranscriptView::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && !m_rows.empty()) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            moveCurrentRow(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            moveCurrentPage(event->key() == Qt::Key_PageUp ? -1 : 1);
            return;
        case Qt::Key_Home:
            // The list's start, with the row that asks for older messages when there are any.
            setCurrentRow(0);
            setTop(0, true);
            return;
        case Qt::Key_End:
            // The last row's end is the list's end: the list follows new rows again.
            setCurrentRow(rowCount() - 1);
            scrollToLatest(false);
            return;
        default:
            break;
        }
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        && keySideways(event->key() == Qt::Key_Left ? -1 : 1))
        return;
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && !m_current.isEmpty()) {
        showRowMenu(m_current);
        return;
    }
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)
        && !m_current.isEmpty()) {
        if (m_currentAction >= 0) {
            triggerRowAction(m_current, m_currentAction);
            return;
        }
        if (rowHasDisclosure(m_current)) {
            toggleExpanded(m_current);
            return;
        }
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptView::moveCurrentRow(int step)
{
    if (m_rows.empty())
        return;
    int row = rowIndex(m_current);
    if (row < 0) {
        // The first key picks the row at the bottom (Up) or top (Down) of the viewport.
        const qint64 y = step < 0 ? m_top + viewport()->height() - 1 : m_top;
        row = std::clamp(rowAtContentY(y), 0, rowCount() - 1);
    } else {
        row = std::clamp(row + step, 0, rowCount() - 1);
    }
    setCurrentRow(row);
}

void TranscriptView::moveCurrentPage(int direction)
{
    // The row a page above or below the current one (or the viewport's edge), at least one row
    // on.
    const int from = rowIndex(m_current);
    const qint64 page = std::max(1, viewport()->height() - 2 * TranscriptRowLayout::rowSpacing);
    const qint64 y = from >= 0 ? rowTop(from) + direction * page
        : direction < 0        ? m_top
                               : m_top + viewport()->height() - 1;
    int row = std::clamp(rowAtContentY(y), 0, rowCount() - 1);
    if (from >= 0 && row == from)
        row = std::clamp(from + direction, 0, rowCount() - 1);
    setCurrentRow(row);
}

void TranscriptView::setCurrentRow(int row, int action)
{
    const QString previous = m_current;
    m_current = m_rows[size_t(row)].entry.id;
    m_currentAction = action;
    // Into view: its top when above the viewport, its bottom when below. Rows laid out on the
    // way in may differ from their estimates and move it: a second look puts it right.
    m_followAnimation->stop();
    m_followEnd = false;
    for (int round = 0; round < 3; ++round) {
        const qint64 top = rowTop(row);
        const qint64 bottom = top + m_rows[size_t(row)].height;
        if (top < m_top)
            setTop(top - TranscriptRowLayout::rowSpacing, true);
        else if (bottom > m_top + viewport()->height() && top > m_top)
            setTop(std::min(top - TranscriptRowLayout::rowSpacing,
                       bottom + TranscriptRowLayout::rowSpacing - viewport()->height()),
                true);
        else
            break;
    }
    m_followEnd = m_top >= maxTop();
    if (action >= 0)
        scrollCurrentActionIntoView();
    repaintRow(previous);
    repaintRow(m_current);
    announceFocus();
}

void TranscriptView::showRowMenu(const QString& id)
{
    const int row = rowIndex(id);
    if (row < 0)
        return;
    layOutRow(row);
    const QRectF content = m_rows[size_t(row)].layout->contentRect();
    QPointF at = content.center();
    // With a control reached by Tab the menu opens at it, and for a link it is that link's too.
    QString link;
    if (id == m_current && m_currentAction >= 0) {
        const std::vector<TranscriptRowAction> actions = rowActions(id);
        if (m_currentAction < int(actions.size())) {
            const TranscriptRowAction& action = actions[size_t(m_currentAction)];
            if (content.contains(action.rect.center()))
                at = action.rect.center();
            if (action.kind == TranscriptRowAction::Kind::link)
                link = action.href;
        }
    }
    showContextMenu(QPoint(int(at.x()), int(rowTop(row) - m_top + at.y())), true, link);
}

void TranscriptView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        invalidateLayouts();
}

void TranscriptView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateAnimation();
}

void TranscriptView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    m_animationTimer->stop();
}

const TranscriptRowLayout* TranscriptView::rowLayout(const QString& id) const
{
    const int row = rowIndex(id);
    return row >= 0 ? m_rows[size_t(row)].layout.get() : nullptr;
}

bool TranscriptView::rowHasDisclosure(const QString& id) const
{
    const int row = rowIndex(id);
    if (row < 0)
        return false;
    const TranscriptRowLayout* layout = readingLayout(id);
    return layout && layout->hasDisclosure();
}

bool TranscriptView::isAnimating() const { return m_animationTimer->isActive(); }

void TranscriptView::advanceFrame()
{
    // One phase for the whole frame, so rows repainted at different moments still agree.
    m_frameTime = m_animationClock.elapsed();
    m_frame.pulsePhase = qreal(m_frameTime % pulsePeriodMilliseconds) / pulsePeriodMilliseconds;
    m_frame.spinnerAngle = int(m_frameTime / 80 * 30 % 360);
}

void TranscriptView::updateAnimation()
{
    bool moving = !m_turning.isEmpty() && isVisible();
    if (isVisible() && !m_rows.empty()) {
        const int first = std::max(0, rowAtContentY(m_top));
        const int last = std::min(rowCount() - 1, rowAtContentY(m_top + viewport()->height()));
        for (int row = first; row <= last && !moving; ++row) {
            const TranscriptRowLayout* layout = m_rows[size_t(row)].layout.get();
            moving = layout && !layout->animatedRect().isEmpty();
        }
    }
    if (moving && !m_animationTimer->isActive())
        m_animationTimer->start();
    else if (!moving)
        m_animationTimer->stop();
}

void TranscriptView::animationStep()
{
    advanceFrame();
    // Chevrons that finished turning rest; those still turning are painted again.
    for (auto it = m_turning.begin(); it != m_turning.end();) {
        const bool done = m_frameTime - it.value() >= disclosureTurnMilliseconds;
        const int row = rowIndex(it.key());
        const TranscriptRowLayout* layout = row >= 0 ? m_rows[size_t(row)].layout.get() : nullptr;
        if (layout && !layout->chevronRect().isEmpty())
            viewport()->update(layout->chevronRect()
                                   .translated(0, qreal(rowTop(row) - m_top))
                                   .toAlignedRect()
                                   .adjusted(-2, -2, 2, 2));
        it = done ? m_turning.erase(it) : std::next(it);
    }
    if (m_turning.isEmpty())
        updateAnimation();
    if (m_rows.empty())
        return;
    const int first = std::max(0, rowAtContentY(m_top));
    const int last = std::min(rowCount() - 1, rowAtContentY(m_top + viewport()->height()));
    for (int row = first; row <= last; ++row) {
        const TranscriptRowLayout* layout = m_rows[size_t(row)].layout.get();
        if (!layout || layout->animatedRect().isEmpty())
            continue;
        const qreal top = qreal(rowTop(row) - m_top);
        viewport()->update(
            layout->animatedRect().translated(0, top).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void TranscriptView::relayoutRow(const QString& id)
{
    const int row = rowIndex(id);
    if (row < 0)
        return;
    Row& state = m_rows[size_t(row)];
    if (state.layout)
        --m_layoutCount;
    state.layout.reset();
    state.exactWidth = -1;
    touch(state);
    layOutRow(row);
    settle();
}

void TranscriptView::toggleExpanded(const QString& id)
{
    flipViewState(id, &TranscriptRowViewState::expanded);
}

void TranscriptView::togglePrompt(const QString& id)
{
    flipViewState(id, &TranscriptRowViewState::promptExpanded);
}

void TranscriptView::flipViewState(const QString& id, bool TranscriptRowViewState::*flag)
{
    if (rowIndex(id) < 0)
        return;
    TranscriptRowViewState& state = m_viewStates[id];
    state.*flag = !(state.*flag);
    if (flag == &TranscriptRowViewState::expanded && isVisible()) {
        advanceFrame();
        m_turning.insert(id, m_frameTime);
    }
    relayoutRow(id);
    updateAnimation();
    announceDisclosure(id, flag);
}

void TranscriptView::announceDisclosure(const QString& id, bool TranscriptRowViewState::*flag)
{
    if (TranscriptAccessible::listening()) {
        // The row (for its card) and the control that opens it.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleInterface* row = accessibleRow(rowIndex(id));
        const auto kind = flag == &TranscriptRowViewState::expanded
            ? TranscriptRowLayout::Action::toggleExpanded
            : TranscriptRowLayout::Action::togglePrompt;
        const TranscriptRowLayout* layout = readingLayout(id);
        const std::vector<TranscriptRowAction> actions = rowActions(id);
        for (int i = 0; layout && i < int(actions.size()); ++i) {
            const TranscriptRowAction& action = actions[size_t(i)];
            if (action.kind == TranscriptRowAction::Kind::region && action.index >= 0
                && action.index < int(layout->regions().size())
                && layout->regions()[size_t(action.index)].action == kind) {
                QAccessibleStateChangeEvent control(row->child(i), changed);
                TranscriptAccessible::send(&control);
            }
        }
        if (flag == &TranscriptRowViewState::expanded) {
            QAccessibleStateChangeEvent event(row, changed);
            TranscriptAccessible::send(&event);
        }
    }
}

bool TranscriptView::activateRegion(const QPoint& point)
{
    const int row = rowAtViewportPoint(point);
    if (row < 0 || !m_rows[size_t(row)].layout)
        return false;
    const TranscriptRowLayout::Region* region = m_rows[size_t(row)].layout->regionAt(
        QPointF(point.x(), point.y() - (rowTop(row) - m_top)));
    if (!region)
        return false;
    runRegion(m_rows[size_t(row)].entry.id, *region);
    return true;
}

void TranscriptView::runRegion(const QString& id, const TranscriptRowLayout::Region& region)
{
    using Action = TranscriptRowLayout::Action;
    switch (region.action) {
    case Action::toggleExpanded:
        toggleExpanded(id);
        break;
    case Action::togglePrompt:
        togglePrompt(id);
        break;
    case Action::cancelSubSession: {
        const QString sessionID = region.argument;
        Vorix::startDetached(
            this, [this, id, sessionID] { return cancelSubSession(id, sessionID); },
            QStringLiteral("cancel sub-session"));
        break;
    }
    case Action::openSubSession:
        if (onOpenSubSession) {
            auto open = onOpenSubSession;
            const QString sessionID = region.argument;
            Vorix::startDetached(
                this, [open, sessionID] { return open(sessionID); },
                QStringLiteral("open sub-session"));
        }
        break;
    }
}

QCoro::Task<void> TranscriptView::cancelSubSession(QString rowID, QString sessionID)
{
    if (!onCancelSubSession || m_viewStates.value(rowID).cancelling)
        co_return;
    // Kept: the view may be given other actions while this one runs.
    const auto cancel = onCancelSubSession;
    TranscriptRowViewState& state = m_viewStates[rowID];
    state.cancelling = true;
    state.actionError.reset();
    relayoutRow(rowID);
    QPointer<TranscriptView> self(this);
    const std::optional<QString> error = co_await cancel(sessionID);
    if (!self || rowIndex(rowID) < 0)
        co_return;
    TranscriptRowViewState& after = m_viewStates[rowID];
    after.cancelling = false;
    const bool failed = error && !error->isEmpty();
    const bool opened = failed && !after.expanded;
    if (failed) {
        // The error is part of the card's details: open them so it is seen (and heard).
        after.actionError
            = VorixL10n::text(VorixL10n::Key::chatTaskCancelFailed, { { u"error", *error } });
        after.expanded = true;
    }
    relayoutRow(rowID);
    if (opened)
        announceDisclosure(rowID, &TranscriptRowViewState::expanded);
}
