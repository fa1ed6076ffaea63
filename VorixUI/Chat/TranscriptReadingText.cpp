/*
 * Builds one plain string from the bodies of a transcript row and records, as a list of pieces,
 * which document range each part of the string stands for. The builder fills both in reading
 * order, body by body and block by block. placeOf() and offsetOf() use the pieces to go from a
 * text offset to a document position and back, and characterRect(), offsetAt() and lineAt()
 * combine that with the text layout. These need the layout the text was built from, since pieces
 * hold body indexes and document positions.
 */
#include "TranscriptReadingText.h"

#include "TranscriptBody.h"
#include "TranscriptRowLayout.h"

#include "VorixUI/Controls/EmojiTextObject.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"

#include "Core/L10n/VorixL10n.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

// Writes straight into the text and pieces of m_out. Bodies must be added in rising index order:
// offsetOf() stops at the first piece of a higher body.
class TranscriptReadingTextBuilder
{
public:
    explicit TranscriptReadingTextBuilder(TranscriptReadingText& out)
        : m_out(out)
    {
    }

    void addBody(const TranscriptBody& body, int index)
    {
        m_body = index;
        // May be null: the text then has no list markers or object sources, and a table takes its
        // column names from its own first row.
        m_markdown = body.markdownDocument();
        const QTextDocument* document = body.textDocument();
        if (!document)
            return;
        for (QTextBlock block = document->begin(); block.isValid();) {
            // The first block found inside a table hands over the whole table; its other blocks
            // are then skipped, or the cells would be read a second time as paragraphs.
            if (QTextTable* table = QTextCursor(block).currentTable()) {
                addTable(table);
                const int last = table->lastPosition();
                while (block.isValid() && block.position() <= last)
                    block = block.next();
                continue;
            }
            addBlock(block);
            block = block.next();
        }
    }

private:
    using Piece = TranscriptReadingText::Piece;

    // Adds text standing for the document range from start to end. An exact piece maps character
    // for character, so its text must be as long as its range; other pieces map as a whole. Added
    // words such as markers have an empty range. Empty text with a non-empty range is still
    // recorded, so that an object that reads as nothing keeps its place in the mapping.
    void append(const QString& text, int start, int end, bool exact, bool laidOut)
    {
        if (text.isEmpty() && start == end)
            return;
        Piece piece;
        piece.from = int(m_out.m_text.size());
        m_out.m_text += text;
        piece.to = int(m_out.m_text.size());
        piece.body = m_body;
        piece.start = start;
        piece.end = end;
        piece.exact = exact;
        piece.laidOutLines = laidOut;
        m_out.m_pieces.push_back(piece);
    }

    // A line break before the next paragraph, standing for the end of the one before.
    void separate(int position)
    {
        // The check keeps a line break from opening the text or doubling one already there. It
        // applies across bodies too, so a new body starts on its own line.
        if (!m_out.m_text.isEmpty() && !m_out.m_text.endsWith(QLatin1Char('\n')))
            append(QStringLiteral("\n"), position, position, false, false);
    }

    void addBlock(const QTextBlock& block)
    {
        const int start = block.position();
        // A block's length counts its closing paragraph separator: "abc" at position 10 has length
        // 4, and end is 13, just past the "c".
        const int end = start + block.length() - 1;
        QString prefix;
        if (m_markdown) {
            // Level 0 means the block is no list item. Only nested items have their level read
            // out; a dash marker becomes a bullet, while other markers, such as numbers, are read
            // as they stand.
            const auto [level, marker] = m_markdown->listItemAt(block.blockNumber());
            if (level > 1)
                prefix = VorixL10n::text(VorixL10n::Key::chatListLevel,
                             { { u"level", QString::number(level) } })
                    + QLatin1Char(' ');
            if (level > 0)
                prefix += marker == QLatin1String("- ") ? QStringLiteral("• ") : marker;
        }
        // An empty paragraph adds nothing, not even a line break, but an empty list item still
        // reads its marker.
        if (prefix.isEmpty() && end <= start)
            return;
        separate(start);
        // The marker's empty range sits at the paragraph's start, so an offset inside it leads to
        // the first character, while offsetOf() for that position passes over the marker to the
        // text.
        append(prefix, start, start, false, false);
        addRange(block, start, end, true);
    }

