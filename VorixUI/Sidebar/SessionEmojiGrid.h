#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QAccessibleInterface;

// The scrolling list of the emoji picker: sections, each an upper-case header over a grid of
// 8 columns of 32 by 32 cells. Only the rows in view are painted, so the full catalogue of about
// 1,900 emojis costs nothing while it is off screen. A click on a cell reports its emoji.
//
// The keyboard works it as a grid: the arrows move the current cell (across rows and from one
// section into the next), Home and End go to the ends of the row, Ctrl+Home and Ctrl+End to the
// ends of the list, Page Up and Page Down by a screenful; Return, Enter and Space pick the
// current cell. The current cell is drawn with the focus ring while the grid has the focus. Up
// from the first row is left to the grid's parent (the picker goes back to its search field).
// Assistive technology sees one group per section, named by its title, holding one button per
// cell, named by its emoji; a reader is told of each move of the current cell.
class SessionEmojiGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Section
    {
        QString id;
        QString title;
        QStringList emojis;
    };

    // A cell by its section and its place in that section's emojis.
    struct Cell
    {
        int section = -1;
        int index = -1;
        bool operator==(const Cell&) const = default;
    };

    explicit SessionEmojiGrid(QWidget* parent = nullptr);
    ~SessionEmojiGrid() override;

    // New sections start without a current cell.
    void setSections(const QList<Section>& sections);
    const QList<Section>& sections() const { return m_sections; }
    // Shown instead of the sections when it is set and there are none.
    void setEmptyText(const std::optional<QString>& text);
    const std::optional<QString>& emptyText() const { return m_emptyText; }
    // The cell drawn with the tinted background.
    void setSelectedEmoji(const std::optional<QString>& emoji);
    const std::optional<QString>& selectedEmoji() const { return m_selected; }

    // Puts the header of a section at the top; false when the section is not shown.
    bool scrollToSection(const QString& id);
    // Where a cell is drawn now, in viewport coordinates (tests, screenshots).
    std::optional<QRect> cellRect(const QString& sectionID, int index) const;

    // The cell the keyboard is on; none before the grid first had the focus, and after new
    // sections came. Setting one scrolls it into view and tells assistive technology while the
    // grid has the focus.
    std::optional<Cell> currentCell() const { return m_current; }
    void setCurrentCell(const Cell& cell);
    // Makes the first cell of a section current; false when the section is not shown.
    bool setCurrentSection(const QString& id);

    // For the accessible elements: whether a cell exists, its emoji and where it is drawn (in
    // viewport coordinates), and a section's box from its header to its last row.
    bool isCell(const Cell& cell) const;
    QString emojiAt(const Cell& cell) const;
    QRect cellGeometry(const Cell& cell) const;
    QRect sectionGeometry(int section) const;
    // The element of a section (index -1) or of one of its cells, made when first asked for
    // and kept until the sections change.
    QAccessibleInterface* accessibleElement(int section, int index = -1) const;
    // Picks a cell as a click does.
    void pick(const Cell& cell);

Q_SIGNALS:
    void emojiClicked(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Row
    {
        int y = 0;
        int height = 0;
        int section = 0;
        // -1 for the header row, else the index of the row's first emoji.
        int firstEmoji = -1;
    };
    void relayout();
    std::optional<Cell> hit(const QPoint& viewportPoint) const;
    QRect cellGeometry(const Row& row, int column) const;
    // The row that holds a cell, as an index into m_rows.
    int rowOf(const Cell& cell) const;
    // The cell the arrow, Home, End and page keys lead to from the current one.
    std::optional<Cell> cellAfterKey(const QKeyEvent* event) const;
    // The cell in the row `step` cell rows away (negative: up), in the same column or the
    // row's last one; none past the ends.
    std::optional<Cell> cellRowsAway(const Cell& from, int step) const;
    std::optional<Cell> firstCellInView() const;
    void ensureVisible(const Cell& cell);
    void announceFocus() const;
    void dropAccessibleElements();

    QList<Section> m_sections;
    QList<Row> m_rows;
    // The index in m_rows of each section's header row.
    QList<int> m_headerRows;
    std::optional<QString> m_emptyText;
    std::optional<QString> m_selected;
    std::optional<Cell> m_current;
    int m_contentHeight = 0;
    // The QAccessible::Id of each element made so far, by section and cell.
    mutable QHash<quint64, uint> m_elements;
};
