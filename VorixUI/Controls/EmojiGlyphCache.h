#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <memory>

class QPainter;

// One emoji (a grapheme cluster: a ZWJ sequence, a flag, a skin tone, a keycap, a variation
// selector included) as Qt lays it out and draws it in one font: its advance, the ascent and
// descent of the line it would stand on alone, and the glyphs Qt draws for it, placed from the
// emoji's origin on the baseline.
struct EmojiGlyph
{
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
    QList<QGlyphRun> runs;
    // Whether a run comes from a colour bitmap font (else Qt draws the emoji as plain text).
    bool colour = false;
    // The font Qt draws the emoji's underline and strike-out lines by: the colour run's.
    QRawFont decorationFont;
};

// Emoji measured once per emoji and font, and drawn from there.
//
// Qt's FreeType engine keeps no glyphs of a colour bitmap font such as Noto Color Emoji: every
// time text holding an emoji is shaped (each layout, and each paint of a text document, which
// shapes its lines again) the emoji's PNG is read and decoded anew, about 0.12 ms each at body
// size, where any other glyph costs microseconds. Here each emoji is shaped once per font (and
// per script of the text before it, which picks the line's metrics), and drawn from its glyph
// runs: drawing a glyph run shapes nothing, and Qt's raster engine keeps the emoji's pixels in
// its own glyph cache (per font size, device pixel ratio and pen colour), so an emoji's PNG is
// decoded once per kind there too. What is drawn is what Qt draws for the same text, pixel for
// pixel.
//
// Safe from any thread. At most `cacheLimit` emoji are kept; one dropped is measured again when
// asked for.
class EmojiGlyphCache
{
public:
    static constexpr int cacheLimit = 4096;

    // A small number standing for the font, for keys and for text formats to carry.
    static int fontId(const QFont& font);
    static QFont font(int fontId);

    // The emoji `cluster` in the font, after `context` (the nearest character before it of a
    // script other than Common, Inherited or Latin; 0 if none), whose script decides which fonts
    // give the line its ascent and descent.
    static std::shared_ptr<const EmojiGlyph> glyph(
        const QString& cluster, int fontId, char32_t context = 0);

    // An emoji found in a text: where it stands, and how it draws.
    struct Found
    {
        qsizetype start = 0;
        qsizetype length = 0;
        char32_t context = 0;
        std::shared_ptr<const EmojiGlyph> glyph;
    };
    // The grapheme clusters of `text` that Qt draws from a colour bitmap font in the font, in
    // order. Cheap for text without any: most text is only scanned.
    static QList<Found> find(const QString& text, int fontId);
    // Whether `text` may hold an emoji at all (a scan of its characters).
    static bool mayHoldEmoji(QStringView text);

    // Draws the emoji with its origin on the baseline at `origin`, in the painter's pen (Qt
    // blends even a colour glyph with it, faintly: the pen stays the text's).
    static void draw(QPainter& painter, QPointF origin, const EmojiGlyph& glyph);

    static int cachedCount();
};