    // The fragments of a block between two positions: text as it stands, objects as what they
    // read.
    void addRange(const QTextBlock& block, int from, int to, bool laidOut)
    {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fStart = std::max(fragment.position(), from);
            const int fEnd = std::min(fragment.position() + fragment.length(), to);
            if (fStart >= fEnd)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString emoji = EmojiTextObject::textOf(format);
            const QString text = fragment.text().mid(fStart - fragment.position(), fEnd - fStart);
            int run = 0;
            // Runs one step past the end so that the last run of plain text is flushed too. For
            // "ab", an object and "c" starting at position 10, the pieces cover 10 to 12, 12 to 13
            // and 13 to 14.
            for (int i = 0; i <= int(text.size()); ++i) {
                const bool object
                    = i < int(text.size()) && text[i] == QChar::ObjectReplacementCharacter;
                if (i < int(text.size()) && !object)
                    continue;
                if (i > run) {
                    QString plain = text.mid(run, i - run);
                    // Both replacements swap one character for one, which the exact mapping
                    // depends on. A line separator becomes a real line break, so paragraphAt()
                    // splits there as well.
                    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
                    plain.replace(QChar::Nbsp, QLatin1Char(' '));
                    append(plain, fStart + run, fStart + i, true, laidOut);
                }
                if (object) {
                    // An emoji's own text comes first, then the markdown source. With neither, the
                    // source is empty and append() records a piece without text for that one
                    // position.
                    const QString source = !emoji.isEmpty() ? emoji
                        : m_markdown                        ? m_markdown->objectSourceAt(fStart + i)
                                                            : QString();
                    append(source, fStart + i, fStart + i + 1, false, false);
                }
                run = i + 1;
            }
        }
    }

    // A cell's text on one line, its paragraphs joined by a blank.
    void addCell(const QTextTableCell& cell)
    {
        const int first = cell.firstPosition();
        const int last = cell.lastPosition();
        const QTextDocument* document = cell.firstCursorPosition().document();
        bool any = false;
        for (QTextBlock block = document->findBlock(first);
             block.isValid() && block.position() <= last; block = block.next()) {
            if (any)
                append(QStringLiteral(" "), block.position(), block.position(), false, false);
            // Cell text is marked as not laid out in lines: a cell's visual line is only part of
            // the table row's text, so lineAt() answers with the whole row instead.
            addRange(block, std::max(first, block.position()),
                std::min(last, block.position() + block.length() - 1), false);
            any = true;
        }
    }

    // Gives a header's name, which addTable() repeats in front of the cells below it. It must stay
    // on one line, since a line break in it would split a table row in two for paragraphAt().
    QString cellText(const QTextTableCell& cell) const
    {
        const QTextDocument* document = cell.firstCursorPosition().document();
        QString text
            = EmojiTextObject::plainText(document, cell.firstPosition(), cell.lastPosition());
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        text.remove(QChar::ObjectReplacementCharacter);
        return text.trimmed();
    }

    // The header row first, then each row as "header: cell" pairs, each row on a line. A part of
    // a table cut between pieces names its columns as the whole table does, its header row
    // above it.
    void addTable(QTextTable* table)
    {
        QStringList headers = m_markdown ? m_markdown->columnNames(table) : QStringList();
        // Fixed before the loop below fills up the list. Without given names, row 0 is the header
        // and is read unlabelled: "Name, Age", then "Name: Ann, Age: 5". With given names, row 0
        // is already labelled, and missing names are filled with empty strings so that indexing by
        // column stays in range.
        const int firstLabelled = headers.isEmpty() ? 1 : 0;
        for (int column = int(headers.size()); column < table->columns(); ++column)
            headers.append(firstLabelled ? cellText(table->cellAt(0, column)) : QString());
        for (int row = 0; row < table->rows(); ++row) {
            const int rowStart = table->cellAt(row, 0).firstPosition();
            separate(rowStart);
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // cellAt() returns the same merged cell for all grid places it spans; it is read
                // only at its top left one.
                if (cell.row() != row || cell.column() != column)
                    continue;
                const int at = cell.firstPosition();
                if (column > 0)
                    append(QStringLiteral(", "), at, at, false, false);
                if (row >= firstLabelled && !headers[column].isEmpty())
                    append(headers[column] + QStringLiteral(": "), at, at, false, false);
                addCell(cell);
            }
        }
    }

    TranscriptReadingText& m_out;
    int m_body = -1;
    const ChatMarkdownDocument* m_markdown = nullptr;
};

