#include "EmojiGlyphCache.h"

#include "VorixUI/Controls/ScriptFontCover.h"

#include "VorixUI/Controls/EmojiMeasuring.h"

#include <QCache>
#include <QHash>
#include <QSet>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

struct EmojiKey
{
    QString cluster;
    int font = 0;
    int script = 0;
    bool operator==(const EmojiKey&) const = default;
};

size_t qHash(const EmojiKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.cluster, key.font, key.script);
}

struct EmojiCacheState
{
    QMutex mutex;
    QHash<QFont, int> fontIds;
    QList<QFont> fonts;
    QCache<EmojiKey, std::shared_ptr<const EmojiGlyph>> glyphs { EmojiGlyphCache::cacheLimit };
    // Per font Qt shapes with (a face at a size): whether it is a colour bitmap font.
    QHash<QRawFont, bool> colourFonts;
    // Emoji queued for measuring and not measured yet.
    QSet<EmojiKey> queued;
    // Whether shaping has met a colour bitmap font in this process: without one, no emoji's
    // measuring decodes a bitmap, and none is worth putting off.
    std::atomic<bool> colourFontMet { false };
};

EmojiCacheState& emojiCache()
{
    static EmojiCacheState instance;
    return instance;
}

// Code points that make a grapheme cluster an emoji candidate: pictographs (faces, objects,
// symbols), regional indicators (flags), skin tones and the keycap mark.
bool isEmojiCodePoint(char32_t c)
{
    if (c == 0x20E3 || (c >= 0x1F1E6 && c <= 0x1F1FF))
        return true;
    const auto point = UChar32(c);
    return u_hasBinaryProperty(point, UCHAR_EXTENDED_PICTOGRAPHIC)
        || u_hasBinaryProperty(point, UCHAR_EMOJI_PRESENTATION)
        || u_hasBinaryProperty(point, UCHAR_EMOJI_MODIFIER);
}

// Calls `visit` with each code point of `text` until it returns true; returns whether one did.
template <typename Visit> bool anyCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (visit(c))
            return true;
    }
    return false;
}

// The script a character of a run stands for in keys: its ICU script code, Latin counting as
// none, since emoji in Latin text fall back to the same fonts as emoji in text of no script. A
// script Qt passes every font over for (see ScriptFontCover) counts as none too: shaped after
// its letter, the emoji would cost a search through every installed font, and the text around
// it takes the covering font, which holds no emoji.
int emojiKeyScript(char32_t c)
{
    if (const QChar::Script own = QChar::script(c);
        ScriptFontCover::mayBePassedOver(own) && !ScriptFontCover::familyFor(own).isEmpty())
        return int(USCRIPT_COMMON);
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(c), &error);
    return U_FAILURE(error) || script == USCRIPT_LATIN ? int(USCRIPT_COMMON) : int(script);
}

// Whether a font from shaping is a colour bitmap font. Shaping hands on fonts that are not real
// faces (the boxes drawn for a script no installed font supports): such a font has no family, no
// tables and no colour, and is asked nothing else.
bool isColourBitmapFont(const QRawFont& font)
{
    if (!font.isValid())
        return false;
    EmojiCacheState& state = emojiCache();
    {
        const QMutexLocker lock(&state.mutex);
        if (const auto found = state.colourFonts.constFind(font); found != state.colourFonts.cend())
            return *found;
    }
    // The bitmap tables of Noto Color Emoji (CBLC) and of Apple's emoji font (sbix).
    const bool colour = !font.fontTable("CBLC").isEmpty() || !font.fontTable("sbix").isEmpty();
    const QMutexLocker lock(&state.mutex);
    state.colourFonts.insert(font, colour);
    if (colour)
        state.colourFontMet = true;
    return colour;
}

std::shared_ptr<const EmojiGlyph> measureEmoji(
    const QString& cluster, const QFont& font, int script)
{
    // Shaped after a sample character of the script, so that Qt picks the fallback fonts it
    // picks for the emoji in such text; any character of the script picks the same.
    QString text;
    if (script != USCRIPT_COMMON) {
        UChar sample[8];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length
            = uscript_getSampleString(UScriptCode(script), sample, std::size(sample), &error);
        if (U_SUCCESS(error) && length > 0)
            text = QString(reinterpret_cast<const QChar*>(sample), length);
    }
    const int start = int(text.size());
    text += cluster;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Measured on a left-to-right line whatever the script's direction: after a right-to-left
    // letter, an emoji of strong left-to-right direction (a flag) on a right-to-left line stands
    // where both cursor positions around it fall on one x, and would measure 0 wide. The emoji
    // is shaped the same on either line: its script, and so its fonts, come from the letter.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    auto glyph = std::make_shared<EmojiGlyph>();
    if (!line.isValid())
        return glyph;
    const qreal from = line.cursorToX(start);
    const qreal to = line.cursorToX(int(text.size()));
    const QPointF origin(std::min(from, to), line.y() + line.ascent());
    glyph->advance = std::abs(to - from);
    // The line's own ascent and descent would hold the sample character's font too. After a
    // letter of a script Qt passes every font over for, with no font to cover it, Qt shapes the
    // whole emoji with a font that is no face (the boxes it draws): none of it comes from the
    // colour font, so it is drawn as text like any emoji that is not in colour, and such a font
    // is asked nothing but its metrics and its tables, which it has none of.
    for (QGlyphRun run : line.glyphRuns(start, int(cluster.size()))) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position -= origin;
        run.setPositions(positions);
        const QRawFont raw = run.rawFont();
        glyph->ascent = std::max(glyph->ascent, raw.ascent());
        glyph->descent = std::max(glyph->descent, raw.descent());
        if (!glyph->colour && isColourBitmapFont(raw)) {
            glyph->colour = true;
            glyph->decorationFont = raw;
        }
        glyph->runs.append(run);
    }
    return glyph;
}

} // namespace

