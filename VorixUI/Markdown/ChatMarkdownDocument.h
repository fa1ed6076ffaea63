#pragma once

#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QTextDocument;
class QTextTable;

namespace VorixMarkdown {
struct ParsedMarkdown;
}

// One assistant text laid out for painting: a QTextDocument built detached through QTextCursor
// from the parsed message (never from HTML or markdown text, so nothing is ever interpreted or
// loaded), plus the decorations the text system cannot draw itself (code frames with their
// header and copy control, quote bars, list markers, table frames) and the typeset formulas.
//
// Made and used on the GUI thread. A painted row keeps one per visible message: it calls
// setWidth() when its width changes, height() for its row height, draw() in its paint event and
// hitTest() for the mouse. Selection is a pair of document positions kept by the caller.
class ChatMarkdownDocument
{
public:
    // What the caller's view state adds to a draw.
    struct DrawState
    {
        int selectionStart = -1; // document positions; equal or negative: no selection
        int selectionEnd = -1;
        int hoveredCopyButton = -1; // index of the code block whose copy control is hovered
        int copiedCodeBlock = -1; // index of the code block showing "Copied"
        QList<int> copiedCodeBlocks; // further blocks showing "Copied", each on its own clock
        bool showsCopied(int codeBlock) const
        {
            return codeBlock == copiedCodeBlock || copiedCodeBlocks.contains(codeBlock);
        }
    };

    struct Hit
    {
        enum class Kind { None, Text, Link, CopyButton, Code };
        Kind kind = Kind::None;
        int position = -1; // the document position under the point (for selection)
        QString link; // Link: the target as written (check it with isOpenableLink before opening)
        int codeBlock = -1; // CopyButton and Code: which code block
    };

    ChatMarkdownDocument(std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed,
        const VorixChatStructuredTextStyle& style);
    ~ChatMarkdownDocument();
    ChatMarkdownDocument(const ChatMarkdownDocument&) = delete;
    ChatMarkdownDocument& operator=(const ChatMarkdownDocument&) = delete;

    // Shows a newer parse of the same message (a reply that grows while it streams), built again
    // only from its first top-level block that changed; the layout then redoes only that tail.
    // Returns how many top-level blocks were kept.
    int update(std::shared_ptr<const VorixMarkdown::ParsedMarkdown> parsed);

    // Lays the text out for a width in pixels; cheap when the width did not change.
    void setWidth(qreal width);
    qreal width() const;
    // The laid-out height, rounded up to a whole pixel.
    qreal height() const;

    // Paints with the document's top-left at the painter's origin. `clip` is in document
    // coordinates; only what meets it is drawn.
    void draw(QPainter* painter, const QRectF& clip, const DrawState& state) const;
    void draw(QPainter* painter, const QRectF& clip) const;

    Hit hitTest(QPointF point) const;
    // The nearest document position (for drag selection).
    int positionAt(QPointF point) const;
    int endPosition() const;
    // Word and paragraph bounds around a position (double and triple click).
    std::pair<int, int> wordAt(int position) const;
    std::pair<int, int> blockAt(int position) const;

    // The text between two positions, with the sources of formulas and the whole text of code
    // blocks in place of their embedded objects, paragraphs separated by line breaks.
    QString plainText(int from, int to) const;
    QString plainText() const;
    // The names of a table's columns when its grid does not show its header row (a part of a
    // table cut between the pieces of a long text, below the first); none otherwise.
    QStringList columnNames(const QTextTable* table) const;

    int codeBlockCount() const;
    QString codeBlockText(int index) const;
    // Whether the code block goes on in the next piece of a long reply (see MarkdownPieces.h).
    bool codeBlockGoesOn(int index) const;
    QString codeBlockLanguage(int index) const;
    // Where the code block and its copy control are, in document coordinates.
    QRectF codeBlockRect(int index) const;
    QRectF copyButtonRect(int index) const;
    // Long code lines scroll sideways instead of wrapping; returns whether the offset changed.
    bool scrollCodeBlock(int index, qreal dx);
    // Scrolls whatever scrolls sideways at the point (a code block, a wide table); false when
    // nothing moved.
    bool scrollSideways(QPointF point, qreal dx);
    // The code blocks and tables wider than their frame, in document order.
    QList<QRectF> sidewaysScrollables() const;
    // On the bar under a block that scrolls sideways (its lowest 10 pixels): how far the block
    // moves per pixel the bar is dragged; 0 elsewhere.
    qreal sidewaysBarRatio(QPointF point) const;
    // Tables: the rounded frame each stands in (as far as it is visible) and its sideways offset.
    int tableCount() const;
    QRectF tableRect(int index) const;
    qreal tableScroll(int index) const;
    qreal codeBlockScroll(int index) const;

    // The underlying document, for callers that need its layout (accessibility, tests).
    const QTextDocument* textDocument() const;
    // The same document only to watch its signals (its changes): it is not laid out for that.
    const QTextDocument* watchedDocument() const;
    // What assistive technology reads where the document draws instead of holding text: the
    // list item a block starts (its depth, 1 at the top level, and its marker as copied text
    // has it), depth 0 for a block that starts none; and the source of the object character at
    // a position (a formula without its dollar signs, a code block's code), empty elsewhere.
    std::pair<int, QString> listItemAt(int blockNumber) const;
    QString objectSourceAt(int position) const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
