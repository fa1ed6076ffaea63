#include "SessionEmojiGrid.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

using Role = VorixTheme::ColorRole;

namespace {
constexpr int columns = 8;
constexpr int cell = 32;
constexpr int cellSpacing = 4;
constexpr int emojiHeaderHeight = 14;
constexpr int headerGap = 6;
constexpr int sectionSpacing = 14;
constexpr int paddingX = 12;
constexpr int paddingY = 10;
} // namespace

SessionEmojiGrid::SessionEmojiGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(cell + cellSpacing);
}

void SessionEmojiGrid::setSections(const QList<Section>& sections)
{
    m_sections = sections;
    relayout();
    viewport()->update();
}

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

void SessionEmojiGrid::relayout()
{
    m_rows.clear();
    int y = paddingY;
    for (int s = 0; s < m_sections.size(); ++s) {
        if (s > 0)
            y += sectionSpacing;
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
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect SessionEmojiGrid::cellGeometry(const Row& row, int column) const
{
    const int width = viewport()->width() - 2 * paddingX;
    const double columnWidth = (width - (columns - 1) * cellSpacing) / double(columns);
    const int x = paddingX + int(column * (columnWidth + cellSpacing) + (columnWidth - cell) / 2);
    return QRect(x, row.y - verticalScrollBar()->value(), cell, cell);
}

bool SessionEmojiGrid::scrollToSection(const QString& id)
{
    for (const Row& row : m_rows) {
        if (row.firstEmoji < 0 && m_sections[row.section].id == id) {
            verticalScrollBar()->setValue(row.y - paddingY);
            return true;
        }
    }
    return false;
}

std::optional<QRect> SessionEmojiGrid::cellRect(const QString& sectionID, int index) const
{
    for (const Row& row : m_rows) {
        if (row.firstEmoji < 0 || m_sections[row.section].id != sectionID)
            continue;
        if (index >= row.firstEmoji && index < row.firstEmoji + columns
            && index < m_sections[row.section].emojis.size())
            return cellGeometry(row, index - row.firstEmoji);
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> SessionEmojiGrid::hit(const QPoint& point) const
{
    for (const Row& row : m_rows) {
        if (row.firstEmoji < 0)
            continue;
        const int count = int(m_sections[row.section].emojis.size());
        for (int c = 0; c < columns && row.firstEmoji + c < count; ++c) {
            if (cellGeometry(row, c).contains(point))
                return std::make_pair(row.section, row.firstEmoji + c);
        }
    }
    return std::nullopt;
}

void SessionEmojiGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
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
    for (const Row& row : m_rows) {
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
            if (m_selected && *m_selected == emoji) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(VorixTheme::color(Role::accent, 0.18));
                painter.drawRoundedRect(box, 6, 6);
            }
            painter.setPen(VorixTheme::color(Role::text));
            painter.drawText(box, Qt::AlignCenter, emoji);
        }
    }
}

void SessionEmojiGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void SessionEmojiGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto found = hit(event->position().toPoint()))
        Q_EMIT emojiClicked(m_sections[found->first].emojis[found->second]);
}
