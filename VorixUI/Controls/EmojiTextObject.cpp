#include "EmojiTextObject.h"

#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "VorixUI/Controls/ScriptFontCover.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QFontMetricsF>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int emojiTextProperty = QTextFormat::UserProperty + 64;
constexpr int emojiFontProperty = QTextFormat::UserProperty + 65;
constexpr int emojiScriptProperty = QTextFormat::UserProperty + 66;
// The ascent and descent of the run of text the emoji stands in, without the emoji.
constexpr int emojiRunAscentProperty = QTextFormat::UserProperty + 67;
constexpr int emojiRunDescentProperty = QTextFormat::UserProperty + 68;
// Not measured yet when the text went in (see EmojiMeasuring): it stands as a placeholder.
constexpr int emojiPendingProperty = QTextFormat::UserProperty + 69;

EmojiTextObject* emojiHandler()
{
    // Shared by every document, and never destroyed: a layout forgets a handler that goes.
    static EmojiTextObject* handler = new EmojiTextObject;
    return handler;
}

std::shared_ptr<const EmojiGlyph> emojiGlyphOf(const QTextFormat& format)
{
    // Measuring it here would hold the thread the placeholder spares.
    if (format.boolProperty(emojiPendingProperty))
        return EmojiGlyphCache::placeholder(
            format.intProperty(emojiFontProperty), format.intProperty(emojiScriptProperty));
    return EmojiGlyphCache::glyph(format.stringProperty(emojiTextProperty),
        format.intProperty(emojiFontProperty), format.intProperty(emojiScriptProperty));
}

// The ascent and descent Qt gives a line holding the emoji as text: the largest of its own
// fonts' and of the rest of its run's.
std::pair<qreal, qreal> emojiLineMetrics(const QTextFormat& format, const EmojiGlyph& glyph)
{
    return { std::max(glyph.ascent, format.doubleProperty(emojiRunAscentProperty)),
        std::max(glyph.descent, format.doubleProperty(emojiRunDescentProperty)) };
}

