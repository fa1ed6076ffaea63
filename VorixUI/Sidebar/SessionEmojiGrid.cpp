/*
 * Lays out titled sections of emojis as a scrolling grid, paints it and turns clicks and keys into
 * a picked emoji. relayout() flattens the sections into a table of header rows and cell rows in
 * content coordinates; painting, hit testing, scrolling and keyboard movement read that table, so
 * it has to match the sections at all times. The current cell is the keyboard's place and is
 * separate from the selected emoji, which is a highlight. Elements for screen readers are made on
 * demand, cached by section and index, and dropped before the sections they describe are replaced.
 */
#include "SessionEmojiGrid.h"

#include "SessionEmojiGridAccessible.h"

#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

using Role = VorixTheme::ColorRole;

namespace {
// Apart from the column count these are pixels. One cell row and its gap take 32 + 4 = 36, the
// unit for the scroll step and for paging.
constexpr int columns = 8;
constexpr int cell = 32;
constexpr int cellSpacing = 4;
constexpr int emojiHeaderHeight = 14;
constexpr int headerGap = 6;
constexpr int sectionSpacing = 14;
constexpr int paddingX = 12;
constexpr int paddingY = 10;

// Packs the section into the high 32 bits and the index into the low 32, so section 1, index 2
// gives 0x100000002. The index -1 of a section element becomes 32 set bits, which
// dropAccessibleElements() looks for.
quint64 elementKey(int section, int index)
{
    return (quint64(quint32(section)) << 32) | quint32(index);
}
} // namespace

SessionEmojiGrid::SessionEmojiGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    SessionEmojiGridAccessible::installFactory();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so that the width left for the columns does not change with the length of the
    // content.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(cell + cellSpacing);
}

// The cached elements were built with a pointer to this grid, so they are removed from Qt's
// registry before it goes.
SessionEmojiGrid::~SessionEmojiGrid()
{
    for (const uint id : std::as_const(m_elements))
        QAccessible::deleteAccessibleInterface(id);
}

void SessionEmojiGrid::setSections(const QList<Section>& sections)
{
    // Has to come before the new sections are stored: the elements name their content by section
    // and index, and would otherwise answer for the wrong emojis.
    dropAccessibleElements();
    m_sections = sections;
    // A cell is a pair of positions in the old sections and may not exist in the new ones. The
    // next arrow key or focus picks a fresh start.
    m_current.reset();
    // Rebuilds the row table before the events below, since a reader that hears of a section may
    // ask at once where it is.
    relayout();
    viewport()->update();
    if (QAccessible::isActive()) {
        for (int s = 0; s < m_sections.size(); ++s) {
            QAccessibleEvent created(accessibleElement(s), QAccessible::ObjectCreated);
            SessionEmojiGridAccessible::send(&created);
        }
    }
}

void SessionEmojiGrid::dropAccessibleElements()
{
    if (m_elements.isEmpty())
        return;
    // Readers that asked for elements hear that the old sections went (their cells with them),
    // while they still answer.
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it) {
        // Keys whose low half is not -1 belong to cells; they get no event of their own.
        if (quint32(it.key()) != quint32(-1))
            continue;
        QAccessibleEvent destroyed(
            QAccessible::accessibleInterface(it.value()), QAccessible::ObjectDestroyed);
        SessionEmojiGridAccessible::send(&destroyed);
    }
    // A second pass, so that no element is deleted until the notices for the sections have been
    // sent.
    for (const uint id : std::as_const(m_elements))
        QAccessible::deleteAccessibleInterface(id);
    m_elements.clear();
}

// The text is painted when there are no sections at all; a section without emojis still shows its
// header instead.
void SessionEmojiGrid::setEmptyText(const std::optional<QString>& text)
{
    m_emptyText = text;
    viewport()->update();
}

void SessionEmojiGrid::setSelectedEmoji(const std::optional<QString>& emoji)
{
    m_selected = emoji;
    viewport()->update();
}

