#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

// A list of rows (one per item, in one or more columns) that builds only the rows that can be
// seen, so a list of ten thousand items costs what a screenful costs. The invariants, for every
// list built on it:
// - the rows built are those within about a screen of what the scroll areas around it show, the
//   first and the last (Tab enters the list there), the row holding the keyboard (also the one
//   its window gives the keyboard back to once active again) and the rows that hold what the
//   user did (holdsState); no other, but for a list of a screen or two, which is built whole;
// - rows are matched to items by id: a new list of items keeps every built row whose id stays,
//   brought up to date in place (update), so its selection, focus and typed text stay with it;
//   a row that cannot be updated is built anew and its control in the place of the one holding
//   the keyboard takes it over, in a window that is active or not (a view builds a control busy
//   while the write it started is on its way, so the keys that follow press nothing);
//   nothing else is touched, so a refresh that changes nothing sends no event;
// - built rows stand in item order among the column's children: the Tab chain and assistive
//   technology read them as the list reads, and Tab from a row's last control goes on into the
//   next item's row, built and scrolled into view when it was not;
// - the column is as tall as all its rows (heights measured where rows were built, the rest
//   estimated from those), up to what a layout can give a widget; a longer list is scrolled
//   through proportionally, the rows in view laid out whole around the place shown.
// GUI thread only.
class VorixLazyColumn : public QWidget
{
    Q_OBJECT
public:
    struct Rows
    {
        // Builds the row of the item at `index`, a child of `parent`.
        std::function<QWidget*(qsizetype index, QWidget* parent)> build;
        // Brings `row`, built for the id of the item now at `index`, up to what that item shows;
        // false when it cannot (it is then built anew). Unset: a row stays as it was built.
        std::function<bool(QWidget* row, qsizetype index)> update;
        // Whether `row` holds what the user did to it (an expansion, typed text): it then stays
        // built while its item stays, in view or not.
        std::function<bool(const QWidget* row)> holdsState;
    };

    explicit VorixLazyColumn(Rows rows, QWidget* parent = nullptr);
    ~VorixLazyColumn() override;

    // The items' ids, in the order their rows are shown. Ids should be unique; a repeated one
    // stands for its own row.
    void setItems(const QStringList& ids);
    // Asks every built row to update: what rows show beside their item (a clock, a write on its
    // way) changed.
    void updateRows();
    // Items per line (a grid), and the space between rows and between columns.
    void setColumns(int columns);
    void setSpacing(int spacing);

    qsizetype count() const { return m_ids.size(); }
    // The row built for the item at `index`, if any.
    QWidget* rowAt(qsizetype index) const;
    // The rows built now, in item order.
    QList<QWidget*> builtRows() const;
    // The index of the item `row` shows; -1 when it shows none.
    qsizetype indexOf(const QWidget* row) const;
    // Builds the row of the item at `index` and scrolls it into view; the row.
    QWidget* reveal(qsizetype index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutRows();
    // Brings the built rows up to date with their items, building anew those that cannot be.
    void updateBuilt();
    void remeasureBuilt();
    QWidget* ensureBuilt(qsizetype index);
    QWidget* buildAt(qsizetype index);
    void rebuild(qsizetype index, QWidget* old);
    void letGo(QWidget* row);
    int measure(QWidget* row) const;
    int cellWidth() const;
    int estimate() const;
    void recomputeTops();
    qsizetype lineAt(int y) const;
    QRect shownArea() const;
    void watchAncestors();
    void placeRows();
    QWidget* rowHolding(const QWidget* widget) const;

    Rows m_rows;
    // Keys: the ids, a repeated id told apart by its occurrence.
    QStringList m_keys;
    QStringList m_ids;
    QHash<QString, qsizetype> m_indexOf;
    std::vector<int> m_heights;
    std::vector<int> m_tops;
    QHash<QString, QPointer<QWidget>> m_built;
    QList<QPointer<QWidget>> m_watched;
    int m_columns = 1;
    int m_spacing = 0;
    // The height of all rows, and how far the rows are moved from it where the column is
    // shorter (see layoutRows).
    int m_total = 0;
    int m_offset = 0;
    int m_measuredAt = -1;
    int m_estimate = 40;
    QSize m_hint;
    QSize m_minimumHint;
    bool m_topsDirty = true;
    bool m_inLayout = false;
    bool m_geometryPending = false;
    // How many resizes around the column (or of it) the layout runs inside.
    int m_resizeDepth = 0;
};