// The ascent and descent of the run of `emoji[first]` with the emoji that go in as objects left
// out (none before `first`): as one piece of text, the rest of the run takes the ascent and
// descent of every font its glyphs come from, and of the font Qt takes first for its script.
std::pair<qreal, qreal> emojiRunMetrics(const QString& text,
    const QList<EmojiGlyphCache::Found>& emoji, const QList<bool>& asObject, qsizetype first,
    const QFont& font, int fontId)
{
    qsizetype from = emoji[first].runStart;
    const qsizetype to = emoji[first].runEnd;
    QString rest;
    rest.reserve(to - from);
    for (qsizetype i = first; i < emoji.size() && emoji[i].start < to; ++i) {
        if (!asObject[i])
            continue;
        rest += QStringView(text).mid(from, emoji[i].start - from);
        from = emoji[i].start + emoji[i].length;
    }
    rest += QStringView(text).mid(from, to - from);
    if (rest.isEmpty()) {
        // Emoji alone: the line has the metrics of the font Qt takes first for text of no script.
        const QFontMetricsF metrics(font);
        return { metrics.ascent(), metrics.descent() };
    }
    // Replies repeat short runs (the spaces between emoji, a table cell's): each is laid out once
    // per font. Longer runs are rarely met twice.
    static QMutex mutex;
    static QCache<std::pair<int, QString>, std::pair<qreal, qreal>> known(1024);
    const bool remembered = rest.size() <= 64;
    const std::pair<int, QString> key(fontId, rest);
    if (remembered) {
        const QMutexLocker lock(&mutex);
        if (const auto* metrics = known.object(key))
            return *metrics;
    }
    QTextLayout layout(rest, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // With the covering fonts the document gives the run (ScriptFontCover::cover): without them
    // its letters would make Qt search every installed font here.
    ScriptFontCover::cover(layout);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const std::pair<qreal, qreal> metrics(line.ascent(), line.descent());
    if (remembered) {
        const QMutexLocker lock(&mutex);
        known.insert(key, new std::pair<qreal, qreal>(metrics));
    }
    return metrics;
}

// The lines Qt draws for the text's decorations, drawn across the emoji as Qt draws them across
// an emoji in text (the text layout draws none for an object): struck through and overlined by
// the metrics of the emoji's own font. Qt lowers a whole underline to the lowest position of its
// pieces, which an object cannot take part in: an emoji is underlined where the text around it
// is, so that the line stays one line.
void drawEmojiDecorations(QPainter* painter, const QRectF& rect, qreal baseline,
    const QTextCharFormat& format, const EmojiGlyph& glyph)
{
    const bool underline = format.underlineStyle() != QTextCharFormat::NoUnderline;
    if (!underline && !format.fontStrikeOut() && !format.fontOverline())
        return;
    const QPen saved = painter->pen();
    const QLineF line(std::floor(rect.left()), baseline, std::floor(rect.right()), baseline);
    const auto draw = [&](qreal dy, qreal width, const QColor& color) {
        QPen pen = saved;
        pen.setWidthF(width);
        pen.setCapStyle(Qt::FlatCap);
        if (color.isValid())
            pen.setColor(color);
        painter->setPen(pen);
        painter->drawLine(line.translated(0, dy));
    };
    if (underline) {
        const QFontMetricsF text(format.font());
        qreal offset = std::ceil(text.underlinePos()) + 0.5;
        if (text.underlinePos() <= text.descent())
            offset = std::min(offset, text.descent() - 0.5);
        draw(offset, text.lineWidth(), format.underlineColor());
    }
    const QRawFont& font = glyph.decorationFont;
    if (format.fontOverline())
        draw(-(font.ascent() + 1), font.lineThickness(), QColor());
    if (format.fontStrikeOut())
        draw(-font.ascent() / 3, font.lineThickness(), QColor());
    painter->setPen(saved);
}

// Where a line may break in `text`: an entry for each position, the end included.
std::vector<char> emojiLineBreaks(const QString& text)
{
    std::vector<char> at(std::size_t(text.size()) + 1, 0);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    while (breaks.toNextBoundary() != -1)
        at[std::size_t(breaks.position())] = 1;
    return at;
}

// Which of the emoji found in `text` may stand as objects. An object character breaks lines as
// an object, not as the emoji did: a keycap after a digit, a check mark before a letter or an
// emoji before a hyphen would gain a place to break. Those stay text, so that the text wraps
// exactly as before (the first few of a document: see keepFewEmojiAsText).
QList<bool> emojiObjectsKeepingLineBreaks(
    const QString& text, const QList<EmojiGlyphCache::Found>& emoji)
{
    QList<bool> object(emoji.size(), true);
    const std::vector<char> wanted = emojiLineBreaks(text);
    // An object going back to text can change the breaks by another: checked again until none
    // differs, a few rounds at most before the rest goes back to text too.
    constexpr int rounds = 8;
    for (int round = 0;; ++round) {
        // The text with the objects in it, and where each position of `text` went.
        QString shown;
        shown.reserve(text.size());
        std::vector<qsizetype> moved(std::size_t(text.size()) + 1, -1);
        qsizetype from = 0;
        const auto copyUpTo = [&](qsizetype to) {
            for (; from < to; ++from) {
                moved[std::size_t(from)] = shown.size();
                shown += text[from];
            }
        };
        for (qsizetype i = 0; i < emoji.size(); ++i) {
            if (!object[i])
                continue;
            copyUpTo(emoji[i].start);
            moved[std::size_t(from)] = shown.size();
            shown += QChar::ObjectReplacementCharacter;
            from = emoji[i].start + emoji[i].length;
        }
        copyUpTo(text.size());
        moved[std::size_t(text.size())] = shown.size();
        const std::vector<char> got = emojiLineBreaks(shown);
        bool mismatched = false;
        bool changed = false;
        qsizetype before = -1; // the last emoji that ends at or before the position
        for (qsizetype position = 0; position <= text.size(); ++position) {
            while (before + 1 < emoji.size()
                && emoji[before + 1].start + emoji[before + 1].length <= position)
                ++before;
            const qsizetype to = moved[std::size_t(position)];
            if (to < 0 || got[std::size_t(to)] == wanted[std::size_t(position)])
                continue;
            mismatched = true;
            // The object beside the position goes back to text: one that touches it, else the
            // nearest on either side (its kind can decide a break past a space).
            const bool leftTouches
                = before >= 0 && emoji[before].start + emoji[before].length == position;
            const bool rightTouches
                = before + 1 < emoji.size() && emoji[before + 1].start == position;
            qsizetype culprit = -1;
            if (leftTouches && object[before]) {
                culprit = before;
            } else if (rightTouches && object[before + 1]) {
                culprit = before + 1;
            } else {
                qsizetype gap = text.size() + 1;
                for (qsizetype i = before; i >= 0 && before - i < 4; --i)
                    if (object[i]) {
                        gap = position - (emoji[i].start + emoji[i].length);
                        culprit = i;
                        break;
                    }
                for (qsizetype i = before + 1; i < emoji.size() && i - before <= 4; ++i)
                    if (object[i]) {
                        if (emoji[i].start - position < gap)
                            culprit = i;
                        break;
                    }
            }
            if (culprit >= 0) {
                object[culprit] = false;
                changed = true;
            }
        }
        if (!mismatched)
            break;
        if (!changed || round == rounds) {
            object.fill(false);
            break;
        }
    }
    return object;
}

constexpr int emojiKeptAsText = EmojiTextObject::mostKeptAsText;
constexpr char emojiKeptAsTextProperty[] = "vorixEmojiKeptAsText";

void keepFewEmojiAsText(QTextDocument* document, QList<bool>& asObject)
{
    if (!document || !asObject.contains(false))
        return;
    int kept = document->property(emojiKeptAsTextProperty).toInt();
    for (bool& object : asObject) {
        if (object)
            continue;
        if (kept < emojiKeptAsText)
            ++kept;
        else
            object = true;
    }
    document->setProperty(emojiKeptAsTextProperty, kept);
}

} // namespace

