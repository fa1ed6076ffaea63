/*
 * Draws a session row in one of two looks and works out where its running dot lies, so that a step
 * of the dot can repaint those pixels alone. An event filter on the list's viewport keeps the
 * region of the current paint; paint() then asks the owner for the row's state and hands over to
 * the look's own painter, which tests texts and symbols against that region. Positions are worked
 * out even for parts that are not drawn, so a partial repaint puts everything where a whole one
 * would. Painting and runningDotArea() share the dot's geometry and must stay in step.
 */
#include "SidebarSessionRowDelegate.h"

#include "SidebarSessionDecorations.h"
#include "SidebarSessionListModel.h"

#include "Core/Sidebar/SidebarSessionFactory.h"
#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QWidget>

using Role = VorixTheme::ColorRole;
using SidebarSessionFactory::Entry;

namespace {

// The middle of the desktop row's running dot, at the trailing end of `rect` (the row without its
// gap line).
QPointF desktopDotCenter(const QRect& rect)
{
    // QRect::right() is the last column inside the rectangle, hence the + 1 to reach the edge: for
    // a row from 0 with width 200 it is 199, and the dot ends at 200 - 10 = 190.
    const double size = SidebarSessionDecorations::runningDotSize;
    return QPointF(rect.right() + 1 - 10 - size / 2, rect.top() + rect.height() / 2.0);
}

} // namespace

SidebarSessionRowDelegate::SidebarSessionRowDelegate(Look look, StateFor stateFor, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_look(look)
    , m_stateFor(std::move(stateFor))
{
    // The parent doubles as the view to watch. With any other parent m_viewport stays null and
    // isExposed() answers true for every part, so rows are drawn whole.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
        m_viewport = view->viewport();
        // Qt runs the filter installed last first, so this one stores the region before the view's
        // own filter on its viewport starts painting rows.
        m_viewport->installEventFilter(this);
    }
}

