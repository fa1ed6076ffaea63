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

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

using Role = VorixTheme::ColorRole;
using SidebarSessionFactory::Entry;

namespace {

// Where the parts of a sheet row go: colour bar, emoji, agent symbol, title, running dot and the
// relative time at the trailing end.
struct SheetRowLayout
{
    std::optional<QRectF> colorBar;
    std::optional<QRectF> emoji;
    std::optional<QRectF> agent;
    std::optional<QString> relative;
    QRectF relativeRect;
    QFont titleFont;
    QString title;
    QRectF titleRect;
    std::optional<QPointF> dotCenter;
};

SheetRowLayout sheetRowLayout(const QRect& rect, const Entry& entry)
{
    SheetRowLayout layout;
    double left = rect.left() + 16;
    double right = rect.right() + 1 - 16;
    const double midY = rect.top() + rect.height() / 2.0;
    if (entry.colorLabel) {
        layout.colorBar = QRectF(left, rect.top() + 6, 3, rect.height() - 12);
        left += 3 + 8;
    }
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
    if (!entry.isPlaceholder) {
        layout.relative = SidebarSessionFactory::compactRelativeTime(
            entry.lastActiveAt, QDateTime::currentDateTimeUtc());
        if (layout.relative) {
            const int width
                = QFontMetrics(VorixFont::system(11)).horizontalAdvance(*layout.relative);
            layout.relativeRect = QRectF(right - width, rect.top(), width, rect.height());
            right -= width + 8;
        }
    }
    layout.titleFont = VorixFont::system(15);
    double titleRoom = std::max(0.0, right - left);
    if (entry.isRunning)
        titleRoom = std::max(0.0, titleRoom - SidebarSessionDecorations::runningDotSize - 8);
    layout.title = EmojiLineText::elidedRight(
        layout.titleFont, Vorix::IsolatedText::forDisplay(entry.title), int(titleRoom));
    layout.titleRect = QRectF(left, rect.top(), titleRoom, rect.height());
    if (entry.isRunning) {
        const double x = left
            + qRound(EmojiLineText::horizontalAdvance(layout.titleFont, layout.title)) + 8
            + SidebarSessionDecorations::runningDotSize / 2;
        layout.dotCenter = QPointF(x, midY);
    }
    return layout;
}

// The middle of the desktop row's running dot, at the trailing end of `rect` (the row without its
// gap line).
QPointF desktopDotCenter(const QRect& rect)
{
    const double size = SidebarSessionDecorations::runningDotSize;
    return QPointF(rect.right() + 1 - 10 - size / 2, rect.top() + rect.height() / 2.0);
}

} // namespace

SidebarSessionRowDelegate::SidebarSessionRowDelegate(Look look, StateFor stateFor, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_look(look)
    , m_stateFor(std::move(stateFor))
{
}

QSize SidebarSessionRowDelegate::sizeHint(
    const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Desktop rows stand 1 apart: the gap is the bottom line of each row's cell.
    return QSize(option.rect.width(), rowHeight(m_look) + (m_look == Look::desktop ? 1 : 0));
}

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
    painter->restore();
    // The current row of a list that has the keyboard focus wears the ring; it goes with the
    // focus, and a click alone draws none.
    const bool keyboardFocus = (option.state & QStyle::State_HasFocus) && option.widget
        && option.widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (keyboardFocus && !state.isRenaming)
        VorixFocusRing::paint(
            *painter, QRectF(rowRect), 8, m_look == Look::desktop && state.isSelected);
}

void SidebarSessionRowDelegate::paintDesktop(
    QPainter* painter, const QRect& rect, const Entry& entry, const RowState& state) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), 8, 8);
    painter->setClipPath(shape);
    if (state.isSelected)
        painter->fillPath(shape, VorixTheme::color(Role::accent));
    else if (state.isHovered)
        painter->fillPath(shape, VorixTheme::color(Role::surfaceMuted));
    const QColor foreground
        = VorixTheme::color(state.isSelected ? Role::textPrimary : Role::textMuted);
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
        right -= size + 8;
    }
    if (state.isHovered && !state.isRenaming) {
        const QString meta
            = SidebarSessionFactory::entryMetaText(entry, QDateTime::currentDateTimeUtc());
        if (!meta.isEmpty()) {
            const QFont font = VorixFont::system(10, QFont::Medium);
            const int width = QFontMetrics(font).horizontalAdvance(meta);
            QColor color = state.isSelected ? VorixTheme::color(Role::textPrimary, 0.75)
                                            : VorixTheme::color(Role::textSubtle);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRectF(right - width, rect.top(), width, rect.height()),
                Qt::AlignVCenter | Qt::AlignRight, meta);
            right -= width + 8;
        }
    }
    const double emojiWidth = SidebarSessionDecorations::emojiBadgeWidth(entry.emoji);
    if (emojiWidth > 0) {
        painter->setFont(VorixFont::system(13));
        painter->setPen(foreground);
        EmojiLineText::draw(*painter, QRectF(left, rect.top(), emojiWidth, rect.height()),
            Qt::AlignVCenter | Qt::AlignLeft, *entry.emoji);
        left += emojiWidth + 8;
    }
    const QFont titleFont
        = VorixFont::system(13, state.isSelected ? QFont::DemiBold : QFont::Normal);
    painter->setFont(titleFont);
    painter->setPen(foreground);
    const int titleWidth = int(std::max(0.0, right - left));
    EmojiLineText::draw(*painter, QRectF(left, rect.top(), titleWidth, rect.height()),
        Qt::AlignVCenter | Qt::AlignLeft,
        EmojiLineText::elidedRight(
            titleFont, Vorix::IsolatedText::forDisplay(entry.title), titleWidth));
}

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
        center = sheetRowLayout(cell, entry).dotCenter;
    }
    if (!center)
        return {};
    const double reach = SidebarSessionDecorations::runningDotReach;
    // A pixel more on each side for the antialiased edge.
    return QRectF(center->x() - reach, center->y() - reach, 2 * reach, 2 * reach)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void SidebarSessionRowDelegate::paintSheet(
    QPainter* painter, const QRect& rect, const Entry& entry, const RowState& state) const
{
    const QColor text = VorixTheme::color(Role::text);
    const QColor subtle = VorixTheme::color(Role::textSubtle);
    const SheetRowLayout layout = sheetRowLayout(rect, entry);
    if (layout.colorBar)
        SidebarSessionDecorations::paintColorIndicator(painter, *layout.colorBar, entry.colorLabel);
    if (layout.emoji) {
        painter->setFont(VorixFont::system(13));
        painter->setPen(text);
        EmojiLineText::draw(
            *painter, *layout.emoji, Qt::AlignVCenter | Qt::AlignLeft, *entry.emoji);
    }
    if (layout.agent) {
        VorixSymbols::paint(painter, *layout.agent, QStringLiteral("gearshape.2"),
            int(layout.agent->width()), subtle);
    }
    if (layout.relative) {
        painter->setFont(VorixFont::system(11));
        painter->setPen(subtle);
        painter->drawText(layout.relativeRect, Qt::AlignVCenter | Qt::AlignRight, *layout.relative);
    }
    painter->setFont(layout.titleFont);
    painter->setPen(text);
    EmojiLineText::draw(*painter, layout.titleRect, Qt::AlignVCenter | Qt::AlignLeft, layout.title);
    if (layout.dotCenter) {
        SidebarSessionDecorations::paintRunningDot(
            painter, *layout.dotCenter, false, state.pulse, state.reduceMotion);
    }
}
