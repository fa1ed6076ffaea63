#include "TranscriptReadingPosition.h"

#include "VorixUI/Chat/TranscriptView.h"

#include <QScrollBar>

#include <algorithm>

TranscriptReadingPosition TranscriptReadingPosition::of(const TranscriptView& view)
{
    TranscriptReadingPosition position;
    if (view.isAtBottom() || view.rowCount() == 0)
        return position;
    // Row tops grow with the index: the first row reaching below the top edge is the top row.
    int low = 0;
    int high = view.rowCount() - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (view.rowRect(view.rowID(middle)).bottom() < 0)
            low = middle + 1;
        else
            high = middle;
    }
    position.atEnd = false;
    position.topRowID = view.rowID(low);
    const QRect top = view.rowRect(position.topRowID);
    position.through
        = top.height() > 0 ? std::clamp(-top.top() / double(top.height()), 0.0, 0.999) : 0;
    return position;
}

void TranscriptReadingPosition::applyTo(TranscriptView& view) const
{
    if (atEnd || view.rowIndex(topRowID) < 0) {
        view.scrollToLatest(false);
        return;
    }
    // Scrolling lays out the rows that come into view, which can move the row a little from
    // its estimated place: a second step corrects that.
    for (int step = 0; step < 2; ++step) {
        const QRect top = view.rowRect(topRowID);
        const int delta = top.top() + int(through * top.height());
        if (delta == 0)
            return;
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->value() + delta);
    }
}
