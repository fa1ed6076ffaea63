#pragma once

#include <QHash>
#include <QPointer>
#include <QRegion>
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
//
// A row draws each of its parts only where it meets the area its list is repainting: a step of a
// running dot repaints a few pixels of a row, and laying out and drawing the texts around the dot
// (all clipped away) cost the idle window many times the dot. The titles as cut to their room are
// kept, so a row painted again measures nothing it measured before.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Elided
    {
        QString text;
        double width = 0;
    };
    struct SheetLayout;

    // `text` cut at its end to `room` in `font`, and the width of what is left.
    const Elided& elidedTitle(const QFont& font, const QString& text, int room) const;
    // The width of a sheet row's relative time.
    int relativeTimeWidth(const QString& relative) const;
    SheetLayout sheetLayout(const QRect& rect, const SidebarSessionFactory::Entry& entry) const;
    // Whether `area` of the painter's device is part of what is being repainted.
    bool isExposed(const QPainter* painter, const QRectF& area) const;

    void paintDesktop(QPainter* painter, const QRect& rect,
        const SidebarSessionFactory::Entry& entry, const RowState& state) const;
    void paintSheet(QPainter* painter, const QRect& rect, const SidebarSessionFactory::Entry& entry,
        const RowState& state) const;

    Look m_look;
    StateFor m_stateFor;
    // The list's viewport and the region its paint event now repaints.
    QPointer<QWidget> m_viewport;
    QRegion m_repainting;
    mutable QHash<QString, Elided> m_elided;
    mutable QHash<QString, int> m_relativeWidths;
};
