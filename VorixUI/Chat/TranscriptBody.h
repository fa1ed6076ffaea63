#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>

class QPainter;
class QRectF;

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
    };

    virtual ~TranscriptBody();

    static std::shared_ptr<TranscriptBody> plain(const QString& text, const Style& style);
    // `key` (the message or row identifier) keys the parse cache. A body whose source changed
    // since the last call with the same key, and that no row holds any more, is updated in
    // place: a streamed reply lays out only its changed tail per delta.
    static std::shared_ptr<TranscriptBody> markdown(
        const QString& source, const QString& key, const Style& style);

    virtual void setWidth(qreal width) = 0;
    // Whole pixels at the current width.
    virtual qreal height() const = 0;
    // The width the text needs without wrapping, up to the current width.
    virtual qreal idealWidth() const = 0;
    // With the painter's origin at the body's top-left; `clip` in body coordinates.
    virtual void draw(QPainter& painter, const QRectF& clip) const = 0;

    // Removes every "<!--...-->" comment (non-greedy, across lines); an unterminated "<!--"
    // stays. A text without "<!--" comes back unchanged without running a regular expression.
    static QString strippingComments(const QString& text);
};