bool SidebarSessionRowDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Every paint of the viewport comes through here first, so the region is always the one
    // of the paint under way when a row is painted.
    if (watched == m_viewport && event->type() == QEvent::Paint)
        m_repainting = static_cast<QPaintEvent*>(event)->region();
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool SidebarSessionRowDelegate::isExposed(const QPainter* painter, const QRectF& area) const
{
    // Painted elsewhere (a drag image, a grab into a picture of the row alone), the row is
    // drawn whole.
    if (!m_viewport || painter->device() != m_viewport.data())
        return true;
    // toAlignedRect() rounds outwards and the extra pixel allows for antialiased edges: an area
    // from 10.4 to 20.6 is tested as 9 to 22.
    return m_repainting.intersects(area.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// The result refers into the cache and holds only until the next call, which may clear or rehash
// it. Callers copy it or use it up at once.
const SidebarSessionRowDelegate::Elided& SidebarSessionRowDelegate::elidedTitle(
    const QFont& font, const QString& text, int room) const
{
    // Everything that changes the cut is in the key: the semibold title of a selected row and the
    // normal one get separate entries, as do two widths of the same row. The null characters keep
    // the three parts from running together.
    const QString key = font.key() + QChar(0) + QString::number(room) + QChar(0) + text;
    auto found = m_elided.constFind(key);
    if (found != m_elided.constEnd())
        return *found;
    // Titles come and go with the lists; the titles in view are measured again after a clear.
    if (m_elided.size() >= 512)
        m_elided.clear();
    Elided elided;
    elided.text = EmojiLineText::elidedRight(font, text, room);
    // Measured on the text after the cut, since the sheet's running dot is placed right behind
    // what is really drawn.
    elided.width = EmojiLineText::horizontalAdvance(font, elided.text);
    return *m_elided.insert(key, elided);
}

// The text alone is the key because the font is fixed. It must be the font paintSheet() draws the
// time with, or the reserved width no longer fits.
int SidebarSessionRowDelegate::relativeTimeWidth(const QString& relative) const
{
    // A handful of short texts ("5m", "2h", "3d"), each measured once.
    auto found = m_relativeWidths.constFind(relative);
    if (found != m_relativeWidths.constEnd())
        return *found;
    if (m_relativeWidths.size() >= 256)
        m_relativeWidths.clear();
    const int width = QFontMetrics(VorixFont::system(11)).horizontalAdvance(relative);
    m_relativeWidths.insert(relative, width);
    return width;
}

// Where the parts of a sheet row go: colour bar, emoji, agent symbol, title, running dot and the
// relative time at the trailing end.
struct SidebarSessionRowDelegate::SheetLayout
{
    std::optional<QRectF> colorBar;
    std::optional<QRectF> emoji;
    std::optional<QRectF> agent;
    std::optional<QString> relative;
    // Meaningful only while `relative` is set.
    QRectF relativeRect;
    QFont titleFont;
    QString title;
    // The width of the cut text, whereas titleRect spans all the room the title may use.
    double titleWidth = 0;
    QRectF titleRect;
    std::optional<QPointF> dotCenter;
};

// Works inwards from both ends: `left` moves past bar, emoji and agent symbol, `right` moves
// before the time, and the title gets what remains. Both paintSheet() and runningDotArea() take
// their positions from here, so a change of spacing reaches both.
SidebarSessionRowDelegate::SheetLayout SidebarSessionRowDelegate::sheetLayout(
    const QRect& rect, const Entry& entry) const
{
    SheetLayout layout;
    double left = rect.left() + 16;
    double right = rect.right() + 1 - 16;
    const double midY = rect.top() + rect.height() / 2.0;
    if (entry.colorLabel) {
        // In a row 44 high the bar is 32 high, 6 from top and bottom. What follows it starts at 16
        // + 3 + 8 = 27 instead of 16.
        layout.colorBar = QRectF(left, rect.top() + 6, 3, rect.height() - 12);
        left += 3 + 8;
    }
    // A width of 0 stands for no emoji. paintSheet() dereferences entry.emoji only when this
    // rectangle was set.
    const double emojiWidth = SidebarSessionDecorations::emojiBadgeWidth(entry.emoji);
    if (emojiWidth > 0) {
        layout.emoji = QRectF(left, rect.top(), emojiWidth, rect.height());
        left += emojiWidth + 8;
    }
    if (entry.isAgent) {
        const int box = VorixSymbols::boxSize(11);
        layout.agent = QRectF(left, midY - box / 2.0, box, box);
        left += box + 8;
    }
    // A placeholder shows no time, and compactRelativeTime() may give none either; in both cases
    // the title keeps that room.
    if (!entry.isPlaceholder) {
        layout.relative = SidebarSessionFactory::compactRelativeTime(
            entry.lastActiveAt, QDateTime::currentDateTimeUtc());
        if (layout.relative) {
            const int width = relativeTimeWidth(*layout.relative);
            layout.relativeRect = QRectF(right - width, rect.top(), width, rect.height());
            right -= width + 8;
        }
    }
    layout.titleFont = VorixFont::system(15);
    double titleRoom = std::max(0.0, right - left);
    // The dot's room comes off before the title is cut. A title that fills the rest still leaves 8
    // and the dot's size behind it, so the dot stays clear of the relative time.
    if (entry.isRunning)
        titleRoom = std::max(0.0, titleRoom - SidebarSessionDecorations::runningDotSize - 8);
    const Elided& title = elidedTitle(
        layout.titleFont, Vorix::IsolatedText::forDisplay(entry.title), int(titleRoom));
    layout.title = title.text;
    layout.titleWidth = title.width;
    layout.titleRect = QRectF(left, rect.top(), titleRoom, rect.height());
    if (entry.isRunning) {
        // The dot follows the text, not the room: a title 60.4 wide puts the dot's near edge at
        // left + 60 + 8.
        const double x
            = left + qRound(title.width) + 8 + SidebarSessionDecorations::runningDotSize / 2;
        layout.dotCenter = QPointF(x, midY);
    }
    return layout;
}

// A desktop cell is 28 + 1 = 29 high, a sheet cell 44. paint() and runningDotArea() both take the
// extra line off again before placing anything.
QSize SidebarSessionRowDelegate::sizeHint(
    const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Desktop rows stand 1 apart: the gap is the bottom line of each row's cell.
    return QSize(option.rect.width(), rowHeight(m_look) + (m_look == Look::desktop ? 1 : 0));
}

// The index must come straight from a SidebarSessionListModel: behind a proxy model the cast fails
// and nothing is painted.
void SidebarSessionRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SidebarSessionListModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const Entry& entry = model->entryAt(index.row());
    const RowState state = m_stateFor ? m_stateFor(entry) : RowState {};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRect rowRect = m_look == Look::desktop ? option.rect.adjusted(0, 0, 0, -1) : option.rect;
    if (m_look == Look::desktop)
        paintDesktop(painter, rowRect, entry, state);
    else
        paintSheet(painter, rowRect, entry, state);
    // Also drops the rounded clip that paintDesktop() may have set, which would otherwise cut the
    // focus ring at the corners.
    painter->restore();
    // The current row of a list that has the keyboard focus wears the ring; it goes with the
    // focus, and a click alone draws none.
    const bool keyboardFocus = (option.state & QStyle::State_HasFocus) && option.widget
        && option.widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (keyboardFocus && !state.isRenaming)
        VorixFocusRing::paint(
            *painter, QRectF(rowRect), 8, m_look == Look::desktop && state.isSelected);
}

// Paints back to front and narrows the title's room as it goes. The steps of `left` and `right`
// stand outside the isExposed() tests on purpose: skipped parts still take their room, or the
// title would be cut differently in a partial repaint.
void SidebarSessionRowDelegate::paintDesktop(
    QPainter* painter, const QRect& rect, const Entry& entry, const RowState& state) const
{
    constexpr int radius = 8;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), radius, radius);
    // The rounded clip cuts pixels at the corners only, and a step of the running dot meets
    // none: setting it costs more than the rest of such a step.
    const QSize corner(radius, radius);
    // Four squares of 8 by 8. The right and bottom corners step back by 7 because QRect's corner
    // points lie inside it: with a last column of 199 the square covers 192 to 199.
    const bool meetsCorner = isExposed(painter, QRect(rect.topLeft(), corner))
        || isExposed(painter, QRect(rect.topRight() - QPoint(radius - 1, 0), corner))
        || isExposed(painter, QRect(rect.bottomLeft() - QPoint(0, radius - 1), corner))
        || isExposed(painter, QRect(rect.bottomRight() - QPoint(radius - 1, radius - 1), corner));
    if (meetsCorner)
        painter->setClipPath(shape);
    // Selection wins over hovering, so a selected row keeps its accent under the mouse.
    if (state.isSelected)
        painter->fillPath(shape, VorixTheme::color(Role::accent));
    else if (state.isHovered)
        painter->fillPath(shape, VorixTheme::color(Role::surfaceMuted));
    const QColor foreground
        = VorixTheme::color(state.isSelected ? Role::textPrimary : Role::textMuted);
    // Painted before the rename check, so the colour label stays while the row is renamed.
    SidebarSessionDecorations::paintColorIndicator(painter, QRectF(rect), entry.colorLabel);
    // The rename field covers the content while the row is renamed.
    if (state.isRenaming)
        return;

    double left = rect.left() + 10;
    double right = rect.right() + 1 - 10;
    if (entry.isRunning) {
        const double size = SidebarSessionDecorations::runningDotSize;
        SidebarSessionDecorations::paintRunningDot(
            painter, desktopDotCenter(rect), state.isSelected, state.pulse, state.reduceMotion);
        // Taken off only for a running row, so the title of an idle one reaches to the margin.
        right -= size + 8;
    }
    if (state.isHovered && !state.isRenaming) {
        const QString meta
            = SidebarSessionFactory::entryMetaText(entry, QDateTime::currentDateTimeUtc());
        if (!meta.isEmpty()) {
            const QFont font = VorixFont::system(10, QFont::Medium);
            const int width = QFontMetrics(font).horizontalAdvance(meta);
            const QRectF area(right - width, rect.top(), width, rect.height());
            if (isExposed(painter, area)) {
                QColor color = state.isSelected ? VorixTheme::color(Role::textPrimary, 0.75)
                                                : VorixTheme::color(Role::textSubtle);
                painter->setFont(font);
                painter->setPen(color);
                painter->drawText(area, Qt::AlignVCenter | Qt::AlignRight, meta);
            }
            // The hover text takes its room from the title, which is therefore cut anew when the
            // mouse enters the row.
            right -= width + 8;
        }
    }
    const double emojiWidth = SidebarSessionDecorations::emojiBadgeWidth(entry.emoji);
    if (emojiWidth > 0) {
        const QRectF area(left, rect.top(), emojiWidth, rect.height());
        if (isExposed(painter, area)) {
            painter->setFont(VorixFont::system(13));
            painter->setPen(foreground);
            EmojiLineText::draw(*painter, area, Qt::AlignVCenter | Qt::AlignLeft, *entry.emoji);
        }
        left += emojiWidth + 8;
    }
    const int titleWidth = int(std::max(0.0, right - left));
    // A repaint that misses the title ends here, before the text is looked up or measured.
    if (!isExposed(painter, QRectF(left, rect.top(), titleWidth, rect.height())))
        return;
    const QFont titleFont
        = VorixFont::system(13, state.isSelected ? QFont::DemiBold : QFont::Normal);
    painter->setFont(titleFont);
    painter->setPen(foreground);
    EmojiLineText::draw(*painter, QRectF(left, rect.top(), titleWidth, rect.height()),
        Qt::AlignVCenter | Qt::AlignLeft,
        elidedTitle(titleFont, Vorix::IsolatedText::forDisplay(entry.title), titleWidth).text);
}

