#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class TranscriptRowLayout;

// One thing a row offers to press: a card's control (open or close, Stop, "Open full session",
// "Staff details"), the row's copy button or a code block's copy control. The keyboard moves
// between them with Tab inside the current row, and assistive technology gets them as the row's
// actions, named as the user reads them.
struct TranscriptRowAction
{
    enum class Kind { region, copyRow, copyCode };
    Kind kind = Kind::region;
    // The region's index in the layout, or the code block's index in its body.
    int index = -1;
    int body = -1;
    // In row coordinates.
    QRectF rect;
    QString name;

    // The row's actions in reading order. `copyable`: the row has "Copy message".
    static std::vector<TranscriptRowAction> of(const TranscriptRowLayout& layout, bool copyable);
    // The accessible name of a code block's copy control: "Copy code to clipboard", numbered
    // from the second block of a row on so every action of a row has its own name.
    static QString codeCopyName(int ordinal, bool copied);
};