int EmojiGlyphCache::fontId(const QFont& font)
{
    EmojiCacheState& state = emojiCache();
    const QMutexLocker lock(&state.mutex);
    if (const auto found = state.fontIds.constFind(font); found != state.fontIds.cend())
        return *found;
    // Fonts come from the interface's styles, a few dozen at most: they are kept for good, so
    // that a number given out always stands for its font.
    const int id = int(state.fonts.size());
    state.fonts.append(font);
    state.fontIds.insert(font, id);
    return id;
}

QFont EmojiGlyphCache::font(int fontId)
{
    EmojiCacheState& state = emojiCache();
    const QMutexLocker lock(&state.mutex);
    return fontId >= 0 && fontId < state.fonts.size() ? state.fonts[fontId] : QFont();
}

std::shared_ptr<const EmojiGlyph> EmojiGlyphCache::glyph(
    const QString& cluster, int fontId, int script)
{
    EmojiCacheState& state = emojiCache();
    const EmojiKey key { cluster, fontId, script };
    {
        const QMutexLocker lock(&state.mutex);
        if (const auto* cached = state.glyphs.object(key))
            return *cached;
    }
    // Measured outside the lock: the first emoji of a font also loads its fallback fonts.
    auto measured = measureEmoji(cluster, font(fontId), script);
    const QMutexLocker lock(&state.mutex);
    if (const auto* cached = state.glyphs.object(key))
        return *cached; // another thread measured it meanwhile
    state.glyphs.insert(key, new std::shared_ptr<const EmojiGlyph>(measured));
    return measured;
}

std::shared_ptr<const EmojiGlyph> EmojiGlyphCache::placeholder(int fontId, int script)
{
    return glyph(QStringLiteral("\U0001F600"), fontId, script);
}

namespace {

std::shared_ptr<const EmojiGlyph> cachedGlyph(const EmojiKey& key)
{
    EmojiCacheState& state = emojiCache();
    const QMutexLocker lock(&state.mutex);
    const auto* cached = state.glyphs.object(key);
    return cached ? *cached : nullptr;
}

bool colourFontMet() { return emojiCache().colourFontMet; }

void measureLater(const EmojiKey& key)
{
    EmojiCacheState& state = emojiCache();
    {
        const QMutexLocker lock(&state.mutex);
        if (state.queued.contains(key))
            return;
        state.queued.insert(key);
    }
    EmojiMeasuring::shared().later([key] {
        EmojiGlyphCache::warm(*EmojiGlyphCache::glyph(key.cluster, key.font, key.script));
        EmojiCacheState& state = emojiCache();
        const QMutexLocker lock(&state.mutex);
        state.queued.remove(key);
    });
}

} // namespace

bool EmojiGlyphCache::mayHoldEmoji(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Below U+203C only © and ®, which every interface font has.
        if (u < 0x203C || (u > 0x32FF && !QChar::isHighSurrogate(u)))
            continue;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
        if (isEmojiCodePoint(c))
            return true;
    }
    return false;
}