void EmojiTextObject::insertText(
    QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    if (!EmojiGlyphCache::mayHoldEmoji(text)) {
        cursor.insertText(text, format);
        return;
    }
    // The font the document resolves the format to.
    QFont font = format.font();
    if (const QTextDocument* document = cursor.document())
        font = font.resolve(document->defaultFont());
    const int fontId = EmojiGlyphCache::fontId(font);
    const QList<EmojiGlyphCache::Found> emoji = EmojiGlyphCache::find(text, fontId, true);
    QList<bool> asObject = emojiObjectsKeepingLineBreaks(text, emoji);
    keepFewEmojiAsText(cursor.document(), asObject);
    qsizetype metricsRun = -1; // where the run of `runMetrics` starts
    std::pair<qreal, qreal> runMetrics;
    qsizetype done = 0;
    for (qsizetype i = 0; i < emoji.size();) {
        const EmojiGlyphCache::Found& first = emoji[i];
        if (!asObject[i]) {
            ++i;
            continue;
        }
        const QStringView cluster = QStringView(text).mid(first.start, first.length);
        // A row of one emoji goes in as one run of object characters.
        qsizetype count = 1;
        qsizetype end = first.start + first.length;
        while (i + count < emoji.size() && asObject[i + count] && emoji[i + count].start == end
            && emoji[i + count].glyph == first.glyph && emoji[i + count].runStart == first.runStart
            && QStringView(text).mid(end, first.length) == cluster) {
            end += first.length;
            ++count;
        }
        if (first.start > done)
            cursor.insertText(text.mid(done, first.start - done), format);
        // Qt still takes the object's font for the script of the text it stands in (a font it
        // may search every installed font for): ScriptFontCover::cover gives it the covering
        // font with the text around it. The emoji itself is measured and drawn in `format`'s
        // font, from the properties.
        QTextCharFormat object = format;
        object.setObjectType(objectType);
        // Bottom-aligned objects add nothing to the line's ascent and descent, only their
        // height: the line keeps the metrics its text gives it, as with the emoji as text.
        object.setVerticalAlignment(QTextCharFormat::AlignBottom);
        object.setProperty(emojiTextProperty, cluster.toString());
        object.setProperty(emojiFontProperty, fontId);
        object.setProperty(emojiScriptProperty, first.script);
        if (first.pending)
            object.setProperty(emojiPendingProperty, true);
        if (first.runStart != metricsRun) {
            metricsRun = first.runStart;
            runMetrics = emojiRunMetrics(text, emoji, asObject, i, font, fontId);
        }
        object.setProperty(emojiRunAscentProperty, runMetrics.first);
        object.setProperty(emojiRunDescentProperty, runMetrics.second);
        cursor.insertText(QString(count, QChar::ObjectReplacementCharacter), object);
        done = end;
        i += count;
    }
    if (done < text.size())
        cursor.insertText(done == 0 ? text : text.mid(done), format);
}

