#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right at their preferred sizes and starts a new line where the next
// one would not fit, so a row of chips or legend entries wraps in a narrow column instead of
// widening it. Its height follows its width.
class VorixFlowLayout : public QLayout
{
public:
    VorixFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~VorixFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // Whether the items of each line share the line's spare width (a row of tabs that fills its
    // bar and wraps only where a title would not fit); off by default.
    void setFillsLines(bool fills) { m_fillsLines = fills; }

private:
    // Places the items in `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    bool m_fillsLines = false;
};