TranscriptReadingText TranscriptReadingText::of(
    const TranscriptRowLayout& layout, const QString& fallback)
{
    TranscriptReadingText reading;
    // One piece spans the whole fallback text. With no bodies to measure, characterRect() gives
    // the row's content rectangle for any offset in it.
    if (layout.bodyCount() == 0) {
        reading.m_text = fallback;
        Piece piece;
        piece.to = int(fallback.size());
        reading.m_pieces.push_back(piece);
        return reading;
    }
    TranscriptReadingTextBuilder builder(reading);
    for (int body = 0; body < layout.bodyCount(); ++body)
        builder.addBody(*layout.body(body), body);
    return reading;
}

// Returns -1 only when there are no pieces. With pieces covering 0 to 3 and then 3 to 3, offset 3
// steps back over the empty one to the first; an offset past the end likewise gets the last piece
// that has text.
int TranscriptReadingText::pieceAt(int offset) const
{
    if (m_pieces.empty())
        return -1;
    // The last piece that starts at or before the offset and is not empty, if one covers it.
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
        [](int at, const Piece& piece) { return at < piece.from; });
    int index = int(it - m_pieces.begin()) - 1;
    while (index > 0 && m_pieces[size_t(index)].from == m_pieces[size_t(index)].to)
        --index;
    return std::max(0, index);
}

// In an exact piece that starts at offset 5 and position 20, offset 7 gives position 22; the clamp
// holds offsets beyond the text at the piece's end. A piece that is not exact has no inner
// positions, so offsets inside it give its start.
TranscriptReadingText::Place TranscriptReadingText::placeOf(int offset) const
{
    const int index = pieceAt(offset);
    if (index < 0)
        return {};
    const Piece& piece = m_pieces[size_t(index)];
    if (piece.exact)
        return { piece.body,
            piece.start + std::clamp(offset - piece.from, 0, piece.end - piece.start) };
    return { piece.body, offset >= piece.to ? piece.end : piece.start };
}

// Relies on the pieces of a body being in document order. A position between two pieces goes to
// the start of the later one, so the end of a paragraph lands on the line break that follows it.
// Past the last piece the result is that piece's end, and for a body that left no pieces it is the
// end of the text.
int TranscriptReadingText::offsetOf(int body, int position) const
{
    int last = -1;
    for (const Piece& piece : m_pieces) {
        if (piece.body < body)
            continue;
        if (piece.body > body)
            break;
        if (position < piece.start)
            return piece.from;
        if (position < piece.end)
            return piece.exact ? piece.from + (position - piece.start) : piece.from;
        last = piece.to;
    }
    if (last >= 0)
        return last;
    return body < 0 ? 0 : int(m_text.size());
}

namespace {

// A document position resolved to its block and laid-out line, with the position counted from the
// block's start as QTextLine expects. Callers must check that the line is valid before using it;
// the handles hold only as long as the document and its layout stay unchanged.
struct ReadingLine
{
    QTextBlock block;
    QTextLine line;
    int relative = 0;
};

ReadingLine readingLineAt(const QTextDocument* document, int position)
{
    ReadingLine found;
    if (!document)
        return found;
    found.block = document->findBlock(position);
    if (!found.block.isValid() || !found.block.layout())
        return found;
    found.relative = position - found.block.position();
    found.line = found.block.layout()->lineForTextPosition(found.relative);
    return found;
}

} // namespace

// Falls back in steps: the content rectangle when the offset has no body, the body's rectangle
// when its position has no laid-out line. Otherwise the box is built from the block's place in the
// document and the line's place in the block, then moved by the body's top left corner into the
// row's coordinates.
QRectF TranscriptReadingText::characterRect(const TranscriptRowLayout& layout, int offset) const
{
    const int index = pieceAt(offset);
    if (index < 0 || m_pieces[size_t(index)].body < 0
        || m_pieces[size_t(index)].body >= layout.bodyCount())
        return layout.contentRect();
    const Piece& piece = m_pieces[size_t(index)];
    const Place place = placeOf(offset);
    const QTextDocument* document = layout.body(piece.body)->textDocument();
    const ReadingLine at = readingLineAt(document, place.position);
    if (!at.line.isValid())
        return layout.bodyRect(piece.body);
    const QRectF block = document->documentLayout()->blockBoundingRect(at.block);
    const qreal x1 = at.line.cursorToX(at.relative);
    // Something spelled out is as wide as what stands for it; a marker or a header has no box
    // of its own and takes its paragraph's first character.
    const int next = piece.exact || piece.end > piece.start ? at.relative + 1 : at.relative;
    const qreal x2 = at.line.cursorToX(std::min(next, at.line.textStart() + at.line.textLength()));
    // In right-to-left text the next cursor place lies to the left, hence the smaller x and the
    // absolute width. The minimum width of 1 keeps a box at the end of a line, where both cursor
    // places are the same.
    const QRectF local(block.left() + std::min(x1, x2), block.top() + at.line.y(),
        std::max<qreal>(1, std::abs(x2 - x1)), at.line.height());
    return local.translated(layout.bodyRect(piece.body).topLeft());
}

