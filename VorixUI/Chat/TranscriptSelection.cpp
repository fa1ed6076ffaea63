/*
 * Stores a selection as it was dragged and orders it only on request. span() turns the row
 * identifiers into present indexes through the caller's lookup, and rangeIn() cuts that span down
 * to one body. Indexes are not kept here, so a span goes stale once rows move.
 */
#include "TranscriptSelection.h"

#include <algorithm>
#include <tuple>

bool TranscriptSelection::isEmpty() const
{
    return !m_anchor || !m_focus
        || (m_anchor->rowID == m_focus->rowID && m_anchor->body == m_focus->body
            && m_anchor->position == m_focus->position);
}

void TranscriptSelection::extend(const Place& place)
{
    if (!m_anchor)
        m_anchor = place;
    m_focus = place;
}

void TranscriptSelection::select(const QString& rowID, int body, int from, int to)
{
    m_anchor = Place { rowID, body, from };
    m_focus = Place { rowID, body, to };
}

std::optional<TranscriptSelection::Span> TranscriptSelection::span(
    const std::function<int(const QString&)>& rowIndex) const
{
    if (isEmpty())
        return std::nullopt;
    const int anchorRow = rowIndex(m_anchor->rowID);
    const int focusRow = rowIndex(m_focus->rowID);
    if (anchorRow < 0 || focusRow < 0)
        return std::nullopt;
    const auto key = [](int row, const Place& place) {
        return std::make_tuple(row, place.body, place.position);
    };
    // Row decides first, then body, then position: a drag up from row 5 to row 3 yields the focus
    // as `first`.
    if (key(focusRow, *m_focus) < key(anchorRow, *m_anchor))
        return Span { focusRow, *m_focus, anchorRow, *m_anchor };
    return Span { anchorRow, *m_anchor, focusRow, *m_focus };
}

std::optional<std::pair<int, int>> TranscriptSelection::rangeIn(
    const Span& span, int row, int body, int bodyEnd)
{
    if (row < span.firstRow || row > span.lastRow)
        return std::nullopt;
    int from = 0;
    int to = bodyEnd;
    if (row == span.firstRow) {
        // A span starting at afterRow skips this row's bodies here, as their indexes are smaller.
        if (body < span.first.body)
            return std::nullopt;
        if (body == span.first.body)
            from = span.first.position;
    }
    if (row == span.lastRow) {
        if (body > span.last.body)
            return std::nullopt;
        if (body == span.last.body)
            to = span.last.position;
    }
    // With bodyEnd 20, positions 4 to 50 become 4 to 20, while 30 to 50 collapse to 20 to 20 and
    // give none.
    from = std::clamp(from, 0, bodyEnd);
    to = std::clamp(to, 0, bodyEnd);
    if (from >= to)
        return std::nullopt;
    return std::make_pair(from, to);
}
