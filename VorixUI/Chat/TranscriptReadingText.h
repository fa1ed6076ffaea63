#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

class TranscriptRowLayout;

// A transcript row's text as assistive technology reads it: the row's text bodies in reading
// order, with what the row draws rather than holds as characters spelled out. List items read
// with their marker (and their level when nested), formulas and code as their sources, tables
// row by row as "header: cell, header: cell" after their header row. A row without text reads
// its visible texts.
//
// Every character also knows the place in a body it stands for, so the reader's selection, its
// caret, character boxes and lines are those the user sees. Built from one value of the row; the
// geometry is asked of a layout of the same value at the present width.
class TranscriptReadingText
{
public:
    // A place in one of the row's bodies; body -1 for a row without bodies.
    struct Place
    {
        int body = -1;
        int position = 0;
    };

    // `fallback`: what a row without text bodies reads (its visible texts).
    static TranscriptReadingText of(const TranscriptRowLayout& layout, const QString& fallback);

    const QString& text() const { return m_text; }

    Place placeOf(int offset) const;
    // The offset of a body place; a place inside something spelled out gives its first character.
    int offsetOf(int body, int position) const;

    // In row coordinates. The row's own rectangle stands for text the row does not lay out.
    QRectF characterRect(const TranscriptRowLayout& layout, int offset) const;
    int offsetAt(const TranscriptRowLayout& layout, const QPointF& point) const;
    // The line around an offset as [start, end), the end being where the next line starts: a
    // line as laid out in running text, a line of its own elsewhere (a table row, a code line).
    std::pair<int, int> lineAt(const TranscriptRowLayout& layout, int offset) const;

private:
    friend class TranscriptReadingTextBuilder;

    // A run of the text and the body range it stands for. `exact`: character for character;
    // otherwise the run reads what the body range draws (an object, a marker, a header).
    struct Piece
    {
        int from = 0;
        int to = 0;
        int body = -1;
        int start = 0;
        int end = 0;
        bool exact = false;
        // Lines as laid out; off for the rows of tables and anything spelled out.
        bool laidOutLines = false;
    };
    int pieceAt(int offset) const;
    std::pair<int, int> paragraphAt(int offset) const;

    QString m_text;
    std::vector<Piece> m_pieces;
};
