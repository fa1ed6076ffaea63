#pragma once

#include <QString>

class TranscriptView;

// Where the reader is in a chat transcript, in a form that holds at another width: at the end,
// or the row at the top of the viewport and how far it is scrolled past. The shell carries it
// from the wide layout's chat column to the compact one's and back.
struct TranscriptReadingPosition
{
    bool atEnd = true;
    QString topRowID;
    // How far through the top row the viewport's top edge is, from 0 (its top) to below 1: the
    // row wraps differently at another width, so pixels into it would not mean the same place.
    double through = 0;

    static TranscriptReadingPosition of(const TranscriptView& view);
    // Scrolls `view` (holding the same rows) so the same row is at the top, or to its end.
    void applyTo(TranscriptView& view) const;

    bool operator==(const TranscriptReadingPosition&) const = default;
};
