#pragma once

#include "VorixUI/Markdown/ChatMarkdownDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// What a reader sees of a document: every line as laid out, with its text, where it stands, how
// tall and how wide it is. Two documents that give the same lines look the same, while a
// document's height alone may agree by chance. Header only: the tests and the markdown fuzzer
// share it.
namespace VorixTest {

inline QStringList laidOutLines(const ChatMarkdownDocument& document)
{
    QStringList out;
    const QTextDocument* text = document.textDocument();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    out << QStringLiteral("height %1").arg(document.height());
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            out << QStringLiteral("block %1 line %2 at %3,%4 height %5 width %6: %7")
                       .arg(block.blockNumber())
                       .arg(i)
                       .arg(box.left() + line.x())
                       .arg(box.top() + line.y())
                       .arg(line.height())
                       .arg(line.naturalTextWidth())
                       .arg(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return out;
}

} // namespace VorixTest
