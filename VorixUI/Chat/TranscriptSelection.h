#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// A text selection in the transcript: an anchor where the press began and a focus where the
// pointer is now, each a place in one text body of one row. The two may lie in different rows, so
// a drag can run from one message into the next. Places are kept by row identifier, so rows put in
// front or streamed updates leave the selection on the same text.
//
// A place in a row without text (a card) stands before or after the row's bodies, so a drag that
// crosses a card selects around it. View state of the GUI thread, owned by the transcript view.
class TranscriptSelection
{
public:
    struct Place
    {
        QString rowID;
        // The body within the row; beforeRow and afterRow stand for the row's ends.
        int body = 0;
        int position = 0;
    };
    static constexpr int beforeRow = -1;
    static constexpr int afterRow = 1 << 20;

    // The two places in reading order with the rows' present indexes; none when a row is gone.
    struct Span
    {
        int firstRow = -1;
        Place first;
        int lastRow = -1;
        Place last;
    };

    bool isEmpty() const;
    void clear() { m_anchor.reset(), m_focus.reset(); }
    // A press: anchor and focus at one place (nothing selected yet).
    void start(const Place& place) { m_anchor = m_focus = place; }
    // A drag or a Shift+click: the focus moves, the anchor stays.
    void extend(const Place& place);
    // A word or paragraph chosen at once (double and triple click).
    void select(const QString& rowID, int body, int from, int to);

    const std::optional<Place>& anchor() const { return m_anchor; }
    const std::optional<Place>& focus() const { return m_focus; }

    std::optional<Span> span(const std::function<int(const QString&)>& rowIndex) const;
    // The selected positions of one body, or none when the selection does not reach it.
    static std::optional<std::pair<int, int>> rangeIn(
        const Span& span, int row, int body, int bodyEnd);
    // Whether the selection touches the row at all (for repainting it).
    static bool covers(const Span& span, int row)
    {
        return row >= span.firstRow && row <= span.lastRow;
    }

private:
    std::optional<Place> m_anchor;
    std::optional<Place> m_focus;
};
