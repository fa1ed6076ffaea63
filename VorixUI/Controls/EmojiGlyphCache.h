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
// selector included) as Qt lays it out and draws it in one font: its advance, the largest ascent
// and descent of the fonts its glyphs come from, and the glyphs Qt draws for it, placed from the
// emoji's origin on the baseline.
struct EmojiGlyph
{
    qreal advance = 0;
    // Of the emoji's own fonts only: the line it stands on also takes the metrics of the text
    // around it (see EmojiGlyphCache::Found).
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
// per script of the text it stands in, which picks the fallback fonts), and drawn from its glyph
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

    // The emoji `cluster` in the font, shaped in text of `script` (an ICU script code; 0, Common,
    // for text of no script or Latin), which decides the fallback fonts. What comes back depends
    // on these three alone, never on what was measured before.
    static std::shared_ptr<const EmojiGlyph> glyph(
        const QString& cluster, int fontId, int script = 0);
    // What stands for an emoji not measured yet in the font and script (see EmojiMeasuring): the
    // measure of a common face emoji, the size of most.
    static std::shared_ptr<const EmojiGlyph> placeholder(int fontId, int script = 0);

    // An emoji found in a text: where it stands, how it draws, and the run of text it stands in.
    // Qt shapes a run of one script as one piece and gives every line of it the largest ascent
    // and descent of all the fonts the run's glyphs come from: an emoji after an alef stands
    // taller when a yeh barree (from another fallback font) is in the same run, before or after
    // it. The run is from `runStart` to `runEnd`.
    struct Found
    {
        qsizetype start = 0;
        qsizetype length = 0;
        int script = 0;
        qsizetype runStart = 0;
        qsizetype runEnd = 0;
        std::shared_ptr<const EmojiGlyph> glyph;
        // Not measured yet: queued for measuring, `glyph` is the placeholder's.
        bool pending = false;
    };
    // The grapheme clusters of `text` that Qt draws from a colour bitmap font in the font, in
    // order. Cheap for text without any: most text is only scanned. With `mayDefer`, inside an
    // EmojiMeasuring::Budget scope, an emoji not measured yet once the budget is spent is handed
    // for measuring (see EmojiMeasuring) and found pending, whatever it turns out to be.
    static QList<Found> find(const QString& text, int fontId, bool mayDefer = false);
    // Whether `text` may hold an emoji at all (a scan of its characters).
    static bool mayHoldEmoji(QStringView text);

    // Draws the emoji with its origin on the baseline at `origin`, in the painter's pen (Qt
    // blends even a colour glyph with it, faintly: the pen stays the text's).
    static void draw(QPainter& painter, QPointF origin, const EmojiGlyph& glyph);
    // Draws what stands for an emoji not measured yet, `placeholder` giving its room: a faint
    // rounded square in the painter's pen.
    static void drawPending(QPainter& painter, QPointF origin, const EmojiGlyph& placeholder);
    // Has Qt keep the emoji's pixels as it keeps those of emoji drawn lately on this thread (in
    // each of the last few pens and scales, placeholders' included), so that drawing it the first
    // time decodes no bitmap.
    static void warm(const EmojiGlyph& glyph);

    static int cachedCount();
    // Forgets every measured emoji (font numbers stay): a cold cache, for tests.
    static void clear();
};
