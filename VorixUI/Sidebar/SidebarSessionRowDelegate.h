#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace SidebarSessionFactory {
struct Entry;
}

// Paints the rows of a SidebarSessionListModel. The desktop look: a 28-high rounded row with
// emoji, title, meta text while hovered and the running dot, on `accent` when selected and
// `surfaceMuted` when hovered. The sheet look: colour bar, emoji, agent symbol, a 15-pixel
// title, the running dot and the relative time at the trailing end. The owner answers per row
// what changes with its own state.
class SidebarSessionRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Look { desktop, sheet };

    struct RowState
    {
        bool isSelected = false;
        bool isHovered = false;
        bool isRenaming = false;
        // The running dot's animated opacity, and whether motion is reduced.
        double pulse = 1;
        bool reduceMotion = false;
    };
    using StateFor = std::function<RowState(const SidebarSessionFactory::Entry&)>;

    SidebarSessionRowDelegate(Look look, StateFor stateFor, QObject* parent = nullptr);

    static int rowHeight(Look look) { return look == Look::desktop ? 28 : 44; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The state the owner answers for `entry`'s row.
    RowState stateFor(const SidebarSessionFactory::Entry& entry) const
    {
        return m_stateFor ? m_stateFor(entry) : RowState {};
    }
    // What the running dot of `entry`'s row in `cell` covers, its glow included: all a step of its
    // pulse changes. Empty when the row shows no dot.
    QRect runningDotArea(
        const QRect& cell, const SidebarSessionFactory::Entry& entry, const RowState& state) const;

private:
    void paintDesktop(QPainter* painter, const QRect& rect,
        const SidebarSessionFactory::Entry& entry, const RowState& state) const;
    void paintSheet(QPainter* painter, const QRect& rect, const SidebarSessionFactory::Entry& entry,
        const RowState& state) const;

    Look m_look;
    StateFor m_stateFor;
};
