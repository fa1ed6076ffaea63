#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The scrolling list of the emoji picker: sections, each an upper-case header over a grid of
// 8 columns of 32 by 32 cells. Only the rows in view are painted, so the full catalogue of about
// 1,900 emojis costs nothing while it is off screen. A click on a cell reports its emoji.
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

    explicit SessionEmojiGrid(QWidget* parent = nullptr);

    void setSections(const QList<Section>& sections);
    const QList<Section>& sections() const { return m_sections; }
    // Shown instead of the sections when it is set and there are none.
    void setEmptyText(const std::optional<QString>& text);
    // The cell drawn with the tinted background.
    void setSelectedEmoji(const std::optional<QString>& emoji);

    // Puts the header of a section at the top; false when the section is not shown.
    bool scrollToSection(const QString& id);
    // Where a cell is drawn now, in viewport coordinates (tests, screenshots).
    std::optional<QRect> cellRect(const QString& sectionID, int index) const;

Q_SIGNALS:
    void emojiClicked(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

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
    std::optional<std::pair<int, int>> hit(const QPoint& viewportPoint) const;
    QRect cellGeometry(const Row& row, int column) const;

    QList<Section> m_sections;
    QList<Row> m_rows;
    std::optional<QString> m_emptyText;
    std::optional<QString> m_selected;
    int m_contentHeight = 0;
};
