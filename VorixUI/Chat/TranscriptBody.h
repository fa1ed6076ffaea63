#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <QPointF>

#include <memory>
#include <utility>

class ChatMarkdownDocument;
class QPainter;

class QRectF;
class QTextDocument;

// What the view adds to a body's draw: the selected range and the state of the code blocks' copy
// controls.
struct TranscriptBodyDrawState
{
    int selectionFrom = -1;
    int selectionTo = -1;
    int hoveredCodeCopy = -1;
    QList<int> copiedCodeBlocks;
};

// The text body of a transcript row, laid out at a width and painted by the row. Two kinds: plain
// text (a user's own words, never interpreted) and a message body rendered from markdown.
class TranscriptBody
{
public:
    struct Style
    {
        QFont font;
        QColor color;
        // Extra space between lines, in pixels.
        qreal lineSpacing = 0;
        // Markdown only: the body goes on from another drawn right above it, so its first block
        // keeps its space above.
        bool continuesAbove = false;
    };

    // What lies under a point of the body.
    struct Hit
    {
        enum class Kind { none, text, link, codeCopy, code };
        Kind kind = Kind::none;
        // The link's target as written; open it only when it is a web or mail link.
        QString link;
        int codeBlock = -1;
    };

    using DrawState = TranscriptBodyDrawState;

    virtual ~TranscriptBody();

    static std::shared_ptr<TranscriptBody> plain(const QString& text, const Style& style);
    // `key` (the message or row identifier) keys the parse cache. A body whose source changed
    // since the last call with the same key, and that no row holds any more, is updated in
    // place: a streamed reply lays out only its changed tail per delta.
    static std::shared_ptr<TranscriptBody> markdown(
        const QString& source, const QString& key, const Style& style);
    // The same from a parse made already, packed (a piece of a long reply, parsed off the GUI
    // thread).
    static std::shared_ptr<TranscriptBody> markdown(
        const QByteArray& packed, const QString& key, const Style& style);

    virtual void setWidth(qreal width) = 0;
    // Whole pixels at the current width.
    virtual qreal height() const = 0;
    // The width the text needs without wrapping, up to the current width.
    virtual qreal idealWidth() const = 0;
    // With the painter's origin at the body's top-left; `clip` in body coordinates.
    virtual void draw(QPainter& painter, const QRectF& clip, const DrawState& state = {}) const = 0;

    // Points are in body coordinates; positions are the body's text positions.
    virtual Hit hitTest(const QPointF& point) const = 0;
    // The nearest text position, also for a point outside the text (drag selection).
    virtual int positionAt(const QPointF& point) const = 0;
    virtual int endPosition() const = 0;
    // The word and the paragraph around a position (double and triple click).
    virtual std::pair<int, int> wordAt(int position) const = 0;
    virtual std::pair<int, int> paragraphAt(int position) const = 0;
    // The plain text between two positions, as the user reads it (formulas and code as their
    // sources, paragraphs on lines of their own).
    virtual QString text(int from, int to) const = 0;
    QString text() const { return text(0, endPosition()); }
    // Code blocks and their copy controls; none in plain text.
    virtual int codeBlockCount() const { return 0; }
    virtual QString codeBlockText(int) const { return {}; }
    // Whether the code block goes on in the next piece of a long reply.
    virtual bool codeBlockGoesOn(int) const { return false; }
    virtual QRectF codeCopyRect(int) const;
    // Moves the code block or table at `point` sideways; false when nothing there scrolls.
    virtual bool scrollSideways(const QPointF&, qreal) { return false; }
    // How far the code block or table at `point` is scrolled sideways.
    virtual qreal sidewaysOffset(const QPointF&) const { return 0; }
    // The code blocks and tables that scroll sideways, top to bottom.
    virtual QList<QRectF> sidewaysScrollables() const { return {}; }
    // On the sideways bar of such a block: how far it moves per pixel dragged; 0 elsewhere.
    virtual qreal sidewaysBarRatio(const QPointF&) const { return 0; }

    // The top of the first part of the text that changed since the last call (a markdown body
    // updated in place while its reply streams rebuilds only from its first changed block), in
    // body coordinates; the height when nothing changed. A body made anew changed everywhere.
    virtual qreal takeChangedTop() { return 0; }

    // The laid-out text, for assistive technology that reads it by character, word and line;
    // a markdown body also gives its document, which knows its list items and objects.
    virtual const QTextDocument* textDocument() const = 0;
    virtual const ChatMarkdownDocument* markdownDocument() const { return nullptr; }

    // Removes every "<!--...-->" comment (non-greedy, across lines); an unterminated "<!--"
    // stays. A text without "<!--" comes back unchanged without running a regular expression.
    static QString strippingComments(const QString& text);

    // The background of selected text, the same in every body.
    static QColor selectionColor();
};
