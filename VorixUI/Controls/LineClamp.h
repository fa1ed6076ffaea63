#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QFont;

// Text kept to a number of lines at a width, as a card's title or a row's summary is kept while
// collapsed: the text's first lines, each whole as the text breaks at that width, and where more
// of the text follows, the last of them cut with an ellipsis. A reader always sees the text's
// start and always sees where it was cut; it is never shown from its middle, and a line is never
// drawn in part.
//
// A line break in the text breaks the line; a word too long for a line breaks where the line
// ends. Only as much of the text as that many lines show at that width is read, so a text of a
// megabyte costs no more than a short one, and a line of emoji no more than the emoji it shows.
namespace LineClamp {

struct Lines
{
    // The lines as they are drawn, top to bottom.
    QStringList lines;
    // Where each line's top and bottom stand below the first line's top: as a wrapped label
    // places them, each as tall as the fonts its letters take (a fallback font's line may be
    // taller than the label font's), the font's leading between them.
    QList<qreal> tops;
    QList<qreal> bottoms;
    // Each line's baseline, below the first line's top.
    QList<qreal> baselines;
    // Whether the text goes on past them: the last line then ends with an ellipsis.
    bool cut = false;

    qreal height() const { return bottoms.isEmpty() ? 0 : bottoms.last(); }
    // How many of the lines fit whole in `height`.
    int fitting(qreal height) const;
};

// The lines of `text` in `font`, at most `maxLines` (at least one) of at most `width` each.
Lines lines(const QFont& font, const QString& text, qreal width, int maxLines);

// The width of the widest word of what `maxLines` lines of `text` can show, in `font`: the
// narrowest the lines go without breaking a word where it does not end. A word at least
// `enough` wide ends the search (the text past it is not read): the caller takes no more.
qreal widestWord(const QFont& font, const QString& text, int maxLines, qreal enough);

} // namespace LineClamp
