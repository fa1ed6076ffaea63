#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Text on one line (a title, a badge, a grid cell) drawn and measured as QPainter::drawText and
// QFontMetrics do, with its emoji from EmojiGlyphCache: measuring or drawing an emoji through Qt
// decodes its bitmap every time. Text without emoji, and right-to-left text, goes to Qt as it is.
class EmojiLineText
{
public:
    // QPainter::drawText(rect, flags, text) for one line, in the painter's font and pen.
    static void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text);
    // QPainter::drawText(origin, text): the text starts at `origin`, on its baseline.
    // With `mayDefer`, inside an EmojiMeasuring::Budget scope, emoji not measured yet past the
    // turn's budget are queued (the scope's deferred() counts them) and stand as placeholders:
    // whoever drew or measured such text does so again once EmojiMeasuring::measured comes.
    static void draw(QPainter& painter, QPointF origin, const QString& text, bool mayDefer = false);
    // QFontMetricsF(font).horizontalAdvance(text).
    static qreal horizontalAdvance(const QFont& font, const QString& text, bool mayDefer = false);
    // QFontMetrics(font).elidedText(text, Qt::ElideRight, width).
    static QString elidedRight(const QFont& font, const QString& text, qreal width);
    // QFontMetrics(font).elidedText(text, mode, width).
    static QString elided(
        const QFont& font, const QString& text, Qt::TextElideMode mode, qreal width);
};
