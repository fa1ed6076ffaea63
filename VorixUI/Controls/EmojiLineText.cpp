#include "EmojiLineText.h"

#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "VorixUI/Controls/ScriptFontCover.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace {

bool holdsRightToLeft(const QString& text)
{
    // By code points: the right-to-left scripts past the first plane (Phoenician, Avestan,
    // Adlam...) are written in surrogate pairs.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// One line of text with its emoji taken out and measured from the cache: the rest is measured as
// one line, a zero-width space standing where each emoji was so that no ligature or kerning
// joins text across it, and drawn piece by piece between the emoji.
struct EmojiLine
{
    struct Segment
    {
        qsizetype textStart = 0; // in the text as given
        qsizetype textEnd = 0;
        int lineStart = 0; // in the shaped rest
        int lineEnd = 0;
        std::shared_ptr<const EmojiGlyph> glyph; // set for an emoji
        qreal width = 0;
        bool pending = false; // an emoji not measured yet: `glyph` is the placeholder
    };
    QTextLayout layout;
    QTextLine line;
    QList<Segment> segments;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;

    // Null where Qt should draw the text itself: it holds no emoji, or runs right to left.
    static std::unique_ptr<EmojiLine> make(
        const QFont& font, const QString& text, bool mayDefer = false)
    {
        if (!EmojiGlyphCache::mayHoldEmoji(text) || holdsRightToLeft(text))
            return nullptr;
        const QList<EmojiGlyphCache::Found> emoji
            = EmojiGlyphCache::find(text, EmojiGlyphCache::fontId(font), mayDefer);
        if (emoji.isEmpty())
            return nullptr;
        auto made = std::make_unique<EmojiLine>();
        QString rest;
        qsizetype done = 0;
        const auto addText = [&](qsizetype to) {
            if (to <= done)
                return;
            const int start = int(rest.size());
            rest += QStringView(text).mid(done, to - done);
            made->segments.append({ done, to, start, int(rest.size()), nullptr, 0 });
        };
        for (const EmojiGlyphCache::Found& found : emoji) {
            addText(found.start);
            rest += QChar(0x200B);
            made->segments.append({ found.start, found.start + found.length, 0, 0, found.glyph,
                found.glyph->advance, found.pending });
            done = found.start + found.length;
        }
        addText(text.size());
        made->layout.setText(rest);
        made->layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        made->layout.setTextOption(option);
        made->layout.setCacheEnabled(true);
        made->layout.beginLayout();
        made->line = made->layout.createLine();
        made->layout.endLayout();
        made->ascent = made->line.ascent();
        made->descent = made->line.descent();
        for (Segment& segment : made->segments) {
            if (segment.glyph) {
                made->ascent = std::max(made->ascent, segment.glyph->ascent);
                made->descent = std::max(made->descent, segment.glyph->descent);
            } else {
                segment.width = made->line.cursorToX(segment.lineEnd)
                    - made->line.cursorToX(segment.lineStart);
            }
            made->width += segment.width;
        }
        return made;
    }

    void draw(QPainter& painter, QPointF origin) const
    {
        qreal x = origin.x();
        for (const Segment& segment : segments) {
            if (segment.pending) {
                EmojiGlyphCache::drawPending(painter, QPointF(x, origin.y()), *segment.glyph);
            } else if (segment.glyph) {
                EmojiGlyphCache::draw(painter, QPointF(x, origin.y()), *segment.glyph);
            } else {
                // Drawn as text from its own start: Qt places its glyphs as it does in the whole
                // line (glyph runs moved there would land a fraction of a device pixel off).
                painter.drawText(QPointF(x, origin.y()),
                    layout.text().mid(segment.lineStart, segment.lineEnd - segment.lineStart));
            }
            x += segment.width;
        }
    }

    // The length of the longest start of the text no wider than `room`, cut between clusters.
    qsizetype fits(qreal room) const
    {
        qreal x = 0;
        for (const Segment& segment : segments) {
            if (x + segment.width <= room) {
                x += segment.width;
                continue;
            }
            if (segment.glyph)
                return segment.textStart;
            const qreal left = line.cursorToX(segment.lineStart);
            int at = line.xToCursor(left + room - x, QTextLine::CursorBetweenCharacters);
            at = std::clamp(at, segment.lineStart, segment.lineEnd);
            while (at > segment.lineStart && line.cursorToX(at) - left > room - x)
                at = layout.previousCursorPosition(at);
            return segment.textStart + (at - segment.lineStart);
        }
        return segments.isEmpty() ? 0 : segments.last().textEnd;
    }
};

// One line of text holding letters of a script Qt would search every installed font for, laid
// out with the font covering the script for them (see ScriptFontCover): drawn and measured as
// Qt would after its search, without it. Qt shapes an emoji as the script of the letter beside
// it, so an emoji it would search that script's fonts for is never handed to it: each emoji
// drawn from a colour font stands in the line as one invisible character in the covering font,
// spaced to the emoji's width, and is drawn over it from EmojiGlyphCache.
struct CoveredLine
{
    struct Emoji
    {
        int at = 0; // the character standing for it in the layout
        std::shared_ptr<const EmojiGlyph> glyph;
    };
    QTextLayout layout;
    QTextLine line;
    QList<Emoji> emoji;
    qreal ascent = 0;
    qreal descent = 0;

    // Null where the text needs no covering font.
    static std::unique_ptr<CoveredLine> make(const QFont& font, const QString& text)
    {
        const QList<ScriptFontCover::Stretch> stretches = ScriptFontCover::stretches(text);
        if (stretches.isEmpty())
            return nullptr;
        auto made = std::make_unique<CoveredLine>();
        QString shown;
        QList<QTextLayout::FormatRange> formats;
        const int fontId = EmojiGlyphCache::fontId(font);
        const auto append = [&](QStringView piece, const QTextCharFormat& format) {
            if (piece.isEmpty())
                return;
            formats.append({ int(shown.size()), int(piece.size()), format });
            shown += piece;
        };
        for (qsizetype i = 0; i < stretches.size(); ++i) {
            const qsizetype from = stretches[i].start;
            const qsizetype end = i + 1 < stretches.size() ? stretches[i + 1].start : text.size();
            const QString piece = text.mid(from, end - from);
            if (stretches[i].script > QChar::Script_Common) {
                append(piece, ScriptFontCover::formatFor(stretches[i].script, QTextCharFormat()));
                continue;
            }
            const QTextCharFormat asText
                = ScriptFontCover::formatFor(stretches[i].shapedAs, QTextCharFormat());
            // Emoji alone are measured as text of no script: from the colour font, without the
            // search the letter's script would bring.
            qsizetype done = 0;
            for (const EmojiGlyphCache::Found& found : EmojiGlyphCache::find(piece, fontId)) {
                append(QStringView(piece).mid(done, found.start - done), asText);
                QTextCharFormat stand = asText;
                stand.setForeground(Qt::transparent);
                made->emoji.append({ int(shown.size()), found.glyph });
                append(u"\u00A0", stand);
                done = found.start + found.length;
            }
            append(QStringView(piece).mid(done), asText);
        }
        made->layout.setText(shown);
        made->layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // From its left edge whatever its direction: the line has no width to align it in.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        made->layout.setTextOption(option);
        made->layout.setCacheEnabled(true);
        const auto lay = [&] {
            made->layout.setFormats(formats);
            made->layout.beginLayout();
            made->line = made->layout.createLine();
            made->layout.endLayout();
        };
        lay();
        if (!made->emoji.isEmpty()) {
            // Each standing character spaced to its emoji's width, laid out again.
            for (QTextLayout::FormatRange& range : formats) {
                for (const Emoji& stand : std::as_const(made->emoji)) {
                    if (range.start != stand.at)
                        continue;
                    range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                    range.format.setFontLetterSpacing(
                        stand.glyph->advance - made->standWidth(stand.at));
                }
            }
            lay();
        }
        made->ascent = made->line.ascent();
        made->descent = made->line.descent();
        for (const Emoji& stand : std::as_const(made->emoji)) {
            made->ascent = std::max(made->ascent, stand.glyph->ascent);
            made->descent = std::max(made->descent, stand.glyph->descent);
        }
        return made;
    }

    qreal standLeft(int at) const { return std::min(line.cursorToX(at), line.cursorToX(at + 1)); }
    qreal standWidth(int at) const { return std::abs(line.cursorToX(at + 1) - line.cursorToX(at)); }
    qreal width() const { return line.naturalTextWidth(); }
    void draw(QPainter& painter, QPointF origin) const
    {
        layout.draw(&painter, QPointF(origin.x(), origin.y() - line.ascent()));
        for (const Emoji& stand : emoji)
            EmojiGlyphCache::draw(
                painter, QPointF(origin.x() + standLeft(stand.at), origin.y()), *stand.glyph);
    }
};

// Where a one-line text starts and stands in `rect` by the alignment of `flags`, and whether it
// is clipped to it.
struct Placed
{
    QPointF baseline;
    bool clip = false;
};
Placed place(const QRectF& rect, int flags, qreal width, qreal ascent, qreal descent)
{
    const qreal height = ascent + descent;
    qreal x = rect.left();
    if (flags & Qt::AlignRight)
        x = rect.right() - width;
    else if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    qreal top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.bottom() - height;
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - height) / 2;
    return { QPointF(x, top + ascent),
        !(flags & Qt::TextDontClip) && !rect.contains(QRectF(x, top, width, height)) };
}

