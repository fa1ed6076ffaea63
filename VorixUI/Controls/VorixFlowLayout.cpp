/*
 * Wraps items into lines by their preferred widths. The one pass in arrange() serves both
 * heightForWidth, which only measures, and setGeometry, which also places, so the height reported
 * for a width is the height used at it. The layout owns the items in m_items, in the order they
 * are laid out.
 */
#include "VorixFlowLayout.h"

#include <QWidget>

#include <algorithm>

VorixFlowLayout::VorixFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

VorixFlowLayout::~VorixFlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void VorixFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int VorixFlowLayout::count() const { return int(m_items.size()); }

// value() gives null for an index out of range, as code that walks a layout until null expects.
QLayoutItem* VorixFlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* VorixFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations VorixFlowLayout::expandingDirections() const { return {}; }

bool VorixFlowLayout::hasHeightForWidth() const { return true; }

int VorixFlowLayout::heightForWidth(int width) const
{
    // The height of 0 does no harm: lines break by width alone.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize VorixFlowLayout::minimumSize() const
{
    // As narrow as the widest single item: everything else can wrap.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize VorixFlowLayout::sizeHint() const
{
    // One line of everything.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return { width + margins.left() + margins.right(), height + margins.top() + margins.bottom() };
}

void VorixFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int VorixFlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    int lineHeight = 0;
    // One line at a time: the items that fit, then placed (sharing the spare width when the
    // lines are filled).
    QList<QLayoutItem*> line;
    int lineWidth = 0;
    // Places the collected line at the current y and empties it, so it must run before y moves to
    // the next line.
    const auto place = [&] {
        if (line.isEmpty())
            return;
        // The gaps are already in lineWidth. With an area of 100 and three items taking 90, the
        // spare 10 is shared as 3, 3 and 4.
        const int spare = m_fillsLines ? std::max(0, area.width() - lineWidth) : 0;
        int x = area.x();
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QSize hint = line[i]->sizeHint();
            // The spare width in equal parts, the rounding left to the last item.
            const int share = spare / int(line.size())
                + (i == line.size() - 1 ? spare % int(line.size()) : 0);
            // Narrows an item that is wider than the whole area.
            const int width = std::min(hint.width() + share, area.width());
            if (apply)
                line[i]->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
            x += width + m_horizontalSpacing;
        }
        line.clear();
        lineWidth = 0;
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const int needed = (line.isEmpty() ? 0 : m_horizontalSpacing) + hint.width();
        // A line's first item is taken even if it is too wide, so no line stays empty. With an
        // area of 100, a spacing of 8 and widths 40, 40 and 30, the third would need 88 + 38 = 126
        // and wraps.
        if (!line.isEmpty() && lineWidth + needed > area.width()) {
            place();
            y += lineHeight + m_verticalSpacing;
            lineHeight = 0;
        }
        // Worked out again instead of using needed, because after a wrap the item comes first and
        // has no gap before it.
        lineWidth += (line.isEmpty() ? 0 : m_horizontalSpacing) + hint.width();
        line.append(item);
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The loop places a line only when the next item overflows it, so the last one is still
    // waiting here.
    place();
    const QMargins margins = contentsMargins();
    // y started below the top margin, so that margin is counted already; lineHeight adds the last
    // line, which y has not passed.
    return y + lineHeight - rect.y() + margins.bottom();
}
