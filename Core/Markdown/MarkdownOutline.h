#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Where a markdown text may be cut into parts that each read, alone, as that stretch of the whole:
// the starts of blocks as the parser reads the text, found from the lines the parser reports its
// text on, never from what lines look like.
namespace VorixMarkdown {

struct BlockStart
{
    // The line the block starts on, in the lines of `lineStarts` (MarkdownSource.h).
    int line = 0;
    // Markdown that the part from this line on is read after: the list items the block stands in
    // reopened without their text, and for an item of a numbered or loose list, an empty item of
    // its list above it (numbered one before it, a blank line under it in a loose list), so that
    // the part numbers and spaces its items as the whole does. The document builder shows none of
    // it. Empty for a block at the top level and an item of a tight bulleted list at the top level.
    QString containers;
    // For a list item: the line the list at the top level that holds it starts on (-1 else), and
    // whether that list is loose.
    int listLine = -1;
    bool looseList = false;
};

struct Outline
{
    // In text order. Each is a top-level block other than a list, or an item of a list that is
    // not the list's first, standing in nothing but list items, such that:
    // - the part of the text from its line on, read after `containers`, gives the blocks the whole
    //   text has there, and the part before it gives the blocks before it;
    // - the parts, drawn one under the other, are spaced as the whole is: what stands above the
    //   block leaves no more space below it than the block asks above (text and code leave none,
    //   a heading less than any block but a table asks, a table as much as a table), and an item
    //   is spaced as its list spaces items;
    // - lists in list items are tight, and a loose list at the top level reads loose before it
    //   already (a list is tight or loose as a whole);
    // - the bounds of MarkdownSource.h start afresh on its line.
    // A start depends only on the text up to the end of its line (the line after it too, for a
    // table under a table), but for lists: a tight list that more items turn loose no longer
    // holds starts (see `leadingTopLoose`).
    QList<BlockStart> starts;
    // Lines that may start a link reference definition: the parser shows nothing of them and they
    // begin, after their quote and list markers, with a bracketed label and a colon.
    QList<int> definitionLines;
    // Where the text's lines start (`lineStarts`).
    QList<qsizetype> lines;
    // The text starts with a list that is loose, or in the first item of a list with one that is
    // (beside the top level): a text that starts inside a list cut as tight finds that list
    // loose once more of it came.
    bool leadingTopLoose = false;
    bool leadingInnerLoose = false;
};

// `skip`: how many lines of the text come before the text proper (items it starts inside,
// reopened, as `BlockStart::containers` gives them); no start or definition is found there.
Outline outline(QStringView text, int skip = 0);

} // namespace VorixMarkdown