// `cell` is the whole cell, gap line included, as the view reports it. A desktop row being renamed
// gives an empty rectangle because paintDesktop() stops before the dot; the sheet look paints its
// dot regardless of renaming.
QRect SidebarSessionRowDelegate::runningDotArea(
    const QRect& cell, const Entry& entry, const RowState& state) const
{
    if (!entry.isRunning)
        return {};
    std::optional<QPointF> center;
    if (m_look == Look::desktop) {
        if (!state.isRenaming)
            center = desktopDotCenter(cell.adjusted(0, 0, 0, -1));
    } else {
        // Needs the full layout, as the dot's place depends on the width of the cut title. The
        // cached widths spare measuring it at each step.
        center = sheetLayout(cell, entry).dotCenter;
    }
    if (!center)
        return {};
    const double reach = SidebarSessionDecorations::runningDotReach;
    // A pixel more on each side for the antialiased edge.
    return QRectF(center->x() - reach, center->y() - reach, 2 * reach, 2 * reach)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

// Of the state only the pulse and the reduced motion count here: this look draws no selection or
// hover background and does not stop for renaming.
void SidebarSessionRowDelegate::paintSheet(
    QPainter* painter, const QRect& rect, const Entry& entry, const RowState& state) const
{
    const QColor text = VorixTheme::color(Role::text);
    const QColor subtle = VorixTheme::color(Role::textSubtle);
    const SheetLayout layout = sheetLayout(rect, entry);
    if (layout.colorBar)
        SidebarSessionDecorations::paintColorIndicator(painter, *layout.colorBar, entry.colorLabel);
    if (layout.emoji && isExposed(painter, *layout.emoji)) {
        painter->setFont(VorixFont::system(13));
        painter->setPen(text);
        EmojiLineText::draw(
            *painter, *layout.emoji, Qt::AlignVCenter | Qt::AlignLeft, *entry.emoji);
    }
    if (layout.agent && isExposed(painter, *layout.agent)) {
        VorixSymbols::paint(painter, *layout.agent, QStringLiteral("gearshape.2"),
            int(layout.agent->width()), subtle);
    }
    if (layout.relative && isExposed(painter, layout.relativeRect)) {
        painter->setFont(VorixFont::system(11));
        painter->setPen(subtle);
        painter->drawText(layout.relativeRect, Qt::AlignVCenter | Qt::AlignRight, *layout.relative);
    }
    // The title ends where its text does: a short title leaves the running dot room after it.
    QRectF titleInk = layout.titleRect;
    // Tests only the part the text covers, plus 1 for rounding: 60.4 wide in a room of 200 gives
    // 61.4. With the whole room, a repaint of the dot behind a short title would draw the title
    // too.
    titleInk.setWidth(std::min(titleInk.width(), layout.titleWidth + 1));
    if (isExposed(painter, titleInk)) {
        painter->setFont(layout.titleFont);
        painter->setPen(text);
        // Drawn into the full room; the narrower rectangle only decides whether to draw.
        EmojiLineText::draw(
            *painter, layout.titleRect, Qt::AlignVCenter | Qt::AlignLeft, layout.title);
    }
    if (layout.dotCenter) {
        SidebarSessionDecorations::paintRunningDot(
            painter, *layout.dotCenter, false, state.pulse, state.reduceMotion);
    }
}
