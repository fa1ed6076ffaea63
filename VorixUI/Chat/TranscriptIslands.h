#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>

struct ChatTranscriptEntry;
class QWidget;
class WorkingMemoryCard;

// The rows of the transcript that are real widgets rather than painted: the working-memory card,
// which is the right panel's own card with its scope, status, progress and details. An island is
// made when its row is first measured, placed over its row while the row is near the viewport
// and hidden beyond; it goes with its row. Owned by the transcript view; GUI thread only.
class TranscriptIslands : public QObject
{
    Q_OBJECT
public:
    explicit TranscriptIslands(QWidget* viewport);

    // Whether the entry is shown as an island (a working-memory card whose item reads).
    static bool isIsland(const ChatTranscriptEntry& entry);
    // The island's height at a width, the widget made or updated first.
    int height(const ChatTranscriptEntry& entry, int width);
    // Places the islands of the given rows (viewport rectangles) and hides all others.
    void place(const QHash<QString, QRect>& shown);
    // Drops the islands of rows that are gone.
    void keepOnly(const QSet<QString>& rowIDs);
    WorkingMemoryCard* card(const QString& rowID) const { return m_cards.value(rowID); }
    bool isEmpty() const { return m_cards.isEmpty(); }

    // Called when an island's own height changed (its details opened or closed).
    std::function<void(const QString& rowID)> onHeightChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_viewport;
    QHash<QString, WorkingMemoryCard*> m_cards;
    QHash<QString, int> m_heights;
};
