/*
 * Lays the covering formats over each paragraph as Qt hands it in, with offsets counted from the
 * start of that paragraph.
 */
#include "ScriptFontHighlighter.h"

#include "ScriptFontCover.h"

#include <QTextCharFormat>

ScriptFontHighlighter::ScriptFontHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

void ScriptFontHighlighter::highlightBlock(const QString& text)
{
    for (const ScriptFontCover::Covered& part : ScriptFontCover::covered(text))
        setFormat(int(part.start), int(part.length), ScriptFontCover::coverFormat(part.script));
}