int TranscriptReadingText::offsetAt(const TranscriptRowLayout& layout, const QPointF& point) const
{
    if (layout.bodyCount() == 0)
        return layout.contentRect().contains(point) ? 0 : -1;
    // Once there are bodies, a point outside them takes the nearest one, so -1 comes back only for
    // a row without bodies.
    int body = layout.bodyAt(point);
    if (body < 0)
        body = layout.nearestBody(point);
    const QRectF rect = layout.bodyRect(body);
    const int offset = offsetOf(body, layout.body(body)->positionAt(point - rect.topLeft()));
    // The text gives the nearest place between two characters; a reader asks for the character
    // whose box holds the point, which is the one before when the point is in its right half.
    if (offset > 0 && !characterRect(layout, offset).contains(point)
        && characterRect(layout, offset - 1).contains(point))
        return offset - 1;
    return offset;
}

// The range is half open and includes the closing line break: in "ab", a line break and "cd",
// offsets 0 to 2 give 0 to 3, and later ones give 3 to 5.
std::pair<int, int> TranscriptReadingText::paragraphAt(int offset) const
{
    const int size = int(m_text.size());
    offset = std::clamp(offset, 0, size);
    // Offset 0 is handled apart because lastIndexOf() takes a start of -1 as the last character
    // and would search the whole text.
    const int start = offset == 0 ? 0 : int(m_text.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
    const int newline = int(m_text.indexOf(QLatin1Char('\n'), offset));
    return { start, newline < 0 ? size : newline + 1 };
}

std::pair<int, int> TranscriptReadingText::lineAt(
    const TranscriptRowLayout& layout, int offset) const
{
    const int size = int(m_text.size());
    offset = std::clamp(offset, 0, size);
    // The end of the text and a line break belong to the line they end.
    if (offset > 0 && (offset == size || m_text[offset] == QLatin1Char('\n'))
        && m_text[offset - 1] != QLatin1Char('\n'))
        return lineAt(layout, offset - 1);
    const int index = pieceAt(offset);
    const auto paragraph = paragraphAt(offset);
    // What is left for this case is an empty line, or the end of a text that is empty or closes
    // with a line break.
    if (index < 0 || offset == size || m_text[offset] == QLatin1Char('\n'))
        return paragraph;
    const Piece& piece = m_pieces[size_t(index)];
    if (!piece.exact || !piece.laidOutLines || piece.body < 0 || piece.body >= layout.bodyCount())
        return paragraph;
    const Place place = placeOf(offset);
    const ReadingLine at = readingLineAt(layout.body(piece.body)->textDocument(), place.position);
    if (!at.line.isValid())
        return paragraph;
    // Take a paragraph at positions 20 to 36 that wraps at 30, its marker at offset 3 and its text
    // at offset 5. The first line runs from offset 3 to 15, the second from 15 to the paragraph's
    // end.
    const int lineStart = at.block.position() + at.line.textStart();
    const int lineEnd = lineStart + at.line.textLength();
    // The first line keeps what stands before the paragraph's text (a list marker), the last
    // the line break after it; and a laid-out line never reaches past its paragraph.
    const int start = at.line.lineNumber() == 0
        ? paragraph.first
        : std::max(paragraph.first, offsetOf(piece.body, lineStart));
    const int end = at.line.lineNumber() == at.block.layout()->lineCount() - 1
        ? paragraph.second
        : std::min(paragraph.second, offsetOf(piece.body, lineEnd));
    // A line range that is empty or misses the offset is given up for the paragraph, which does
    // contain it.
    if (end <= start || offset < start || offset >= end)
        return paragraph;
    return { start, end };
}