QList<EmojiGlyphCache::Found> EmojiGlyphCache::find(const QString& text, int fontId, bool mayDefer)
{
    QList<Found> found;
    if (!mayHoldEmoji(text))
        return found;
    // The text splits into runs as Qt splits it for shaping: a character of another script than
    // the run's starts a new run; text of no script (spaces, digits, punctuation, emoji) and
    // marks stay in the run they are in, and those at the start join the first script after
    // them. A run's script is known only at its end: the emoji are measured then.
    QList<Found> candidates;
    qsizetype runStart = 0;
    QChar::Script runScript = QChar::Script_Common;
    int keyScript = USCRIPT_COMMON;
    const auto endRun = [&](qsizetype end) {
        EmojiMeasuring::Budget* budget = mayDefer ? EmojiMeasuring::Budget::current() : nullptr;
        for (Found& emoji : candidates) {
            emoji.runEnd = end;
            emoji.script = keyScript;
            const EmojiKey key { text.mid(emoji.start, emoji.length), fontId, keyScript };
            if (budget) {
                emoji.glyph = cachedGlyph(key);
                // Put off per emoji, whatever the font's placeholder turned out to be: a font's
                // fallback may draw the placeholder's face from a plain font (a monospaced
                // font's does) and most other emoji from the colour font, each a bitmap decoded
                // to measure. Until shaping has met a colour font, emoji are measured at once:
                // each costs no bitmap, but for the one that meets it.
                if (!emoji.glyph && colourFontMet() && !budget->spend()) {
                    measureLater(key);
                    emoji.pending = true;
                    emoji.glyph = placeholder(fontId, keyScript);
                    found.append(std::move(emoji));
                    continue;
                }
            }
            if (!emoji.glyph)
                emoji.glyph = EmojiGlyphCache::glyph(key.cluster, fontId, keyScript);
            if (emoji.glyph->colour)
                found.append(std::move(emoji));
        }
        candidates.clear();
    };
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (anyCodePoint(cluster, isEmojiCodePoint)) {
            Found emoji;
            emoji.start = start;
            emoji.length = end - start;
            emoji.runStart = runStart;
            candidates.append(std::move(emoji));
        } else {
            anyCodePoint(cluster, [&](char32_t c) {
                const QChar::Script script = QChar::script(c);
                if (script <= QChar::Script_Common || script == runScript)
                    return false;
                if (runScript <= QChar::Script_Common) {
                    runScript = script;
                    keyScript = emojiKeyScript(c);
                    return false;
                }
                if (QChar::category(c) == QChar::Mark_NonSpacing
                    || QChar::category(c) == QChar::Mark_SpacingCombining
                    || QChar::category(c) == QChar::Mark_Enclosing)
                    return false;
                endRun(start);
                runStart = start;
                runScript = script;
                keyScript = emojiKeyScript(c);
                return false;
            });
        }
        start = end;
    }
    endRun(text.size());
    return found;
}

namespace {

// The ways emoji were drawn on this thread lately, the latest first: the pens and scales Qt's
// raster engine keeps their pixels under. A view draws emoji in a few pens at once (body text,
// code), and an emoji measured later is warmed for each.
struct DrawnAs
{
    QColor pen;
    QTransform scale;
    bool operator==(const DrawnAs&) const = default;
};
constexpr int drawnAsKept = 3;
thread_local QList<DrawnAs> drawnLately;

void noteDrawnAs(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    const DrawnAs drawn { painter.pen().color(),
        QTransform(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0) };
    if (!drawnLately.isEmpty() && drawnLately.front() == drawn)
        return;
    drawnLately.removeOne(drawn);
    drawnLately.prepend(drawn);
    if (drawnLately.size() > drawnAsKept)
        drawnLately.removeLast();
}

} // namespace

void EmojiGlyphCache::draw(QPainter& painter, QPointF origin, const EmojiGlyph& glyph)
{
    noteDrawnAs(painter);
    for (const QGlyphRun& run : glyph.runs)
        painter.drawGlyphRun(origin, run);
}

void EmojiGlyphCache::drawPending(QPainter& painter, QPointF origin, const EmojiGlyph& placeholder)
{
    // The emoji will be drawn here in this pen once measured.
    noteDrawnAs(painter);
    const qreal side = std::min(placeholder.advance, placeholder.ascent) * 0.8;
    const QRectF square(
        origin.x() + (placeholder.advance - side) / 2, origin.y() - side, side, side);
    painter.save();
    QColor color = painter.pen().color();
    color.setAlphaF(color.alphaF() * 0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(square, side / 4, side / 4);
    painter.restore();
}

void EmojiGlyphCache::warm(const EmojiGlyph& glyph)
{
    if (!glyph.colour)
        return;
    // Qt's raster engine decodes an emoji's bitmap the first time it draws it in a pen, at a
    // scale and at a quarter-pixel offset across, then keeps its pixels: drawn here once at each
    // of the four offsets, off screen, it is not decoded when shown.
    static thread_local QImage scratch(160, 160, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const DrawnAs& drawn : std::as_const(drawnLately)) {
        painter.setTransform(drawn.scale);
        painter.setPen(drawn.pen);
        for (const qreal x : { 0.0, 0.25, 0.5, 0.75 })
            for (const QGlyphRun& run : glyph.runs)
                painter.drawGlyphRun(QPointF(x, glyph.ascent), run);
    }
}

void EmojiGlyphCache::clear()
{
    EmojiCacheState& state = emojiCache();
    const QMutexLocker lock(&state.mutex);
    state.glyphs.clear();
}

int EmojiGlyphCache::cachedCount()
{
    EmojiCacheState& state = emojiCache();
    const QMutexLocker lock(&state.mutex);
    return int(state.glyphs.count());
}
