#include "EmojiGlyphCache.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <unicode/uchar.h>

#include <algorithm>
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
    // Per font family and style: whether it is a colour bitmap font.
    QHash<QString, bool> colourFamilies;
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

// The script a context character stands for in keys; Latin counts as none, since text of no
// script takes the interface font's metrics as Latin text does.
int contextScript(char32_t context)
{
    return context == 0 ? int(QChar::Script_Common) : int(QChar::script(context));
}

bool isColourBitmapFont(const QRawFont& font)
{
    EmojiCacheState& state = emojiCache();
    const QString key = font.familyName() + u'\n' + font.styleName();
    {
        const QMutexLocker lock(&state.mutex);
        if (const auto found = state.colourFamilies.constFind(key);
            found != state.colourFamilies.cend())
            return *found;
    }
    // The bitmap tables of Noto Color Emoji (CBLC) and of Apple's emoji font (sbix).
    const bool colour = !font.fontTable("CBLC").isEmpty() || !font.fontTable("sbix").isEmpty();
    const QMutexLocker lock(&state.mutex);
    state.colourFamilies.insert(key, colour);
    return colour;
}

std::shared_ptr<const EmojiGlyph> measureEmoji(
    const QString& cluster, const QFont& font, char32_t context)
{
    QString text;
    if (context != 0)
        text = QString::fromUcs4(&context, 1);
    const int start = int(text.size());
    text += cluster;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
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
    glyph->ascent = line.ascent();
    glyph->descent = line.descent();
    for (QGlyphRun run : line.glyphRuns(start, int(cluster.size()))) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position -= origin;
        run.setPositions(positions);
        if (!glyph->colour && isColourBitmapFont(run.rawFont())) {
            glyph->colour = true;
            glyph->decorationFont = run.rawFont();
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
    const QString& cluster, int fontId, char32_t context)
{
    EmojiCacheState& state = emojiCache();
    const EmojiKey key { cluster, fontId, contextScript(context) };
    {
        const QMutexLocker lock(&state.mutex);
        if (const auto* cached = state.glyphs.object(key))
            return *cached;
    }
    // Measured outside the lock: the first emoji of a font also loads its fallback fonts.
    auto measured = measureEmoji(cluster, font(fontId), context);
    const QMutexLocker lock(&state.mutex);
    if (const auto* cached = state.glyphs.object(key))
        return *cached; // another thread measured it meanwhile
    state.glyphs.insert(key, new std::shared_ptr<const EmojiGlyph>(measured));
    return measured;
}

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

QList<EmojiGlyphCache::Found> EmojiGlyphCache::find(const QString& text, int fontId)
{
    QList<Found> found;
    if (!mayHoldEmoji(text))
        return found;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    char32_t context = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (anyCodePoint(cluster, isEmojiCodePoint)) {
            auto glyph = EmojiGlyphCache::glyph(cluster.toString(), fontId, context);
            if (glyph->colour)
                found.append({ start, end - start, context, std::move(glyph) });
        } else {
            // Text of no script (spaces, digits, punctuation, emoji) takes the script before it.
            anyCodePoint(cluster, [&context](char32_t c) {
                const QChar::Script script = QChar::script(c);
                if (script == QChar::Script_Latin)
                    context = 0;
                else if (script > QChar::Script_Common)
                    context = c;
                return false;
            });
        }
        start = end;
    }
    return found;
}

void EmojiGlyphCache::draw(QPainter& painter, QPointF origin, const EmojiGlyph& glyph)
{
    for (const QGlyphRun& run : glyph.runs)
        painter.drawGlyphRun(origin, run);
}

int EmojiGlyphCache::cachedCount()
{
    EmojiCacheState& state = emojiCache();
    const QMutexLocker lock(&state.mutex);
    return int(state.glyphs.count());
}