template <typename Line>
void drawPlaced(QPainter& painter, const Placed& placed, const QRectF& rect, const Line& line)
{
    if (placed.clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(painter, placed.baseline);
    if (placed.clip)
        painter.restore();
}

} // namespace

void EmojiLineText::draw(QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    const bool oneLine = !(flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextShowMnemonic))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator);
    if (const auto covered = oneLine ? CoveredLine::make(painter.font(), text) : nullptr) {
        drawPlaced(painter, place(rect, flags, covered->width(), covered->ascent, covered->descent),
            rect, *covered);
        return;
    }
    const auto line = oneLine ? EmojiLine::make(painter.font(), text) : nullptr;
    if (!line) {
        painter.drawText(rect, flags, text);
        return;
    }
    drawPlaced(painter, place(rect, flags, line->width, line->ascent, line->descent), rect, *line);
}

void EmojiLineText::draw(QPainter& painter, QPointF origin, const QString& text, bool mayDefer)
{
    if (const auto covered = CoveredLine::make(painter.font(), text))
        covered->draw(painter, origin);
    else if (const auto line = EmojiLine::make(painter.font(), text, mayDefer))
        line->draw(painter, origin);
    else
        painter.drawText(origin, text);
}

qreal EmojiLineText::horizontalAdvance(const QFont& font, const QString& text, bool mayDefer)
{
    if (const auto covered = CoveredLine::make(font, text))
        return covered->width();
    const auto line = EmojiLine::make(font, text, mayDefer);
    return line ? line->width : QFontMetricsF(font).horizontalAdvance(text);
}