int EmojiTextObject::keptAsText(const QTextDocument* document)
{
    return document->property(emojiKeptAsTextProperty).toInt();
}

void EmojiTextObject::setKeptAsText(QTextDocument* document, int count)
{
    document->setProperty(emojiKeptAsTextProperty, count);
}

void EmojiTextObject::install(QTextDocument* document)
{
    // A layout lays its text out as it is made, unless the page size is null: without a width
    // yet, the text would be laid out unwrapped only to be laid out again at its width.
    const QSizeF pageSize = document->pageSize();
    document->setPageSize(QSizeF(0, 0));
    document->documentLayout()->registerHandler(objectType, emojiHandler());
    if (pageSize.width() > 0)
        document->setPageSize(pageSize);
}

QString EmojiTextObject::textOf(const QTextFormat& format)
{
    return format.objectType() == objectType ? format.stringProperty(emojiTextProperty) : QString();
}

qreal EmojiTextObject::advanceOf(const QTextFormat& format)
{
    return format.objectType() == objectType ? emojiGlyphOf(format)->advance : 0;
}

QString EmojiTextObject::plainText(const QTextDocument* document, int from, int to)
{
    if (from > to)
        std::swap(from, to);
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    const QString text = cursor.selection().toPlainText();
    if (!text.contains(QChar::ObjectReplacementCharacter))
        return text;
    // What each object character of the range stands for, in order: its emoji, or a null
    // string for any other object (kept as it is).
    QStringList objects;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QString emoji = textOf(fragment.charFormat());
            if (!emoji.isEmpty()) {
                for (int i = start; i < end; ++i)
                    objects.append(emoji);
                continue;
            }
            const qsizetype others = QStringView(fragment.text())
                                         .mid(start - fragment.position(), end - start)
                                         .count(QChar::ObjectReplacementCharacter);
            for (qsizetype i = 0; i < others; ++i)
                objects.append(QString());
        }
    }
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (const QChar c : text) {
        if (c == QChar::ObjectReplacementCharacter && next < objects.size()) {
            const QString& emoji = objects[next++];
            if (!emoji.isNull()) {
                out += emoji;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QSizeF EmojiTextObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const auto glyph = emojiGlyphOf(format);
    const auto [ascent, descent] = emojiLineMetrics(format, *glyph);
    return QSizeF(glyph->advance, ascent + descent);
}

void EmojiTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document,
    int position, const QTextFormat& format)
{
    const auto glyph = emojiGlyphOf(format);
    // The object stands at the bottom of its line: the baseline is the line's, found from its
    // descent. A line of emoji alone has no text to give it one: Qt then splits the objects'
    // height evenly around the baseline, and the emoji keeps the descent of its run.
    qreal descent = emojiLineMetrics(format, *glyph).second;
    const QTextBlock block = document->findBlock(position);
    if (const QTextLayout* layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid() && std::abs(line.ascent() - line.descent()) > 0.05)
            descent = line.descent()
                + (line.leadingIncluded() ? std::max<qreal>(0, line.leading()) : 0);
    }
    const QPointF origin(rect.left(), rect.bottom() - descent);
    // A faint rounded square where the emoji comes once measured.
    if (format.boolProperty(emojiPendingProperty))
        EmojiGlyphCache::drawPending(*painter, origin, *glyph);
    else
        EmojiGlyphCache::draw(*painter, origin, *glyph);
    drawEmojiDecorations(painter, rect, origin.y(), format.toCharFormat(), *glyph);
}
