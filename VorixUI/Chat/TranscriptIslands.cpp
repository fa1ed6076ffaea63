/*
 * Keeps one card widget per row ID, parented to the viewport, along with the height last returned
 * for it. height() makes or updates the card and records its height, place() moves and shows the
 * cards of the given rows, and keepOnly() drops those of other rows. An event filter on the cards
 * compares the present height with the recorded one and reports a difference through
 * onHeightChanged; the record itself changes only when height() runs again.
 */
#include "TranscriptIslands.h"

#include "Core/Chat/ChatTranscriptItem.h"
#include "Core/Chat/ContinuationCardParser.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"

#include <QEvent>
#include <QTimer>

TranscriptIslands::TranscriptIslands(QWidget* viewport)
    : QObject(viewport)
    , m_viewport(viewport)
{
}

bool TranscriptIslands::isIsland(const ChatTranscriptEntry& entry)
{
    const auto* card = entry.item.as<ChatTranscriptItem::WorkingMemoryCard>();
    return card && ContinuationCardParser::workingMemoryItem(card->message).has_value();
}

int TranscriptIslands::height(const ChatTranscriptEntry& entry, int width)
{
    const auto* row = entry.item.as<ChatTranscriptItem::WorkingMemoryCard>();
    if (!row)
        return 0;
    const std::optional<WorkingMemoryItemDisplay> item
        = ContinuationCardParser::workingMemoryItem(row->message);
    if (!item)
        return 0;
    WorkingMemoryCard* card = m_cards.value(entry.id);
    if (!card) {
        // In the transcript the card only shows: a tap does nothing and it offers no action.
        WorkingMemoryCard::Actions actions;
        actions.onTap = [] {};
        card = new WorkingMemoryCard(*item, actions, m_viewport);
        card->setObjectName(QStringLiteral("transcriptWorkingMemoryCard"));
        // eventFilter() receives only the widget, so the card carries its row ID itself.
        card->setProperty("transcriptRowID", entry.id);
        card->hide();
        card->installEventFilter(this);
        m_cards.insert(entry.id, card);
    } else if (!(card->item() == *item)) {
        card->setItem(*item);
    }
    // A widget is otherwise polished when first shown; measured before that, a hidden card could
    // give a height without its final style and font.
    card->ensurePolished();
    const int measured
        = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    const int h = std::max(measured, card->minimumSizeHint().height());
    m_heights.insert(entry.id, h);
    return h;
}

void TranscriptIslands::place(const QHash<QString, QRect>& shown)
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const auto found = shown.constFind(it.key());
        if (found == shown.cend()) {
            it.value()->hide();
            continue;
        }
        if (it.value()->geometry() != *found)
            it.value()->setGeometry(*found);
        it.value()->show();
    }
}

void TranscriptIslands::keepOnly(const QSet<QString>& rowIDs)
{
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (rowIDs.contains(it.key())) {
            ++it;
            continue;
        }
        // Deletion waits for the event loop, as the card may still be handling an event. With its
        // height removed, a late layout request from it is ignored by eventFilter().
        it.value()->deleteLater();
        m_heights.remove(it.key());
        it = m_cards.erase(it);
    }
}

bool TranscriptIslands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The card opened or closed its details: its row takes the new height.
        const QString id = watched->property("transcriptRowID").toString();
        auto* card = qobject_cast<WorkingMemoryCard*>(watched);
        if (card && m_heights.contains(id) && onHeightChanged) {
            const int width = card->width();
            const int now = card->hasHeightForWidth() ? card->heightForWidth(width)
                                                      : card->sizeHint().height();
            if (width > 0 && now != m_heights.value(id)) {
                // The filter runs inside the card's own event handling, so the report waits for
                // the event loop. The copied callback stays valid if the member is replaced
                // meanwhile, and the timer is dropped if this object is destroyed first.
                const auto notify = onHeightChanged;
                QTimer::singleShot(0, this, [notify, id] { notify(id); });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
