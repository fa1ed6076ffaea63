#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <vector>

class TranscriptRowLayout;

// One thing a row offers to press: a card's control (open or close, Stop, "Open full session",
// "Staff details"), the row's copy button, a code block's copy control or a link in its text.
// The keyboard moves between them with Tab inside the current row, and assistive technology gets
// them as the row's children, named as the user reads them.
struct TranscriptRowAction
{
    enum class Kind { region, copyRow, copyCode, link };
    Kind kind = Kind::region;
    // The region's index in the layout, the code block's index in its body, or the link's first
    // position in its body's text.
    int index = -1;
    int body = -1;
    // In row coordinates: the whole control (for a link, the box around all its lines).
    QRectF rect;
    // A link's box on each line it covers; the rectangle alone for the other kinds.
    QList<QRectF> parts;
    QString name;
    // A link's address as written.
    QString href;

    // The row's actions in reading order: the card's controls, the copy button, then the links
    // and code copy controls of each text body as the text meets them. `copyable`: the row has
    // "Copy message".
    static std::vector<TranscriptRowAction> of(const TranscriptRowLayout& layout, bool copyable);
    // The accessible name of a code block's copy control: "Copy code to clipboard", numbered
    // from the second block of a row on so every action of a row has its own name.
    static QString codeCopyName(int ordinal, bool copied);
};