QString EmojiLineText::elidedRight(const QFont& font, const QString& text, qreal width)
{
    return elided(font, text, Qt::ElideRight, width);
}

QString EmojiLineText::elided(
    const QFont& font, const QString& text, Qt::TextElideMode mode, qreal width)
{
    const auto covered = CoveredLine::make(font, text);
    const auto line = covered ? nullptr : EmojiLine::make(font, text);
    if (!covered && !line)
        return QFontMetrics(font).elidedText(text, mode, int(width));
    if (mode == Qt::ElideNone || (covered ? covered->width() : line->width) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    const qreal room = width - horizontalAdvance(font, ellipsis);
    if (room <= 0)
        return QString();
    if (line && mode == Qt::ElideRight)
        return text.left(line->fits(room)) + ellipsis;
    // The most clusters, cut between clusters, that fit with the ellipsis where the mode puts
    // it: the text's start, its end, or half of each.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> ends { 0 };
    while (clusters.toNextBoundary() != -1)
        ends.append(clusters.position());
    const qsizetype count = ends.size() - 1;
    // The start and the end kept of `keep` clusters.
    const auto kept = [&](qsizetype keep) {
        const qsizetype head = mode == Qt::ElideLeft ? 0
            : mode == Qt::ElideMiddle                ? (keep + 1) / 2
                                                     : keep;
        return std::pair(text.left(ends[head]), text.mid(ends[count - (keep - head)]));
    };
    qsizetype low = 0; // keeping `low` clusters fits
    qsizetype high = count - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        const auto [head, tail] = kept(middle);
        if (horizontalAdvance(font, head + tail) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    const auto [head, tail] = kept(low);
    return head + ellipsis + tail;
}