// Row positions ignore scrolling. With 10 emojis in the first section, its header is at y 10, the
// cell rows at 30 and 66 (first emojis 0 and 8), and the next header at 98 + 14 = 112. A header is
// marked by firstEmoji -1, and m_headerRows holds its position in m_rows for each section.
void SessionEmojiGrid::relayout()
{
    m_rows.clear();
    m_headerRows.clear();
    int y = paddingY;
    for (int s = 0; s < m_sections.size(); ++s) {
        if (s > 0)
            y += sectionSpacing;
        m_headerRows.append(int(m_rows.size()));
        m_rows.append({ y, emojiHeaderHeight, s, -1 });
        y += emojiHeaderHeight + headerGap;
        const int count = int(m_sections[s].emojis.size());
        for (int first = 0; first < count; first += columns) {
            if (first > 0)
                y += cellSpacing;
            m_rows.append({ y, cell, s, first });
            y += cell;
        }
    }
    m_contentHeight = y + paddingY;
    // Setting the range also pulls the scroll value back inside it when the content has become
    // shorter.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

// Splits the width evenly into columns and centres the fixed-size cell in its column. In a
// viewport 320 wide, 296 remain inside the padding, a column is (296 - 28) / 8 = 33.5, and column
// 1 starts at 12 + int(37.5 + 0.75) = 50. The result is in viewport coordinates, with the scroll
// offset taken off.
QRect SessionEmojiGrid::cellGeometry(const Row& row, int column) const
{
    const int width = viewport()->width() - 2 * paddingX;
    const double columnWidth = (width - (columns - 1) * cellSpacing) / double(columns);
    const int x = paddingX + int(column * (columnWidth + cellSpacing) + (columnWidth - cell) / 2);
    return QRect(x, row.y - verticalScrollBar()->value(), cell, cell);
}

bool SessionEmojiGrid::isCell(const Cell& cell) const
{
    return cell.section >= 0 && cell.section < m_sections.size() && cell.index >= 0
        && cell.index < m_sections[cell.section].emojis.size();
}

QString SessionEmojiGrid::emojiAt(const Cell& cell) const
{
    return isCell(cell) ? m_sections[cell.section].emojis[cell.index] : QString();
}

// Relies on relayout() placing a section's cell rows directly after its header: index 10 lies in
// the second of them, at header + 1 + 10 / 8 = header + 2. Gives -1 for a cell that does not
// exist.
int SessionEmojiGrid::rowOf(const Cell& cell) const
{
    return isCell(cell) ? m_headerRows[cell.section] + 1 + cell.index / columns : -1;
}

QRect SessionEmojiGrid::cellGeometry(const Cell& cell) const
{
    const int r = rowOf(cell);
    return r < 0 ? QRect() : cellGeometry(m_rows[r], cell.index - m_rows[r].firstEmoji);
}

// Spans from the header to the section's last row, which is the row before the next header or the
// end of the table. A section without emojis is just its header.
QRect SessionEmojiGrid::sectionGeometry(int section) const
{
    if (section < 0 || section >= m_headerRows.size())
        return {};
    const int first = m_headerRows[section];
    const int last = section + 1 < m_headerRows.size() ? m_headerRows[section + 1] - 1
                                                       : int(m_rows.size()) - 1;
    const int top = m_rows[first].y;
    const int bottom = m_rows[last].y + m_rows[last].height;
    const int scroll = verticalScrollBar()->value();
    return QRect(paddingX, top - scroll, viewport()->width() - 2 * paddingX, bottom - top);
}

bool SessionEmojiGrid::scrollToSection(const QString& id)
{
    for (const Row& row : m_rows) {
        if (row.firstEmoji < 0 && m_sections[row.section].id == id) {
            // Leaves the top padding above the header. The scroll bar limits the value, so a
            // section near the end may come to rest lower in the viewport.
            verticalScrollBar()->setValue(row.y - paddingY);
            return true;
        }
    }
    return false;
}

// Unlike scrollToSection(), this needs a cell to stand on, so a section without emojis counts as
// not found.
bool SessionEmojiGrid::setCurrentSection(const QString& id)
{
    for (int s = 0; s < m_sections.size(); ++s) {
        if (m_sections[s].id == id && !m_sections[s].emojis.isEmpty()) {
            setCurrentCell({ s, 0 });
            return true;
        }
    }
    return false;
}

// The rectangle is in viewport coordinates and may lie outside the visible part; nothing is
// scrolled to reach it.
std::optional<QRect> SessionEmojiGrid::cellRect(const QString& sectionID, int index) const
{
    for (int s = 0; s < m_sections.size(); ++s) {
        if (m_sections[s].id == sectionID && isCell({ s, index }))
            return cellGeometry(Cell { s, index });
    }
    return std::nullopt;
}

// Takes a viewport point. Headers, the gaps between cells and the unused end of a short last row
// give no cell.
std::optional<SessionEmojiGrid::Cell> SessionEmojiGrid::hit(const QPoint& point) const
{
    for (const Row& row : m_rows) {
        if (row.firstEmoji < 0)
            continue;
        const int count = int(m_sections[row.section].emojis.size());
        for (int c = 0; c < columns && row.firstEmoji + c < count; ++c) {
            if (cellGeometry(row, c).contains(point))
                return Cell { row.section, row.firstEmoji + c };
        }
    }
    return std::nullopt;
}

void SessionEmojiGrid::setCurrentCell(const Cell& cell)
{
    if (!isCell(cell))
        return;
    // Compared before the assignment: naming the same cell again still scrolls it into view but is
    // not announced twice.
    const bool changed = m_current != cell;
    m_current = cell;
    ensureVisible(cell);
    viewport()->update();
    if (changed)
        announceFocus();
}

void SessionEmojiGrid::ensureVisible(const Cell& target)
{
    const int r = rowOf(target);
    if (r < 0)
        return;
    const Row& row = m_rows[r];
    // The first row of a section comes into view with its header, which names the section.
    const int top = (row.firstEmoji == 0 && r > 0) ? m_rows[r - 1].y : row.y;
    const int bottom = row.y + row.height;
    QScrollBar* bar = verticalScrollBar();
    // Scrolls by the least amount that shows the row with its padding. The top edge is tested
    // first, so it is the one kept when the viewport is too short for both.
    if (top - paddingY < bar->value())
        bar->setValue(top - paddingY);
    else if (bottom + paddingY > bar->value() + viewport()->height())
        bar->setValue(bottom + paddingY - viewport()->height());
}

// Prefers a row that is wholly visible. When none fits, it falls back to the first cell of the
// grid, and it is empty only when there are no cells.
std::optional<SessionEmojiGrid::Cell> SessionEmojiGrid::firstCellInView() const
{
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    std::optional<Cell> first;
    for (const Row& row : m_rows) {
        if (row.firstEmoji < 0)
            continue;
        if (!first)
            first = Cell { row.section, row.firstEmoji };
        if (row.y >= top && row.y + row.height <= bottom)
            return Cell { row.section, row.firstEmoji };
    }
    return first;
}

std::optional<SessionEmojiGrid::Cell> SessionEmojiGrid::cellRowsAway(
    const Cell& from, int step) const
{
    int r = rowOf(from);
    if (r < 0)
        return std::nullopt;
    const int column = from.index - m_rows[r].firstEmoji;
    const int direction = step < 0 ? -1 : 1;
    for (int left = std::abs(step); left > 0;) {
        r += direction;
        if (r < 0 || r >= m_rows.size())
            return std::nullopt;
        // Headers are stepped over without being counted, so a move of one row can cross into the
        // next section. Running off either end gives nothing instead of stopping at the edge.
        if (m_rows[r].firstEmoji >= 0)
            --left;
    }
    const Row& row = m_rows[r];
    const int last = int(m_sections[row.section].emojis.size()) - 1;
    // Keeps the column unless the row is too short: from column 5 in a section of 10, one row down
    // is min(8 + 5, 9) = 9.
    return Cell { row.section, std::min(row.firstEmoji + column, last) };
}

// Only works out the target and moves nothing. The caller must have checked that m_current is set
// and is a real cell, because both are used here unchecked.
std::optional<SessionEmojiGrid::Cell> SessionEmojiGrid::cellAfterKey(const QKeyEvent* event) const
{
    const Cell at = *m_current;
    const int count = int(m_sections[at.section].emojis.size());
    const Row& row = m_rows[rowOf(at)];
    const int rowEnd = std::min(row.firstEmoji + columns, count) - 1;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left and Right follow reading order, so they run on across row ends and from one section
        // into its neighbour.
        if (at.index > 0)
            return Cell { at.section, at.index - 1 };
        if (at.section > 0)
            return Cell { at.section - 1, int(m_sections[at.section - 1].emojis.size()) - 1 };
        return std::nullopt;
    case Qt::Key_Right:
        if (at.index + 1 < count)
            return Cell { at.section, at.index + 1 };
        if (at.section + 1 < m_sections.size())
            return Cell { at.section + 1, 0 };
        return std::nullopt;
    case Qt::Key_Up:
        return cellRowsAway(at, -1);
    case Qt::Key_Down:
        return cellRowsAway(at, 1);
    case Qt::Key_Home:
        if (control)
            return Cell { 0, 0 };
        return Cell { at.section, row.firstEmoji };
    case Qt::Key_End:
        if (control) {
            const int lastSection = int(m_sections.size()) - 1;
            return Cell { lastSection, int(m_sections[lastSection].emojis.size()) - 1 };
        }
        return Cell { at.section, rowEnd };
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // As many rows as fit, one kept in view, and at least one; stops at the ends.
        const int rows = std::max(1, viewport()->height() / (cell + cellSpacing) - 1);
        const int direction = event->key() == Qt::Key_PageUp ? -1 : 1;
        std::optional<Cell> target;
        // A height of 200 gives 200 / 36 - 1 = 4 rows. If four would run past the end, three, two
        // and one are tried, which lands on the furthest row there is.
        for (int step = rows; step > 0 && !target; --step)
            target = cellRowsAway(at, direction * step);
        return target;
    }
    default:
        return std::nullopt;
    }
}

void SessionEmojiGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key picks once; its repeats go to the base class instead of emitting again.
        if (m_current && !event->isAutoRepeat()) {
            pick(*m_current);
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (m_sections.isEmpty())
            break;
        // Without a valid current cell the first key press only places it; movement starts with
        // the next one.
        if (!m_current || !isCell(*m_current)) {
            if (const auto first = firstCellInView())
                setCurrentCell(*first);
        } else if (const auto next = cellAfterKey(event)) {
            setCurrentCell(*next);
        } else if (event->key() == Qt::Key_Up) {
            // Up from the first row is the picker's to use (it goes back to the search field).
            event->ignore();
            return;
        }
        // Any other key past either end changes nothing and goes nowhere else.
        event->accept();
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void SessionEmojiGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard starts on the cell it left, or on the first one in view when that has been
    // scrolled away (or the sections are new).
    if (!m_current || !cellGeometry(*m_current).intersects(viewport()->rect())) {
        // Assigned directly instead of through setCurrentCell(), so taking the focus neither
        // scrolls the grid nor announces the cell ahead of the queued call below.
        if (const auto first = firstCellInView())
            m_current = *first;
    }
    viewport()->update();
    // After Qt has told readers that the grid took the focus, the cell in it is what they read.
    QMetaObject::invokeMethod(
        this, [this] { announceFocus(); }, Qt::QueuedConnection);
}

void SessionEmojiGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void SessionEmojiGrid::announceFocus() const
{
    // Told whether or not a reader is known to listen: one element per move of the keyboard.
    if (!hasFocus() || !m_current || !isCell(*m_current))
        return;
    if (QAccessibleInterface* element = accessibleElement(m_current->section, m_current->index)) {
        QAccessibleEvent focus(element, QAccessible::Focus);
        SessionEmojiGridAccessible::send(&focus);
    }
}

// Makes the element on first request and returns the cached one afterwards; index -1 stands for
// the section itself. A section or cell that does not exist gives nullptr. The cache keeps the
// registered ids, by which the elements are later deleted.
QAccessibleInterface* SessionEmojiGrid::accessibleElement(int section, int index) const
{
    const bool known
        = index == -1 ? section >= 0 && section < m_sections.size() : isCell({ section, index });
    if (!known)
        return nullptr;
    const quint64 key = elementKey(section, index);
    if (const auto found = m_elements.constFind(key); found != m_elements.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* grid = const_cast<SessionEmojiGrid*>(this);
    QAccessibleInterface* element = index < 0
        ? static_cast<QAccessibleInterface*>(new SessionEmojiSectionAccessible(grid, section))
        : new SessionEmojiCellAccessible(grid, { section, index });
    m_elements.insert(key, QAccessible::registerAccessibleInterface(element));
    return element;
}

void SessionEmojiGrid::pick(const Cell& cell)
{
    if (!isCell(cell))
        return;
    m_current = cell;
    // emojiAt() returns a string of its own, so a receiver may replace the sections while handling
    // the signal.
    Q_EMIT emojiClicked(emojiAt(cell));
}

void SessionEmojiGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Depends on the list of sections being empty, not on the number of emojis in it.
    if (m_sections.isEmpty() && m_emptyText) {
        const QRect area(0, 40, viewport()->width(), viewport()->height() - 80);
        const int box = VorixSymbols::boxSize(24);
        VorixSymbols::paint(&painter, QRectF(area.center().x() - box / 2.0, area.top(), box, box),
            QStringLiteral("magnifyingglass"), box, VorixTheme::color(Role::textSubtle));
        painter.setFont(VorixFont::system(11));
        painter.setPen(VorixTheme::color(Role::textMuted));
        painter.drawText(
            QRect(paddingX, area.top() + box + 8, viewport()->width() - 2 * paddingX, 60),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *m_emptyText);
        return;
    }
    QFont header = VorixFont::system(10, QFont::DemiBold);
    header.setCapitalization(QFont::AllUppercase);
    header.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    const QFont emojiFont = VorixFont::system(22);
    // Without focus this is a default Cell, which must equal no painted cell, or a ring would show
    // there.
    const Cell ringed = hasFocus() && m_current ? *m_current : Cell {};
    for (const Row& row : m_rows) {
        // Skips rows wholly outside the viewport; rows cut by an edge are still drawn.
        if (row.y + row.height < top || row.y > bottom)
            continue;
        const Section& section = m_sections[row.section];
        if (row.firstEmoji < 0) {
            painter.setFont(header);
            painter.setPen(VorixTheme::color(Role::textMuted));
            painter.drawText(
                QRect(paddingX, row.y - top, viewport()->width() - 2 * paddingX, row.height),
                Qt::AlignLeft | Qt::AlignVCenter, section.title);
            continue;
        }
        painter.setFont(emojiFont);
        for (int c = 0; c < columns && row.firstEmoji + c < section.emojis.size(); ++c) {
            const QString& emoji = section.emojis[row.firstEmoji + c];
            const QRect box = cellGeometry(row, c);
            // Matches by text, so an emoji listed in several sections is highlighted in each of
            // them.
            if (m_selected && *m_selected == emoji) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(VorixTheme::color(Role::accent, 0.18));
                painter.drawRoundedRect(box, 6, 6);
            }
            // Set again for every cell, since the highlight above leaves the painter without a
            // pen.
            painter.setPen(VorixTheme::color(Role::text));
            EmojiLineText::draw(painter, QRectF(box), Qt::AlignCenter, emoji);
            if (ringed == Cell { row.section, row.firstEmoji + c })
                VorixFocusRing::paint(painter, QRectF(box), 6);
        }
    }
}

void SessionEmojiGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The row positions do not depend on the width, but the scroll range and page step follow the
    // viewport's height.
    relayout();
}

void SessionEmojiGrid::mousePressEvent(QMouseEvent* event)
{
    // The pressed cell becomes the keyboard's, without scrolling under the pointer.
    if (event->button() == Qt::LeftButton) {
        if (const auto found = hit(event->position().toPoint()))
            m_current = *found;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void SessionEmojiGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The cell under the pointer at release is the one picked, and pick() makes it current.
    // Letting go over a header or a gap picks nothing.
    if (const auto found = hit(event->position().toPoint()))
        pick(*found);
}
