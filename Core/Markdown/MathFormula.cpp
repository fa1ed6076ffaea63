/*
 * Lays out the TeX-like source of one formula as positioned glyphs and filled rules, and paints
 * them. `typeset` answers from a locked cache; on a miss the source becomes tokens, one recursive
 * pass over them builds atoms that hold boxes, and lists of atoms are joined into wider boxes
 * until one root box is left. Layout errors are not thrown: a step that cannot go on sets the
 * typesetter's `failed`, the loops wind down, and the caller gets null, which is cached as well.
 * One math font, loaded at first use and kept for the process, serves both layout and painting, so
 * its two lazily filled caches have locks of their own. Lengths are pixels from a box's baseline
 * with y downwards, so an ascent is a positive distance up.
 */
#include "MathFormula.h"

#include <hb-ot.h>
#include <hb.h>

#include <QColor>
#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace VorixMath {

// One drawn glyph. `id` is an index into the math font, not a character code, so a box can only be
// painted with the font it was laid out with. The size stands with each glyph because a finished
// formula is one flat list in which base letters and scripts of several sizes are mixed.
struct Glyph
{
    quint32 id;
    QPointF pos; // of the glyph's origin, from the box's baseline start (y grows downwards)
    qreal size;
    // Zero can mean "none" because a chosen colour has full alpha: black is 0xFF000000, not 0.
    // `colorArgument` keeps this true by refusing anything that is not opaque.
    QRgb color = 0; // 0: the colour the formula is drawn in; else one the source chose (opaque)
};

// A filled rectangle: fraction bars, root bars, frames and grid lines. It is filled when painted,
// not stroked, so the rectangle is the exact inked area.
struct Rule
{
    // Left implicit on purpose of use: the layout code pushes a bare QRectF into `rules` and gets
    // a rule in the formula's own colour.
    Rule(const QRectF& rect, QRgb color = 0) // NOLINT(google-explicit-constructor)
        : rect(rect)
        , color(color)
    {
    }
    QRectF rect;
    QRgb color = 0; // as a glyph's
};

// A laid-out piece of a formula: its extent around its baseline and what it draws.
struct Box
{
    // The advance, by which the next box is moved on, not the extent of the ink: a slanted letter
    // may reach past it, and a negative space makes it less than zero.
    qreal width = 0;
    // Height above and depth below the baseline. Their sum is the total height and stays the same
    // under `shift`; either may become negative when a box is moved wholly to one side of the
    // baseline.
    qreal ascent = 0;
    qreal descent = 0;
    qreal italic = 0; // italic correction of a box that ends in one slanted glyph
    std::vector<Glyph> glyphs;
    std::vector<Rule> rules;

    // Copies the other box's ink in at an offset and does nothing else: width, ascent and descent
    // of this box stay as they were. Every caller has to grow them itself, and one that forgets
    // gets ink that later boxes are drawn over.
    void place(const Box& other, QPointF offset)
    {
        for (const Glyph& g : other.glyphs)
            glyphs.push_back(Glyph { g.id, g.pos + offset, g.size, g.color });
        for (const Rule& r : other.rules)
            rules.push_back(Rule(r.rect.translated(offset), r.color));
    }
    // Moves the ink down by `dy` and keeps the extents in step. With ascent 10 and descent 2,
    // `shift(3)` gives 7 and 5; a negative value moves up. The width and the italic correction do
    // not change.
    void shift(qreal dy)
    {
        for (Glyph& g : glyphs)
            g.pos.ry() += dy;
        for (Rule& r : rules)
            r.rect.translate(0, dy);
        ascent -= dy;
        descent += dy;
    }
    // Gives what has no colour of its own yet one; an inner colour stays.
    void colorize(QRgb color)
    {
        // The test for 0 gives the right nesting because inner groups are finished, and so
        // coloured, before the group around them: by the time an outer colour arrives, the inner
        // glyphs already have theirs.
        for (Glyph& g : glyphs)
            if (g.color == 0)
                g.color = color;
        for (Rule& r : rules)
            if (r.color == 0)
                r.color = color;
    }
    // True when there is nothing to draw, which does not mean no room is taken: spaces and
    // phantoms are empty but have a width or a height. `substack` therefore looks at the width too
    // before it drops a line.
    bool empty() const { return glyphs.empty() && rules.empty(); }
};

namespace {

// The mathematical font: HarfBuzz reads its MATH table (constants, italic corrections, accent
// positions, size variants and glyph assemblies), QRawFont draws its glyphs by index.
class MathFont
{
public:
    // The one font of the process, or null when none of the paths gives a usable one. The static
    // is initialised once, also with several threads arriving together, and a null is kept like a
    // font: one installed later is seen only after a restart.
    static MathFont* instance()
    {
        static MathFont* font = []() -> MathFont* {
            static const char* const paths[] = {
                "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
                "/usr/share/fonts/opentype/texgyre/texgyredejavu-math.otf",
                "/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf",
            };
            // The order is the order of preference. A file that opens but has no MATH table is
            // passed over like one that is not there, since the layout cannot do without the
            // constants from that table.
            for (const char* path : paths) {
                QFile file(QString::fromLatin1(path));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                auto* font = new MathFont(file.readAll());
                if (font->valid())
                    return font;
                delete font;
            }
            return nullptr;
        }();
        return font;
    }

    // Asked once, before the font is handed out. The methods below divide by `m_upem` and read the
    // MATH table without checking again, so they rely on this having been true.
    bool valid() const { return m_font && hb_ot_math_has_data(m_face) && m_upem > 0; }

    // The font's scale is set to its units per em, so HarfBuzz answers in font units and this
    // turns them into pixels. With 1000 units per em, a constant of 250 is 4 pixels at size 16.
    qreal constant(hb_ot_math_constant_t c, qreal size) const
    {
        return hb_ot_math_get_constant(m_font, c) * size / m_upem;
    }
    // For the constants that are percentages rather than lengths, which must not be scaled by a
    // size: the script scale-downs and the raise of a root's degree.
    qreal percent(hb_ot_math_constant_t c) const { return hb_ot_math_get_constant(m_font, c); }

    bool glyph(char32_t cp, quint32* id) const
    {
        // Glyph 0 is the font's "missing" box, so it counts as not found. `*id` is written only on
        // success.
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(m_font, cp, &g) || g == 0)
            return false;
        *id = g;
        return true;
    }

    Box glyphBox(quint32 id, qreal size) const
    {
        Box box;
        // Zeroed first, so that a glyph without extents comes out with no height instead of with
        // leftover values.
        hb_glyph_extents_t ext {};
        hb_font_get_glyph_extents(m_font, id, &ext);
        const qreal k = size / m_upem;
        box.width = hb_font_get_glyph_h_advance(m_font, id) * k;
        // HarfBuzz measures upwards: `y_bearing` is the ink's top and `height` is negative, so
        // their sum is the ink's bottom. A top of 700 and a height of -900 put the bottom at -200,
        // a descent of 200 units. Both are held at zero or more, so the extent of a glyph's box
        // includes the baseline even when the ink floats above it.
        box.ascent = std::max<qreal>(ext.y_bearing * k, 0);
        box.descent = std::max<qreal>(-(ext.y_bearing + ext.height) * k, 0);
        box.italic = hb_ot_math_get_glyph_italics_correction(m_font, id) * k;
        box.glyphs.push_back(Glyph { id, QPointF(0, 0), size });
        return box;
    }

    // Ink bottom of a glyph in font units, y up.
    qreal inkBottom(quint32 id, qreal size) const
    {
        // Scaled to pixels like the other metrics, and negative when the ink goes below the
        // baseline. `stretched` uses it to stand one part of a tall glyph exactly on the part
        // beneath.
        hb_glyph_extents_t ext {};
        hb_font_get_glyph_extents(m_font, id, &ext);
        return (ext.y_bearing + ext.height) * size / m_upem;
    }

    // Where along a glyph's width an accent is to be centred. `accent` asks for this point in the
    // letter and in the mark and lays one over the other; `fallback` is what it would use for a
    // box of several glyphs, the middle.
    qreal topAccent(quint32 id, qreal size, qreal fallback) const
    {
        const hb_position_t a = hb_ot_math_get_glyph_top_accent_attachment(m_font, id);
        const qreal advance = hb_font_get_glyph_h_advance(m_font, id);
        // HarfBuzz answers half the advance when the font gives no position.
        if (a == hb_position_t(advance / 2))
            return fallback;
        // A font that really places its point at half the advance takes the fallback as well,
        // which does no harm: for a lone glyph the fallback is half the same advance.
        return a * size / m_upem;
    }

    // Ready-made bigger forms of a glyph, at most 32. `count` goes in as the room in the array and
    // comes back as the number filled in. The users take the first that is big enough, so they
    // depend on the font listing them from small to large.
    std::vector<hb_ot_math_glyph_variant_t> variants(quint32 id, bool vertical) const
    {
        hb_ot_math_glyph_variant_t list[32];
        unsigned count = 32;
        hb_ot_math_get_glyph_variants(
            m_font, id, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0, &count, list);
        return std::vector<hb_ot_math_glyph_variant_t>(list, list + count);
    }

    // The pieces a glyph can be built from when no variant is big enough, at most 16, from the
    // bottom up or from left to right. Empty when the font has no such recipe; `stretched` then
    // settles for the largest variant.
    std::vector<hb_ot_math_glyph_part_t> assembly(quint32 id, bool vertical) const
    {
        hb_ot_math_glyph_part_t parts[16];
        unsigned count = 16;
        hb_ot_math_get_glyph_assembly(
            m_font, id, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0, &count, parts, nullptr);
        return std::vector<hb_ot_math_glyph_part_t>(parts, parts + count);
    }

    // The glyph's cut-in for a script at one of its corners (OpenType MATH kerning), at a
    // height in pixels above the baseline; nothing when the font gives the glyph none.
    std::optional<qreal> kerning(
        quint32 id, hb_ot_math_kern_t corner, qreal height, qreal size) const
    {
        // The first call passes no room for entries and only looks at the total returned. That
        // tells a glyph without cut-ins apart from one whose cut-in happens to be 0, and `scripts`
        // treats the two differently.
        unsigned count = 0;
        if (hb_ot_math_get_glyph_kernings(m_font, id, corner, 0, &count, nullptr) == 0)
            return std::nullopt;
        // The font's cut-in table is looked up by height in font units. The value is clamped while
        // it is still a floating-point number, because converting one that does not fit an integer
        // is undefined; one that is not finite counts as the baseline.
        const qreal scaled = height * m_upem / size;
        const auto units
            = hb_position_t(std::isfinite(scaled) ? std::clamp<qreal>(scaled, -1e6, 1e6) : 0);
        return hb_ot_math_get_glyph_kerning(m_font, id, corner, units) * size / m_upem;
    }

    // The outline of a glyph as polygons in pixels, y down from its origin. Kept, as the
    // letters that take scripts are few.
    QList<QPolygonF> outline(quint32 id, qreal size) const
    {
        // Glyph index in the upper half, size in 64ths of a pixel in the lower: size 16 is stored
        // as 1024. Sizes that round to the same 64th share one outline.
        const quint64 key = (quint64(id) << 32) | quint32(qRound(size * 64));
        // Held while `rawFont` below takes its own lock. The order is outline lock, then raw-font
        // lock; `rawFont` must not come to need the outline lock, or two threads could wait for
        // each other.
        std::lock_guard guard(m_outlineLock);
        if (const auto it = m_outlines.constFind(key); it != m_outlines.constEnd())
            return *it;
        // The whole cache is dropped at the limit instead of single entries. That is fine because
        // callers get a copy of the list, not a reference into the hash.
        if (m_outlines.size() >= 4096)
            m_outlines.clear();
        // Curves come back as chains of straight segments, which is the only form `MathInkBands`
        // can measure.
        return *m_outlines.insert(key, rawFont(size).pathForGlyph(id).toSubpathPolygons());
    }

    // The least length by which neighbouring parts of an assembled glyph have to cover each other.
    // With less, a gap could show at the joint.
    qreal minOverlap(qreal size, bool vertical) const
    {
        return hb_ot_math_get_min_connector_overlap(
                   m_font, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR)
            * size / m_upem;
    }
    qreal units(qreal value, qreal size) const { return value * size / m_upem; }

    // The drawing font at one size, made at the first request and kept, as reading the font data
    // again for each run of glyphs would be costly. The lock spans lookup and insertion, and the
    // result is a copy: growing the hash may move its entries.
    QRawFont rawFont(qreal size) const
    {
        std::lock_guard guard(m_rawLock);
        const int key = qRound(size * 64);
        auto it = m_raw.find(key);
        if (it == m_raw.end())
            it = m_raw.insert(key, QRawFont(m_data, size));
        return *it;
    }

private:
    // Sets HarfBuzz up over the bytes just read. It is private because `instance` is the one that
    // checks `valid` before anybody uses the object.
    explicit MathFont(QByteArray data)
        : m_data(std::move(data))
    {
        // The blob does not copy the bytes, it points at them. `m_data` must therefore stay
        // unchanged for as long as the face and the font exist.
        hb_blob_t* blob = hb_blob_create(
            m_data.constData(), unsigned(m_data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        m_face = hb_face_create(blob, 0);
        // Gives up only this function's reference; the face holds its own and keeps the blob
        // alive.
        hb_blob_destroy(blob);
        m_font = hb_font_create(m_face);
        m_upem = int(hb_face_get_upem(m_face));
        // With the scale equal to the units per em, every metric HarfBuzz returns is in plain font
        // units. All the `* size / m_upem` conversions in this class depend on this line.
        hb_font_set_scale(m_font, m_upem, m_upem);
    }

    QByteArray m_data;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    int m_upem = 0;
    // These are mutable because layout and painting see the font as const while the caches fill
    // behind it. Each hash is touched only under the lock declared just above it.
    mutable std::mutex m_rawLock;
    mutable QHash<int, QRawFont> m_raw;
    mutable std::mutex m_outlineLock;
    mutable QHash<quint64, QList<QPolygonF>> m_outlines;
};

// Where ink lies in thin horizontal bands: the rightmost ink of a base and the leftmost ink of
// its script in each band tell how near the script may come without touching the base.
class MathInkBands
{
public:
    // An empty band has its left edge at plus infinity and its right edge at minus infinity. Any
    // real ink replaces them through min and max, and `clearance` knows an untouched band by its
    // value not being finite.
    MathInkBands(qreal top, qreal bandHeight, int count)
        : m_top(top)
        , m_height(bandHeight)
        , m_left(std::size_t(count), std::numeric_limits<qreal>::infinity())
        , m_right(std::size_t(count), -std::numeric_limits<qreal>::infinity())
    {
    }

    // Takes each polygon as closed: the modulo joins the last point to the first. If the outline
    // already repeats its first point, that last edge is a single point and changes nothing.
    void add(const QList<QPolygonF>& polygons, QPointF offset)
    {
        for (const QPolygonF& polygon : polygons)
            for (qsizetype i = 0; i < polygon.size(); ++i)
                addEdge(polygon[i] + offset, polygon[(i + 1) % polygon.size()] + offset);
    }

    // The least x offset of `script`'s ink that keeps `gap` from this ink in every band,
    // counting bands up to `reach` apart as neighbours; nothing when no band holds both.
    std::optional<qreal> clearance(const MathInkBands& script, qreal gap, int reach) const
    {
        // Starts without a value rather than at 0, so that a negative result, a script that may
        // move in under the base, comes through.
        std::optional<qreal> offset;
        const int count = int(m_right.size());
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(script.m_left[std::size_t(i)]))
                continue;
            // Ink slightly above or below counts too, or a corner could come close diagonally with
            // no band in common. The range is cut off at the first and the last band.
            for (int j = std::max(0, i - reach); j <= std::min(count - 1, i + reach); ++j) {
                if (!std::isfinite(m_right[std::size_t(j)]))
                    continue;
                // If the base's ink ends at 10, the script's starts at 1 and the gap is 0.5, the
                // script has to be moved by at least 9.5. The largest need of all the pairs
                // decides.
                const qreal needed = m_right[std::size_t(j)] + gap - script.m_left[std::size_t(i)];
                offset = std::max(offset.value_or(needed), needed);
            }
        }
        return offset;
    }

private:
    // Records one straight edge in each band it passes through.
    void addEdge(QPointF a, QPointF b)
    {
        const qreal y0 = std::min(a.y(), b.y());
        const qreal y1 = std::max(a.y(), b.y());
        const int count = int(m_left.size());
        // Band numbers are worked out as floating-point numbers and compared before they become
        // integers, so that huge coordinates are not converted. With the top at -10 and bands 0.8
        // high, y = -8 falls in band 2.
        const qreal from = std::floor((y0 - m_top) / m_height);
        const qreal to = std::floor((y1 - m_top) / m_height);
        if (!(to >= 0) || !(from < count)) // also when not a number
            return;
        const int first = int(std::max<qreal>(0, from));
        const int last = int(std::min<qreal>(count - 1, to));
        for (int i = first; i <= last; ++i) {
            // The edge is cut to the band, so a slanted stroke counts in each band only with the x
            // it has there. From (0, 0) to (10, 10) in bands 2 high, band 1 gets x from 2 to 4,
            // not 0 to 10. Using the whole edge would make every slanted letter look like its
            // bounding box.
            const qreal top = std::max(y0, m_top + i * m_height);
            const qreal bottom = std::min(y1, m_top + (i + 1) * m_height);
            if (top > bottom)
                continue;
            const auto xAt = [&](qreal y) {
                // A level edge has no slope to interpolate and would divide by zero; the two lines
                // below take its end points instead.
                return y1 == y0 ? a.x() : a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y());
            };
            const qreal xa = y1 == y0 ? std::min(a.x(), b.x()) : xAt(top);
            const qreal xb = y1 == y0 ? std::max(a.x(), b.x()) : xAt(bottom);
            m_left[std::size_t(i)] = std::min({ m_left[std::size_t(i)], xa, xb });
            m_right[std::size_t(i)] = std::max({ m_right[std::size_t(i)], xa, xb });
        }
    }

    // Band `i` reaches from `m_top + i * m_height` down by one `m_height`. Two sets of bands can
    // be compared only if top, height and count are the same in both.
    qreal m_top;
    qreal m_height;
    std::vector<qreal> m_left;
    std::vector<qreal> m_right;
};

// The values are used as row and column numbers of the `spacing` table below, in this order. A new
// or moved class needs the table changed with it.
enum class Cls { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };
// The alphabet that plain letters are mapped to by `styledLetter`. `Normal` gives italic letters
// and upright digits, as formulas are usually set.
enum class Variant {
    Normal,
    Roman,
    Bold,
    Italic,
    BoldItalic,
    DoubleStruck,
    Script,
    Fraktur,
    Sans,
    Mono
};

// What a command such as \le stands for: the character drawn and the class that decides the space
// around it.
struct Sym
{
    char32_t cp;
    Cls cls;
};

// Commands that are simply one character, by name without the backslash. Besides `command`,
// `delimiter` looks up brackets here and `mathChemistrySource` checks symbol names against it, so
// an entry added here is available in all three.
const QHash<QString, Sym>& symbols()
{
    static const QHash<QString, Sym> table = [] {
        QHash<QString, Sym> t;
        const auto add = [&t](const char* name, char32_t cp, Cls cls) {
            t.insert(QString::fromLatin1(name), Sym { cp, cls });
        };
        // Greek: lower case slanted, upper case upright, as in print.
        const char* lower[] = { "alpha", "beta", "gamma", "delta", "varepsilon", "zeta", "eta",
            "theta", "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho",
            "varsigma", "sigma", "tau", "upsilon", "varphi", "chi", "psi", "omega" };
        // The names have to stay in the order of the Unicode block, as only the index is added:
        // alpha is 0x1D6FC, varepsilon, the fifth, is 0x1D700, and omega, the last of the 25, is
        // 0x1D714.
        for (int i = 0; i < 25; ++i)
            add(lower[i], 0x1D6FC + i, Cls::Ord);
        // The alternative letter shapes come after a character that is no letter (0x1D715, a
        // partial sign), so they cannot simply go on from the loop above.
        add("epsilon", 0x1D716, Cls::Ord);
        add("vartheta", 0x1D717, Cls::Ord);
        add("varkappa", 0x1D718, Cls::Ord);
        add("phi", 0x1D719, Cls::Ord);
        add("varrho", 0x1D71A, Cls::Ord);
        add("varpi", 0x1D71B, Cls::Ord);
        add("Gamma", 0x393, Cls::Ord);
        add("Delta", 0x394, Cls::Ord);
        add("Theta", 0x398, Cls::Ord);
        add("Lambda", 0x39B, Cls::Ord);
        add("Xi", 0x39E, Cls::Ord);
        add("Pi", 0x3A0, Cls::Ord);
        add("Sigma", 0x3A3, Cls::Ord);
        add("Upsilon", 0x3A5, Cls::Ord);
        add("Phi", 0x3A6, Cls::Ord);
        add("Psi", 0x3A8, Cls::Ord);
        add("Omega", 0x3A9, Cls::Ord);
        // Binary operators.
        for (const auto& [n, c] : std::initializer_list<std::pair<const char*, char32_t>> {
                 { "pm", 0xB1 }, { "mp", 0x2213 }, { "times", 0xD7 }, { "div", 0xF7 },
                 { "cdot", 0x22C5 }, { "circ", 0x2218 }, { "cup", 0x222A }, { "cap", 0x2229 },
                 { "wedge", 0x2227 }, { "land", 0x2227 }, { "vee", 0x2228 }, { "lor", 0x2228 },
                 { "oplus", 0x2295 }, { "ominus", 0x2296 }, { "otimes", 0x2297 },
                 { "odot", 0x2299 }, { "setminus", 0x2216 }, { "ast", 0x2217 }, { "star", 0x22C6 },
                 { "bullet", 0x2219 }, { "sqcup", 0x2294 }, { "sqcap", 0x2293 },
                 { "uplus", 0x228E }, { "wr", 0x2240 }, { "diamond", 0x22C4 } })
            add(n, c, Cls::Bin);
        // Relations and arrows.
        for (const auto& [n, c] :
            std::initializer_list<std::pair<const char*, char32_t>> { { "le", 0x2264 },
                { "leq", 0x2264 }, { "ge", 0x2265 }, { "geq", 0x2265 }, { "ne", 0x2260 },
                { "neq", 0x2260 }, { "approx", 0x2248 }, { "sim", 0x223C }, { "simeq", 0x2243 },
                { "equiv", 0x2261 }, { "cong", 0x2245 }, { "propto", 0x221D }, { "in", 0x2208 },
                { "notin", 0x2209 }, { "ni", 0x220B }, { "subset", 0x2282 }, { "subseteq", 0x2286 },
                { "supset", 0x2283 }, { "supseteq", 0x2287 }, { "perp", 0x22A5 },
                { "parallel", 0x2225 }, { "mid", 0x2223 }, { "ll", 0x226A }, { "gg", 0x226B },
                { "to", 0x2192 }, { "rightarrow", 0x2192 }, { "leftarrow", 0x2190 },
                { "gets", 0x2190 }, { "Rightarrow", 0x21D2 }, { "Leftarrow", 0x21D0 },
                { "Leftrightarrow", 0x21D4 }, { "leftrightarrow", 0x2194 }, { "iff", 0x27FA },
                { "implies", 0x27F9 }, { "impliedby", 0x27F8 }, { "mapsto", 0x21A6 },
                { "longrightarrow", 0x27F6 }, { "longleftarrow", 0x27F5 },
                { "Longrightarrow", 0x27F9 }, { "longmapsto", 0x27FC }, { "uparrow", 0x2191 },
                { "downarrow", 0x2193 }, { "models", 0x22A8 }, { "vdash", 0x22A2 },
                { "dashv", 0x22A3 }, { "prec", 0x227A }, { "succ", 0x227B }, { "preceq", 0x2AAF },
                { "succeq", 0x2AB0 }, { "asymp", 0x224D }, { "doteq", 0x2250 },
                { "coloneqq", 0x2254 }, { "hookrightarrow", 0x21AA }, { "nearrow", 0x2197 },
                { "searrow", 0x2198 }, { "rightleftharpoons", 0x21CC }, { "lesssim", 0x2272 },
                { "gtrsim", 0x2273 }, { "nless", 0x226E }, { "ngtr", 0x226F }, { "lt", '<' },
                { "gt", '>' }, { "nmid", 0x2224 }, { "leqslant", 0x2A7D }, { "geqslant", 0x2A7E },
                { "Longleftrightarrow", 0x27FA }, { "longleftrightarrow", 0x27F7 },
                { "Longleftarrow", 0x27F8 }, { "nleq", 0x2270 }, { "ngeq", 0x2271 },
                { "nsubseteq", 0x2288 }, { "nsupseteq", 0x2289 }, { "nparallel", 0x2226 },
                { "leftrightharpoons", 0x21CB } })
            add(n, c, Cls::Rel);
        // Ordinary symbols.
        for (const auto& [n, c] : std::initializer_list<std::pair<const char*, char32_t>> {
                 { "infty", 0x221E }, { "partial", 0x2202 }, { "nabla", 0x2207 },
                 { "forall", 0x2200 }, { "exists", 0x2203 }, { "nexists", 0x2204 },
                 { "emptyset", 0x2205 }, { "varnothing", 0x2205 }, { "ldots", 0x2026 },
                 { "dots", 0x2026 }, { "cdots", 0x22EF }, { "vdots", 0x22EE }, { "ddots", 0x22F1 },
                 { "prime", 0x2032 }, { "hbar", 0x210F }, { "ell", 0x2113 }, { "neg", 0xAC },
                 { "lnot", 0xAC }, { "angle", 0x2220 }, { "triangle", 0x25B3 }, { "aleph", 0x2135 },
                 { "Re", 0x211C }, { "Im", 0x2111 }, { "wp", 0x2118 }, { "top", 0x22A4 },
                 { "bot", 0x22A5 }, { "degree", 0xB0 }, { "%", '%' }, { "$", '$' }, { "_", '_' },
                 { "&", '&' }, { "#", '#' }, { "|", 0x2016 }, { "Vert", 0x2016 }, { "vert", '|' },
                 { "backslash", '\\' }, { "imath", 0x1D6A4 }, { "jmath", 0x1D6A5 },
                 { "square", 0x25A1 }, { "checkmark", 0x2713 }, { "dagger", 0x2020 },
                 { "ddagger", 0x2021 }, { "S", 0xA7 }, { "P", 0xB6 }, { "clubsuit", 0x2663 },
                 { "spadesuit", 0x2660 }, { "heartsuit", 0x2661 }, { "diamondsuit", 0x2662 },
                 { "flat", 0x266D }, { "sharp", 0x266F }, { "natural", 0x266E }, { "surd", 0x221A },
                 { "therefore", 0x2234 }, { "because", 0x2235 } })
            add(n, c, Cls::Ord);
        // Brackets have classes of their own so that `hlist` can tell what a sign next to them
        // does: in `\{ -1` the minus follows an opening bracket, joins nothing and gets no space.
        // \lvert and \rvert draw the same bar as \vert but say which side they stand on.
        for (const auto& [n, c] : std::initializer_list<std::pair<const char*, char32_t>> {
                 { "langle", 0x27E8 }, { "lfloor", 0x230A }, { "lceil", 0x2308 }, { "lvert", '|' },
                 { "lVert", 0x2016 }, { "{", '{' }, { "lbrace", '{' } })
            add(n, c, Cls::Open);
        for (const auto& [n, c] : std::initializer_list<std::pair<const char*, char32_t>> {
                 { "rangle", 0x27E9 }, { "rfloor", 0x230B }, { "rceil", 0x2309 }, { "rvert", '|' },
                 { "rVert", 0x2016 }, { "}", '}' }, { "rbrace", '}' } })
            add(n, c, Cls::Close);
        // As punctuation it gets space only after it, as in f\colon A \to B. A typed ":" is a
        // relation by `classOf` and gets space on both sides.
        add("colon", ':', Cls::Punct);
        return t;
    }();
    return table;
}

// \mathrel and its kin: an argument set as one atom of a class.
const QHash<QString, Cls>& atomClasses()
{
    // \mathop is not in this table because `command` handles it itself: it may have a star and
    // takes limits.
    static const QHash<QString, Cls> table {
        { QStringLiteral("mathord"), Cls::Ord },
        { QStringLiteral("mathbin"), Cls::Bin },
        { QStringLiteral("mathrel"), Cls::Rel },
        { QStringLiteral("mathopen"), Cls::Open },
        { QStringLiteral("mathclose"), Cls::Close },
        { QStringLiteral("mathpunct"), Cls::Punct },
        { QStringLiteral("mathinner"), Cls::Inner },
    };
    return table;
}

// \ce{...}: a chemical formula or equation written out as this typesetter's own source.
// Element symbols are upright, a count after one is a subscript, a count before one a
// coefficient, a sign right after a formula its charge (a superscript), and ->, <-, <-> and
// <=> are arrows that may carry labels in brackets. Nothing for what it does not read.
std::optional<QString> mathChemistrySource(const QString& text, int depth)
{
    // The function calls itself only for labels in brackets on arrows, and this stops labels
    // inside labels: with a first call at 0, four levels are read.
    if (depth > 3)
        return std::nullopt;
    const qsizetype n = text.size();
    // Past the end this gives a null character, which equals none of those tested for, so the
    // looks ahead below need no bounds checks.
    const auto at = [&](qsizetype k) { return k < n ? text[k] : QChar(); };
    const auto boundary = [&](qsizetype k) { return k >= n || text[k].isSpace(); };
    const auto asciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto asciiLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    // Upright text of a script: letters, digits and signs only.
    const auto scriptText = [&](const QString& written) -> std::optional<QString> {
        // Nothing else is let through, since the text is pasted between braces into generated
        // source: a brace or a backslash in it would change the structure of what is typeset.
        for (const QChar c : written)
            if (!asciiLetter(c) && !asciiDigit(c) && c != QLatin1Char('+') && c != QLatin1Char('-')
                && c != QLatin1Char('.'))
                return std::nullopt;
        // The outer braces make the whole of it one argument for the ^ or _ written in front.
        return QStringLiteral("{\\mathrm{") + written + QStringLiteral("}}");
    };
    // A script after ^ or _ at `i`: braced, or the digits and sign that follow.
    const auto script = [&](qsizetype& i) -> QString {
        // Moves `i` past what it takes. An empty answer stands for failure, whether a closing
        // brace is missing or nothing usable follows; the caller refuses both. For SO4^2- it
        // returns "2-", and the whole becomes \mathrm{SO}_{4}^{\mathrm{2-}} with the outer braces
        // of `scriptText` around the script.
        QString written;
        if (at(i) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i);
            if (close < 0)
                return {};
            written = text.mid(i + 1, close - i - 1);
            i = close + 1;
            return written;
        }
        while (i < n && (asciiDigit(text[i]) || asciiLetter(text[i])))
            written += text[i++];
        if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-'))
            written += text[i++];
        return written;
    };
    // The first match wins, so "<->" has to stand before "<-", which it begins with.
    static const std::pair<const char*, const char*> arrows[] = {
        { "<=>", "xrightleftharpoons" },
        { "<->", "xleftrightarrow" },
        { "->", "xrightarrow" },
        { "<-", "xleftarrow" },
    };
    QString out;
    // This one flag tells a count from a coefficient and a charge from an operator. In 2H2O the
    // first 2 finds it false and is written as it is; after H it is true, so the second becomes a
    // subscript: 2\mathrm{H}_{2}\mathrm{O}.
    bool afterFormula = false; // the last thing written ends a formula: counts and signs follow
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = text[i];
        // White space ends a formula: a number after it is a coefficient again, and a sign after
        // it is an operator.
        if (ch.isSpace()) {
            out += QLatin1Char(' ');
            afterFormula = false;
            ++i;
            continue;
        }
        // Arrows are looked for before signs, or the "-" of "->" would be taken for a bond.
        const char* arrow = nullptr;
        for (const auto& [written, command] : arrows) {
            if (QStringView(text).mid(i).startsWith(QLatin1String(written))) {
                i += qsizetype(qstrlen(written));
                arrow = command;
                break;
            }
        }
        if (arrow) {
            // At most two labels, first the one above and then the one below. Each is read by this
            // same function, so a label may hold a formula of its own.
            QString labels[2];
            for (QString& label : labels) {
                if (at(i) != QLatin1Char('['))
                    break;
                const qsizetype close = text.indexOf(QLatin1Char(']'), i);
                if (close < 0)
                    return std::nullopt;
                const std::optional<QString> inner
                    = mathChemistrySource(text.mid(i + 1, close - i - 1), depth + 1);
                if (!inner)
                    return std::nullopt;
                label = *inner;
                i = close + 1;
            }
            // The order turns round here: \xrightarrow wants the lower label first, in brackets,
            // and then the upper one in braces. The braces are written even when empty, because
            // `extensibleArrow` requires that argument.
            out += QStringLiteral(" \\") + QLatin1String(arrow);
            if (!labels[1].isEmpty())
                out += QLatin1Char('[') + labels[1] + QLatin1Char(']');
            out += QLatin1Char('{') + labels[0] + QStringLiteral("} ");
            afterFormula = false;
            continue;
        }
        // A sign is a charge only right after a formula and before white space or the end. In "Na+
        // + Cl-" the first plus and the minus are charges and the second plus is an operator; in
        // "A+B" the plus is an operator. This test has to come before the two for operators and
        // bonds, which would take the sign otherwise.
        if ((ch == QLatin1Char('+') || ch == QLatin1Char('-')) && afterFormula && boundary(i + 1)) {
            out += QStringLiteral("^{") + ch + QLatin1Char('}');
            afterFormula = false;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('+') || ch == QLatin1Char('=')) {
            out += QLatin1Char(' ') + ch + QLatin1Char(' ');
            afterFormula = false;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('-')) { // a bond
            // The braces make the dash an ordinary atom, so it is set close to both its neighbours
            // instead of with the space of a minus.
            out += QStringLiteral("{-}");
            afterFormula = false;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('^') || ch == QLatin1Char('_')) {
            // A "^" standing alone between spaces marks a gas and becomes an upward arrow;
            // anywhere else it begins a superscript. `i` is still at the sign here, which the look
            // at the character before it needs.
            const bool gasArrow
                = ch == QLatin1Char('^') && (i == 0 || text[i - 1].isSpace()) && boundary(i + 1);
            ++i;
            if (gasArrow) {
                out += QStringLiteral(" \\uparrow ");
                continue;
            }
            // An empty or unreadable script ends the attempt: the whole \ce then fails, rather
            // than something being shown that was not written.
            const QString content = script(i);
            const std::optional<QString> written
                = content.isEmpty() ? std::nullopt : scriptText(content);
            if (!written)
                return std::nullopt;
            out += ch + *written;
            continue;
        }
        // All digits in a row are taken together, so C12 gets a subscript 12. The flag is left
        // alone, so that a charge can follow the count.
        if (asciiDigit(ch)) {
            QString digits;
            while (i < n && asciiDigit(text[i]))
                digits += text[i++];
            out += afterFormula ? QStringLiteral("_{") + digits + QLatin1Char('}') : digits;
            continue;
        }
        if (asciiLetter(ch)) {
            // Noted before the loop below moves `i` on: it tells a lone "v", the arrow for a
            // precipitate, from a "v" inside a word.
            const bool alone = i == 0 || text[i - 1].isSpace();
            QString letters;
            while (i < n && asciiLetter(text[i]))
                letters += text[i++];
            if (letters == QLatin1String("v") && alone && boundary(i)) {
                out += QStringLiteral(" \\downarrow ");
                continue;
            }
            out += QStringLiteral("\\mathrm{") + letters + QLatin1Char('}');
            afterFormula = true;
            continue;
        }
        if (ch == QLatin1Char('(') || ch == QLatin1Char('[') || ch == QLatin1Char(')')
            || ch == QLatin1Char(']')) {
            out += ch;
            // A closing bracket ends a formula as a letter does, so (OH)2 becomes
            // (\mathrm{OH})_{2}. An opening one starts afresh, and a number inside it is a
            // coefficient.
            afterFormula = ch == QLatin1Char(')') || ch == QLatin1Char(']');
            ++i;
            continue;
        }
        // Clearing the flag makes the number after the dot a coefficient: CuSO4.5H2O reads as
        // CuSO4, a dot, 5, and then water with its subscript.
        if (ch == QLatin1Char('.') || ch == QLatin1Char('*')) { // an addition compound
            out += QStringLiteral(" \\cdot ");
            afterFormula = false;
            ++i;
            continue;
        }
        if (ch == QLatin1Char(',') || ch == QLatin1Char(';') || ch == QLatin1Char(':')) {
            out += ch;
            afterFormula = false;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('\\')) { // a symbol such as \alpha or \Delta
            ++i;
            QString name;
            while (i < n && asciiLetter(text[i]))
                name += text[i++];
            // Only names from the symbol table are let in; commands that take arguments are
            // refused, because their arguments are not read here.
            if (!symbols().contains(name))
                return std::nullopt;
            out += QLatin1Char('\\') + name + QLatin1Char(' ');
            afterFormula = true;
            continue;
        }
        // Any character not handled above makes the whole text unreadable, and \ce fails with it.
        return std::nullopt;
    }
    return out;
}

// An operator that grows in display style. `limits` says whether its scripts then go above and
// below it, as for a sum, or stay at its side, as for an integral.
struct LargeOp
{
    char32_t cp;
    bool limits;
};

const QHash<QString, LargeOp>& largeOperators()
{
    static const QHash<QString, LargeOp> table {
        { QStringLiteral("sum"), { 0x2211, true } },
        { QStringLiteral("prod"), { 0x220F, true } },
        { QStringLiteral("coprod"), { 0x2210, true } },
        { QStringLiteral("int"), { 0x222B, false } },
        { QStringLiteral("iint"), { 0x222C, false } },
        { QStringLiteral("iiint"), { 0x222D, false } },
        { QStringLiteral("oint"), { 0x222E, false } },
        { QStringLiteral("bigcup"), { 0x22C3, true } },
        { QStringLiteral("bigcap"), { 0x22C2, true } },
        { QStringLiteral("bigoplus"), { 0x2A01, true } },
        { QStringLiteral("bigotimes"), { 0x2A02, true } },
        { QStringLiteral("bigodot"), { 0x2A00, true } },
        { QStringLiteral("bigvee"), { 0x22C1, true } },
        { QStringLiteral("bigwedge"), { 0x22C0, true } },
        { QStringLiteral("bigsqcup"), { 0x2A06, true } },
    };
    return table;
}

// Named operators set upright; true: limits go above and below in display style.
const QHash<QString, bool>& functionNames()
{
    // The value sets both flags of the atom in `command`: \lim takes its subscript underneath in
    // display style, \sin keeps its scripts beside it.
    static const QHash<QString, bool> table = [] {
        QHash<QString, bool> t;
        for (const char* n : { "sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos",
                 "arctan", "sinh", "cosh", "tanh", "coth", "log", "ln", "lg", "exp", "dim", "ker",
                 "deg", "arg", "hom" })
            t.insert(QString::fromLatin1(n), false);
        for (const char* n : { "lim", "max", "min", "sup", "inf", "limsup", "liminf", "det", "gcd",
                 "Pr", "argmax", "argmin" })
            t.insert(QString::fromLatin1(n), true);
        return t;
    }();
    return table;
}

// `wide` marks an accent that is stretched over its whole argument instead of being drawn at one
// size.
struct Accent
{
    char32_t cp;
    bool wide;
};

const QHash<QString, Accent>& accents()
{
    // The characters are combining marks. \vec and \overrightarrow use the same one and differ
    // only in `wide`.
    static const QHash<QString, Accent> table {
        { QStringLiteral("hat"), { 0x302, false } },
        { QStringLiteral("widehat"), { 0x302, true } },
        { QStringLiteral("tilde"), { 0x303, false } },
        { QStringLiteral("widetilde"), { 0x303, true } },
        { QStringLiteral("bar"), { 0x304, false } },
        { QStringLiteral("vec"), { 0x20D7, false } },
        { QStringLiteral("dot"), { 0x307, false } },
        { QStringLiteral("ddot"), { 0x308, false } },
        { QStringLiteral("check"), { 0x30C, false } },
        { QStringLiteral("breve"), { 0x306, false } },
        { QStringLiteral("acute"), { 0x301, false } },
        { QStringLiteral("grave"), { 0x300, false } },
        { QStringLiteral("mathring"), { 0x30A, false } },
        { QStringLiteral("overrightarrow"), { 0x20D7, true } },
    };
    return table;
}

// Maps an ASCII letter or digit to its place in one of Unicode's mathematical alphabets; anything
// else comes back unchanged. Text and formula letters both pass through here, so these code points
// must exist in the font or the formula fails in `charBox`.
char32_t styledLetter(char32_t c, Variant variant)
{
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (!upper && !lower && !digit)
        return c;
    const int i = upper ? int(c - 'A') : lower ? int(c - 'a') : int(c - '0');
    switch (variant) {
    case Variant::Normal:
    case Variant::Italic:
        // There are no italic digits in Unicode, so digits stay upright.
        if (digit)
            return c;
        // The place an italic h would have, 0x1D455, is left unassigned: the letter was already
        // there as the Planck constant. `charAtom` names the same code point when it decides what
        // is slanted.
        if (c == 'h')
            return 0x210E;
        // The letter's index is added to the start of its alphabet: x is number 23, and 0x1D44E +
        // 23 is 0x1D465.
        return (upper ? 0x1D434 : 0x1D44E) + i;
    case Variant::Roman:
        return c;
    case Variant::Bold:
        return digit ? 0x1D7CE + i : (upper ? 0x1D400 : 0x1D41A) + i;
    case Variant::BoldItalic:
        // Digits are the plain bold ones here, as bold italic digits do not exist.
        return digit ? 0x1D7CE + i : (upper ? 0x1D468 : 0x1D482) + i;
    case Variant::DoubleStruck: {
        if (digit)
            return 0x1D7D8 + i;
        // Letters that had a code point before this alphabet was added have no second one in it.
        // The table gives the older places, and every other letter is counted from the start of
        // the block.
        static const QHash<char32_t, char32_t> holes { { 'C', 0x2102 }, { 'H', 0x210D },
            { 'N', 0x2115 }, { 'P', 0x2119 }, { 'Q', 0x211A }, { 'R', 0x211D }, { 'Z', 0x2124 } };
        return holes.value(c, (upper ? 0x1D538 : 0x1D552) + i);
    }
    case Variant::Script: {
        if (digit)
            return c;
        static const QHash<char32_t, char32_t> holes { { 'B', 0x212C }, { 'E', 0x2130 },
            { 'F', 0x2131 }, { 'H', 0x210B }, { 'I', 0x2110 }, { 'L', 0x2112 }, { 'M', 0x2133 },
            { 'R', 0x211B }, { 'e', 0x212F }, { 'g', 0x210A }, { 'o', 0x2134 } };
        return holes.value(c, (upper ? 0x1D49C : 0x1D4B6) + i);
    }
    case Variant::Fraktur: {
        if (digit)
            return c;
        static const QHash<char32_t, char32_t> holes { { 'C', 0x212D }, { 'H', 0x210C },
            { 'I', 0x2111 }, { 'R', 0x211C }, { 'Z', 0x2128 } };
        return holes.value(c, (upper ? 0x1D504 : 0x1D51E) + i);
    }
    case Variant::Sans:
        return digit ? 0x1D7E2 + i : (upper ? 0x1D5A0 : 0x1D5BA) + i;
    case Variant::Mono:
        return digit ? 0x1D7F6 + i : (upper ? 0x1D670 : 0x1D68A) + i;
    }
    return c;
}

// The class of a character typed as it is; commands bring theirs from the symbol table. "!" and
// "?" count as closing so that they stand close to what they follow: after a fraction an ordinary
// symbol would get 3 mu of space, a closing one gets none.
Cls classOf(char32_t c)
{
    switch (c) {
    case '+':
    case '-':
    case '*':
    case 0x2212:
    case 0xB1:
    case 0xD7:
    case 0xF7:
    case 0x22C5:
    case 0x2218:
    case 0x222A:
    case 0x2229:
        return Cls::Bin;
    case '=':
    case '<':
    case '>':
    case ':':
    case 0x2264:
    case 0x2265:
    case 0x2260:
    case 0x2248:
    case 0x2261:
    case 0x2192:
    case 0x2190:
    case 0x21D2:
    case 0x21D4:
    case 0x2208:
    case 0x2282:
    case 0x2286:
        return Cls::Rel;
    case ',':
    case ';':
        return Cls::Punct;
    case '(':
    case '[':
        return Cls::Open;
    case ')':
    case ']':
    case '!':
    case '?':
        return Cls::Close;
    default:
        return Cls::Ord;
    }
}

// Spacing between neighbouring atoms in mu (eighteenths of an em); negative values apply only
// in display and text style.
constexpr int spacing[8][8] = {
    /*Ord*/ { 0, 3, -4, -5, 0, 0, 0, -3 },
    /*Op*/ { 3, 3, 0, -5, 0, 0, 0, -3 },
    /*Bin*/ { -4, -4, 0, 0, -4, 0, 0, -4 },
    /*Rel*/ { -5, -5, 0, 0, -5, 0, 0, -5 },
    /*Open*/ { 0, 0, 0, 0, 0, 0, 0, 0 },
    /*Close*/ { 0, 3, -4, -5, 0, 0, 0, -3 },
    /*Punct*/ { -3, -3, 0, -3, -3, -3, -3, -3 },
    /*Inner*/ { -3, 3, -4, -5, -3, 0, -3, -3 },
};

// One unit of the source. `name` is filled only for commands, and `ch` is 0 for them; the other
// kinds carry their character in `ch`, which `rawGroup` relies on to give back text as written.
struct Token
{
    enum class Kind { Command, Char, Open, Close, Super, Sub, Space, Amp };
    Kind kind;
    QString name; // command name without the backslash
    char32_t ch = 0;
};

// Splits the source without judging it: unbalanced braces and unknown commands are left for the
// parser to refuse.
QVector<Token> tokenize(const QString& source)
{
    QVector<Token> out;
    // Whole code points are needed, because letters beyond 0xFFFF are two units in a QString and
    // would be torn apart.
    const QVector<uint> cps = source.toUcs4();
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == '\\') {
            if (i + 1 >= cps.size()) {
                // A backslash with nothing after it has no name to read, so it stays a plain
                // character.
                out.push_back({ Token::Kind::Char, {}, '\\' });
                break;
            }
            const char32_t n = cps[i + 1];
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                // A name goes on only through ASCII letters: \alpha2 is the command `alpha`
                // followed by the character 2.
                qsizetype j = i + 1;
                QString name;
                while (j < cps.size()
                    && ((cps[j] >= 'a' && cps[j] <= 'z') || (cps[j] >= 'A' && cps[j] <= 'Z')))
                    name += QChar(char16_t(cps[j++]));
                out.push_back({ Token::Kind::Command, name, 0 });
                // One back, as the loop adds one itself.
                i = j - 1;
            } else {
                out.push_back({ Token::Kind::Command, QString::fromUcs4(&n, 1), 0 });
                ++i;
            }
            continue;
        }
        switch (c) {
        case '{':
            out.push_back({ Token::Kind::Open, {}, c });
            break;
        case '}':
            out.push_back({ Token::Kind::Close, {}, c });
            break;
        case '^':
            out.push_back({ Token::Kind::Super, {}, c });
            break;
        case '_':
            out.push_back({ Token::Kind::Sub, {}, c });
            break;
        case '&':
            out.push_back({ Token::Kind::Amp, {}, c });
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            // Each white-space character is a token of its own. Formulas skip them, but inside
            // \text they are what separates the words.
            out.push_back({ Token::Kind::Space, {}, ' ' });
            break;
        case '~':
            out.push_back({ Token::Kind::Command, QStringLiteral(" "), 0 });
            break;
        default:
            out.push_back({ Token::Kind::Char, {}, c });
            break;
        }
    }
    return out;
}

// 0 display, 1 text, 2 script, 3 script-script.
struct Style
{
    // Smaller numbers are bigger styles. Levels 0 and 1 have the same letter size and differ in
    // operator size, limits and the room in fractions.
    int level = 1;
    // Set under bars, in denominators and in subscripts, where superscripts are raised less to
    // save height. Scripts and numerators inherit it; once set, no inner style clears it, except
    // where a fixed style is given.
    bool cramped = false;
    // Levels stop at 3, so scripts of scripts of scripts get no smaller.
    Style script() const { return Style { level < 2 ? 2 : 3, cramped }; }
    Style sub() const { return Style { level < 2 ? 2 : 3, true }; }
    // A display fraction keeps its parts at full size, since levels 0 and 1 share one. Nested
    // fractions go through 0, 1, 2, 3 and stay at 3.
    Style numerator() const { return Style { level == 0 ? 1 : level == 1 ? 2 : 3, cramped }; }
    Style denominator() const { return Style { level == 0 ? 1 : level == 1 ? 2 : 3, true }; }
    bool display() const { return level == 0; }
};

// One item of a list before it is joined to its neighbours: a box together with what its
// surroundings need to know about it. The class decides the space around it, the flags decide how
// scripts are attached.
struct Atom
{
    Cls cls = Cls::Ord;
    Box box;
    // Scripts of a single character sit where the font says; those of a bigger box also follow its
    // top and bottom.
    bool isChar = false;
    // Only with this set do \limits and \nolimits have an effect, and only then can scripts go
    // above and below.
    bool largeOp = false;
    bool limits = false;
    // Scripts have been attached, so another script begins an empty atom. Together with an empty
    // box it also marks a space.
    bool scripted = false;
    bool alwaysLimits = false; // scripts go above and below in every style (a brace)
    bool slanted = false; // one italic or script letter, whose overhang counts into its advance
};

// Parses and lays out in the same pass. An object serves one formula: `pos` runs forward through
// the tokens, and neither it nor `failed` is set back. The font is held by reference and must
// outlive the object.
class Typesetter
{
public:
    Typesetter(const MathFont& font, const QString& source, qreal base)
        : f(font)
        , toks(tokenize(source))
        , base(base)
    {
    }

    // Once set it stays set, and whatever boxes are returned afterwards are worthless. Methods may
    // go on for a step or two with empty boxes, so it has to be asked before a result is used.
    bool failed = false;

    Box run(Style st)
    {
        Variant v = Variant::Normal;
        // `st` is handed over by reference: a \textstyle at the outer level changes it, and the
        // list is then laid out in the style it ended with.
        std::vector<Atom> atoms = parseList(st, v, Stop::End);
        if (pos < toks.size())
            failed = true; // an unmatched closing brace or environment end
        Box box = hlist(atoms, st);
        if (tag) {
            // The formula's number follows it after two ems.
            const qreal x = box.width + 2 * base;
            box.place(*tag, QPointF(x, 0));
            box.width = x + tag->width;
            box.ascent = std::max(box.ascent, tag->ascent);
            box.descent = std::max(box.descent, tag->descent);
        }
        return box;
    }

private:
    // What ends a list, depending on who asked for it; `stopsAt` has the meaning of each.
    enum class Stop { End, Group, Right, Cell, Rows };

    const MathFont& f;
    QVector<Token> toks;
    // The next token not yet used. A list leaves `pos` at the token that ended it, and whoever
    // asked for the list steps over it.
    qsizetype pos = 0;
    qreal base;
    // How many `Nesting` guards exist at the moment. A nested typesetter takes over the number.
    int depth = 0;
    std::optional<Box> tag; // the formula's (or the current row's) \tag

    // Lists and atoms call each other once per nested group, argument or script. Each level
    // takes stack and copies every glyph below it, so nesting is bounded: a deeper formula fails
    // and is shown as its source.
    class Nesting
    {
    public:
        // Counts one level for as long as the guard lives. The destructor takes it back on every
        // way out, also the early returns after a failure.
        explicit Nesting(Typesetter& typesetter)
            : m_depth(++typesetter.depth)
            , m_typesetter(typesetter)
        {
        }
        ~Nesting() { --m_typesetter.depth; }
        // A copy would be counted down twice.
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        bool tooDeep() const { return m_depth > MathFormula::maxNesting; }

    private:
        int m_depth;
        Typesetter& m_typesetter;
    };

    // The letter size of a style. Both script sizes are percentages of the base size, not of the
    // size around them: with a base of 20, 70 percent gives 14 for scripts and 50 percent gives 10
    // for scripts of scripts. The numbers 70 and 50 also stand in when the font names none.
    qreal size(Style st) const
    {
        if (st.level <= 1)
            return base;
        const auto c = st.level == 2 ? HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN
                                     : HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN;
        qreal p = f.percent(c);
        if (p <= 0)
            p = st.level == 2 ? 70 : 50;
        return base * p / 100;
    }
    // A font length at the size of the given style, so distances inside a script shrink along with
    // its letters.
    qreal c(hb_ot_math_constant_t k, Style st) const { return f.constant(k, size(st)); }
    // The height of the middle line of a formula above the baseline. Fraction bars, big operators,
    // brackets and grids are all centred on it, which is why they line up.
    qreal axis(Style st) const { return c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st); }

    bool atEnd() const { return pos >= toks.size(); }
    // Must not be called at the end of the tokens; callers ask `atEnd` first.
    const Token& peek() const { return toks[pos]; }
    void skipSpaces()
    {
        while (!atEnd() && peek().kind == Token::Kind::Space)
            ++pos;
    }
    bool isCommand(const char* name) const
    {
        return !atEnd() && peek().kind == Token::Kind::Command
            && peek().name == QLatin1String(name);
    }

    // A character the font lacks makes the formula fail as a whole, so that it is shown as source
    // instead of with a hole in it.
    Box charBox(char32_t cp, Style st)
    {
        quint32 id = 0;
        if (!f.glyph(cp, &id)) {
            failed = true;
            return {};
        }
        return f.glyphBox(id, size(st));
    }

    // The class is given by the caller because it goes by the typed character, while the glyph may
    // be another: a hyphen is drawn as a minus, an asterisk as the operator, an apostrophe as a
    // prime.
    Atom charAtom(char32_t cp, Cls cls, Style st)
    {
        if (cp == '-')
            cp = 0x2212;
        if (cp == '*')
            cp = 0x2217;
        if (cp == '\'')
            cp = 0x2032;
        Atom a;
        a.cls = cls;
        a.box = charBox(cp, st);
        a.isChar = true;
        // Italic, bold italic and script Latin letters, italic Greek letters, and h.
        a.slanted
            = (cp >= 0x1D434 && cp <= 0x1D4CF) || (cp >= 0x1D6E2 && cp <= 0x1D755) || cp == 0x210E;
        return a;
    }

    // What the list parser stopped at is left for the caller to consume.
    bool stopsAt(Stop stop) const
    {
        // The end of the tokens ends every kind of list. Callers that expect a closing token must
        // therefore ask `atEnd` afterwards to learn whether it was there.
        if (atEnd())
            return true;
        const Token& t = peek();
        switch (stop) {
        case Stop::End:
            // The outermost list ends only with the tokens. A stray closing brace makes
            // `parseList` fail, and a stray "&" or \right is refused when it is read as an atom.
            return false;
        case Stop::Group:
            return t.kind == Token::Kind::Close;
        case Stop::Right:
            return t.kind == Token::Kind::Command
                && (t.name == QLatin1String("right") || t.name == QLatin1String("middle"));
        case Stop::Rows:
            return t.kind == Token::Kind::Close
                || (t.kind == Token::Kind::Command
                    && (t.name == QLatin1String("\\") || t.name == QLatin1String("cr")));
        case Stop::Cell:
            return t.kind == Token::Kind::Amp
                || (t.kind == Token::Kind::Command
                    && (t.name == QLatin1String("\\") || t.name == QLatin1String("end")
                        || t.name == QLatin1String("cr")));
        }
        return false;
    }

    // Where an infix fraction (\over, \choose, \atop) divides the list that starts here and
    // ends at `stop`: the index of its token, or -1. Its numerator must be set in the
    // numerator's style, so the list is looked through before any of it is set.
    qsizetype infixAt(Stop stop) const
    {
        // Three counters for what has been opened since the start; an infix inside any of it
        // belongs to an inner list and is found when that list is parsed.
        int braces = 0;
        int lefts = 0;
        int environments = 0;
        for (qsizetype i = pos; i < toks.size(); ++i) {
            const Token& t = toks[i];
            if (t.kind == Token::Kind::Open) {
                ++braces;
                continue;
            }
            if (t.kind == Token::Kind::Close) {
                // A closing brace that was not opened here ends the list whatever `stop` is.
                if (braces == 0)
                    return -1;
                --braces;
                continue;
            }
            if (braces > 0)
                continue;
            const bool inner = lefts > 0 || environments > 0;
            if (t.kind == Token::Kind::Amp && !inner && stop == Stop::Cell)
                return -1;
            if (t.kind != Token::Kind::Command)
                continue;
            const QString& n = t.name;
            if (n == QLatin1String("left")) {
                ++lefts;
            } else if (n == QLatin1String("right") || n == QLatin1String("middle")) {
                // \middle ends a section only at this level; inside an inner \left it belongs to
                // that one.
                if (lefts == 0)
                    return -1;
                if (n == QLatin1String("right"))
                    --lefts;
            } else if (n == QLatin1String("begin")) {
                ++environments;
            } else if (n == QLatin1String("end")) {
                if (environments == 0)
                    return -1;
                --environments;
            } else if (!inner && (n == QLatin1String("\\") || n == QLatin1String("cr"))) {
                // Only in grids and stacks does a line break end the list. Elsewhere the search
                // goes on past it, and the parser refuses it later.
                if (stop == Stop::Cell || stop == Stop::Rows)
                    return -1;
            } else if (!inner
                && (n == QLatin1String("over") || n == QLatin1String("choose")
                    || n == QLatin1String("atop"))) {
                // The first one counts. Another one further on is found when the denominator is
                // parsed, so a \over b \over c is a over the fraction b over c.
                return i;
            }
        }
        return -1;
    }

    // `a \over b`: the list up to the infix is the numerator, the rest the denominator.
    Atom infixFraction(Style st, Variant variant, Stop stop, qsizetype at)
    {
        Atom a;
        a.cls = Cls::Inner;
        const QString kind = toks[at].name;
        // Both styles are copies that the lists may change with a style switch, and each part is
        // laid out in the style its list ended with.
        Style ns = st.numerator();
        Variant nv = variant;
        // Passing `at` does two things: the numerator ends there, and the list does not look for
        // an infix again. Without it the same token would be found over and over.
        const std::vector<Atom> num = parseList(ns, nv, stop, at);
        // The list has to end exactly at the infix. If something else ended it sooner, the two
        // readings of the source disagree and the formula is given up.
        if (failed || pos != at) {
            failed = true;
            return a;
        }
        ++pos;
        Style ds = st.denominator();
        Variant dv = variant;
        const std::vector<Atom> den = parseList(ds, dv, stop);
        if (failed)
            return a;
        const Box numerator = hlist(num, ns);
        const Box denominator = hlist(den, ds);
        // \choose is a fraction without a bar between parentheses, \atop the same without them,
        // and \over has the bar.
        if (kind == QLatin1String("choose"))
            a.box = fenced('(', fraction(numerator, denominator, st, false), ')', st);
        else
            a.box = fraction(numerator, denominator, st, kind == QLatin1String("over"));
        return a;
    }

    // A colour named in braces (an SVG colour name or #rrggbb); nothing for any other.
    std::optional<QRgb> colorArgument()
    {
        // `rawGroup` gives back "#ff0000" as it stands, since "#" is an ordinary character to the
        // tokenizer.
        const QString name = rawGroup().trimmed();
        if (failed)
            return std::nullopt;
        const QColor color = QColor::fromString(name);
        // Full alpha is required because 0 stands for "no colour" in glyphs and rules. A named
        // colour that is transparent is refused too.
        if (!color.isValid() || color.alpha() != 255) {
            failed = true;
            return std::nullopt;
        }
        return color.rgba();
    }

    // `until`: the index of a token that ends the list (an infix fraction's), or -1.
    std::vector<Atom> parseList(Style& st, Variant& variant, Stop stop, qsizetype until = -1)
    {
        // Reads atoms up to what `stop` describes. `st` and `variant` are references so that
        // \displaystyle, \bf and the like last to the end of the list and the caller can see the
        // style it ended in. They do not reach outside the group, because `argument` hands in
        // copies of its own.
        const Nesting nesting(*this);
        std::vector<Atom> atoms;
        if (nesting.tooDeep()) {
            failed = true;
            return atoms;
        }
        if (until < 0) {
            // The fraction takes in the whole list on both sides of the infix, so it is the only
            // atom of that list.
            if (const qsizetype infix = infixAt(stop); infix >= 0) {
                atoms.push_back(infixFraction(st, variant, stop, infix));
                return atoms;
            }
        }
        // Colour switches: from which atom on, in which colour (to the end of the list).
        std::vector<std::pair<std::size_t, QRgb>> colors;
        while (!failed) {
            skipSpaces();
            // `until` is -1 when unused, and `pos` is never that.
            if (pos == until || stopsAt(stop))
                break;
            const Token t = peek();
            if (t.kind == Token::Kind::Close) {
                // A brace that would end this list has been caught by `stopsAt` above, so this one
                // matches nothing.
                failed = true;
                break;
            }
            if (t.kind == Token::Kind::Super || t.kind == Token::Kind::Sub
                || (t.kind == Token::Kind::Char && t.ch == '\'')) {
                // Scripts belong to the atom before them, so they are handled here and not in
                // `parseAtom`.
                attachScripts(atoms, st);
                continue;
            }
            if (t.kind == Token::Kind::Command) {
                // Style switches apply to the rest of the group.
                const QString& n = t.name;
                if (n == QLatin1String("displaystyle") || n == QLatin1String("textstyle")
                    || n == QLatin1String("scriptstyle")
                    || n == QLatin1String("scriptscriptstyle")) {
                    ++pos;
                    // "scriptscript" has to be tested before the plain "script" that is left over
                    // at the end, as it begins with the same letters.
                    st.level = n.startsWith(QLatin1String("display")) ? 0
                        : n.startsWith(QLatin1String("text"))         ? 1
                        : n.startsWith(QLatin1String("scriptscript")) ? 3
                                                                      : 2;
                    continue;
                }
                if (n == QLatin1String("limits") || n == QLatin1String("nolimits")) {
                    ++pos;
                    // Works on the operator just read and has to stand before its scripts, which
                    // look at the flag when they are attached. After anything that is not such an
                    // operator it has no effect.
                    if (!atoms.empty() && atoms.back().largeOp)
                        atoms.back().limits = n == QLatin1String("limits");
                    continue;
                }
                if (n == QLatin1String("bf") || n == QLatin1String("rm")
                    || n == QLatin1String("it")) {
                    ++pos;
                    variant = n == QLatin1String("bf") ? Variant::Bold
                        : n == QLatin1String("rm")     ? Variant::Roman
                                                       : Variant::Italic;
                    continue;
                }
                if (n == QLatin1String("color")) {
                    ++pos;
                    // Remembers the position of the next atom; the colouring itself waits for the
                    // end of the list, when the scripts are part of their atoms and so get the
                    // colour too.
                    if (const std::optional<QRgb> color = colorArgument())
                        colors.emplace_back(atoms.size(), *color);
                    continue;
                }
            }
            Atom atom = parseAtom(st, variant);
            if (failed)
                break;
            atoms.push_back(std::move(atom));
        }
        for (std::size_t k = 0; k < colors.size(); ++k) {
            // Each switch holds up to the next one. In `a \color{red} b c \color{blue} d` the
            // switches stand at 1 and 3: atoms 1 and 2 turn red, atom 3 blue, and atom 0 keeps the
            // formula's colour.
            const std::size_t end = k + 1 < colors.size() ? colors[k + 1].first : atoms.size();
            for (std::size_t i = colors[k].first; i < end && i < atoms.size(); ++i)
                atoms[i].box.colorize(colors[k].second);
        }
        return atoms;
    }

    // One argument: a braced group or a single token.
    Box argument(Style st, Variant variant)
    {
        // Style and font come in by value, so a switch inside the braces ends with them. The class
        // of what is read is lost; `argumentAtom` is for where it matters.
        skipSpaces();
        if (atEnd()) {
            failed = true;
            return {};
        }
        if (peek().kind == Token::Kind::Open) {
            ++pos;
            std::vector<Atom> atoms = parseList(st, variant, Stop::Group);
            // The list ends at the closing brace or at the end of the tokens; the latter means
            // that the brace is missing.
            if (atEnd()) {
                failed = true;
                return {};
            }
            ++pos;
            return hlist(atoms, st);
        }
        // Without braces one token is the argument, so \frac12 is one half. A command takes its
        // own arguments with it.
        Atom a = parseAtom(st, variant);
        return a.box;
    }

    // The text of a braced group, for words, names and colours. Inner braces are dropped, blanks
    // are kept, and ^, _ and & stand for themselves.
    QString rawGroup()
    {
        skipSpaces();
        if (atEnd() || peek().kind != Token::Kind::Open) {
            failed = true;
            return {};
        }
        ++pos;
        QString out;
        int depth = 0;
        while (!atEnd()) {
            const Token& t = peek();
            ++pos;
            if (t.kind == Token::Kind::Close && depth == 0)
                return out;
            if (t.kind == Token::Kind::Open)
                ++depth;
            if (t.kind == Token::Kind::Close)
                --depth;
            if (t.kind == Token::Kind::Command) {
                if (t.name.size() == 1 && !t.name[0].isLetter())
                    out += t.name == QLatin1String(" ") ? QStringLiteral(" ") : t.name;
                else {
                    failed = true; // commands inside text are not typeset
                    return {};
                }
            } else if (t.kind != Token::Kind::Open && t.kind != Token::Kind::Close) {
                out += QString::fromUcs4(&t.ch, 1);
            }
        }
        failed = true;
        return {};
    }

    // Sets letters one after another by their advances alone, with no spacing between classes. It
    // goes through `charBox` and not `charAtom`, so a hyphen in a word stays a hyphen and does not
    // turn into a minus.
    Box textBox(const QString& text, Style st, Variant variant)
    {
        Box box;
        // A blank is a quarter of an em wide and draws nothing.
        const qreal space = size(st) * 0.25;
        for (const uint cp : text.toUcs4()) {
            if (cp == ' ') {
                box.width += space;
                continue;
            }
            Box g = charBox(styledLetter(cp, variant), st);
            if (failed)
                return {};
            box.place(g, QPointF(box.width, 0));
            box.width += g.width;
            box.ascent = std::max(box.ascent, g.ascent);
            box.descent = std::max(box.descent, g.descent);
        }
        return box;
    }

    Atom parseAtom(Style st, Variant variant)
    {
        // Counted here as well as in `parseList`, since commands without braces can nest too, as
        // in a long row of \sqrt\sqrt.
        const Nesting nesting(*this);
        Atom a;
        // A command that takes what follows (\not, a root's degree) may stand at the very end.
        if (atEnd() || nesting.tooDeep()) {
            failed = true;
            return a;
        }
        // Reads one atom without the scripts after it; those are attached by the list it stands
        // in.
        const Token t = peek();
        ++pos;
        switch (t.kind) {
        case Token::Kind::Char: {
            const char32_t ch = t.ch;
            const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
            const bool digit = ch >= '0' && ch <= '9';
            if (letter || digit) {
                a = charAtom(styledLetter(ch, variant), Cls::Ord, st);
                return a;
            }
            if (ch == '.') {
                a = charAtom('.', Cls::Ord, st);
                return a;
            }
            if (ch == '|' || ch == '/') {
                a = charAtom(ch, Cls::Ord, st);
                return a;
            }
            return charAtom(ch, classOf(ch), st);
        }
        case Token::Kind::Open: {
            // Steps back so that `argument` finds the brace. The group becomes an ordinary atom
            // whatever is in it, so {+} gets no space around it.
            --pos;
            a.box = argument(st, variant);
            a.cls = Cls::Ord;
            return a;
        }
        // These have a meaning only where a list expects them. One that gets here stands where an
        // atom was wanted, such as the second ^ in x^^2 or an & outside a grid.
        case Token::Kind::Amp:
        case Token::Kind::Close:
        case Token::Kind::Super:
        case Token::Kind::Sub:
        case Token::Kind::Space:
            failed = true;
            return a;
        case Token::Kind::Command:
            break;
        }
        return command(t.name, st, variant);
    }

    // A mu is an eighteenth of an em, so 18 of them are 16 pixels at size 16 and 3 are about 2.7.
    // Negative numbers are allowed and pull the next atom back.
    Atom spaceAtom(qreal mu, Style st)
    {
        Atom a;
        a.cls = Cls::Ord;
        a.box.width = mu * size(st) / 18;
        // `hlist` knows a space by this flag together with a box without ink.
        a.scripted = true; // spaces take no scripts and no class spacing
        return a;
    }

    // Tries the names in turn, the tables among them; the first match decides. Each branch reads
    // the arguments it needs from `pos` on, in the order they are written, and a name that nothing
    // matches makes the formula fail.
    Atom command(const QString& n, Style st, Variant variant)
    {
        Atom a;
        if (n == QLatin1String(",") || n == QLatin1String("thinspace"))
            return spaceAtom(3, st);
        if (n == QLatin1String(":") || n == QLatin1String(">") || n == QLatin1String("medspace"))
            return spaceAtom(4, st);
        if (n == QLatin1String(";") || n == QLatin1String("thickspace"))
            return spaceAtom(5, st);
        if (n == QLatin1String("!"))
            return spaceAtom(-3, st);
        if (n == QLatin1String(" "))
            return spaceAtom(6, st);
        if (n == QLatin1String("quad"))
            return spaceAtom(18, st);
        if (n == QLatin1String("qquad"))
            return spaceAtom(36, st);
        if (const auto s = symbols().constFind(n); s != symbols().constEnd())
            return charAtom(s->cp, s->cls, st);
        if (const auto op = largeOperators().constFind(n); op != largeOperators().constEnd())
            return largeOperator(op->cp, op->limits, st);
        if (const auto fn = functionNames().constFind(n); fn != functionNames().constEnd()) {
            a.box = textBox(n, st, Variant::Roman);
            a.cls = Cls::Op;
            a.largeOp = *fn; // takes limits in display style
            a.limits = *fn;
            return a;
        }
        if (n == QLatin1String("operatorname") || n == QLatin1String("mathop")) {
            bool star = false;
            if (!atEnd() && peek().kind == Token::Kind::Char && peek().ch == '*') {
                star = true;
                ++pos;
            }
            // \mathop takes a formula as its argument, \operatorname takes text that is set
            // upright. The star makes the scripts go above and below in display style.
            a.box = n == QLatin1String("mathop") ? argument(st, variant)
                                                 : textBox(rawGroup(), st, Variant::Roman);
            a.cls = Cls::Op;
            a.largeOp = star;
            a.limits = star;
            return a;
        }
        if (const auto ac = accents().constFind(n); ac != accents().constEnd())
            return accent(ac->cp, ac->wide, st, variant);
        if (n == QLatin1String("text") || n == QLatin1String("textrm") || n == QLatin1String("mbox")
            || n == QLatin1String("textup") || n == QLatin1String("textnormal")) {
            // The words keep the size of the style around them, so \text in a subscript is small.
            a.box = textBox(rawGroup(), st, Variant::Roman);
            return a;
        }
        if (n == QLatin1String("textbf")) {
            a.box = textBox(rawGroup(), st, Variant::Bold);
            return a;
        }
        if (n == QLatin1String("textit")) {
            a.box = textBox(rawGroup(), st, Variant::Italic);
            return a;
        }
        static const QHash<QString, Variant> fonts {
            { QStringLiteral("mathbf"), Variant::Bold },
            { QStringLiteral("mathrm"), Variant::Roman },
            { QStringLiteral("mathit"), Variant::Italic },
            { QStringLiteral("mathbb"), Variant::DoubleStruck },
            { QStringLiteral("mathcal"), Variant::Script },
            { QStringLiteral("mathscr"), Variant::Script },
            { QStringLiteral("mathfrak"), Variant::Fraktur },
            { QStringLiteral("mathsf"), Variant::Sans },
            { QStringLiteral("mathtt"), Variant::Mono },
            { QStringLiteral("boldsymbol"), Variant::BoldItalic },
            { QStringLiteral("bm"), Variant::BoldItalic },
        };
        if (const auto font = fonts.constFind(n); font != fonts.constEnd()) {
            // The font is passed to the argument only and does not reach what follows it. A font
            // command inside overrides it for its own argument.
            a.box = argument(st, *font);
            return a;
        }
        if (n == QLatin1String("frac") || n == QLatin1String("dfrac") || n == QLatin1String("tfrac")
            || n == QLatin1String("cfrac")) {
            // \dfrac and \cfrac set the fraction as in display style wherever it stands. \tfrac
            // only keeps it from being larger than text style: in a script at level 2 the larger
            // number wins and the level stays 2.
            Style fs = st;
            if (n == QLatin1String("dfrac") || n == QLatin1String("cfrac"))
                fs.level = 0;
            if (n == QLatin1String("tfrac"))
                fs.level = std::max(fs.level, 1);
            // The numerator must be read first, as both calls take their tokens from the same
            // position.
            Box num = argument(fs.numerator(), variant);
            Box den = argument(fs.denominator(), variant);
            a.box = fraction(num, den, fs, true);
            a.cls = Cls::Inner;
            return a;
        }
        if (n == QLatin1String("binom") || n == QLatin1String("dbinom")
            || n == QLatin1String("tbinom")) {
            Style fs = st;
            if (n == QLatin1String("dbinom"))
                fs.level = 0;
            if (n == QLatin1String("tbinom"))
                fs.level = std::max(fs.level, 1);
            Box num = argument(fs.numerator(), variant);
            Box den = argument(fs.denominator(), variant);
            a.box = fenced('(', fraction(num, den, fs, false), ')', fs);
            a.cls = Cls::Inner;
            return a;
        }
        if (n == QLatin1String("sqrt")) {
            Box degree;
            bool hasDegree = false;
            skipSpaces();
            if (!atEnd() && peek().kind == Token::Kind::Char && peek().ch == '[') {
                ++pos;
                Style ds { 3, false };
                Variant dv = variant;
                std::vector<Atom> atoms;
                // "]" is an ordinary character, not a token that ends lists, so the degree is read
                // atom by atom up to it. Only atoms are read here: a ^ or _ in the degree makes
                // the formula fail.
                while (!failed && !atEnd()
                    && !(peek().kind == Token::Kind::Char && peek().ch == ']')) {
                    skipSpaces();
                    if (!atEnd() && peek().kind == Token::Kind::Char && peek().ch == ']')
                        break;
                    atoms.push_back(parseAtom(ds, dv));
                }
                if (atEnd()) {
                    failed = true;
                    return a;
                }
                ++pos;
                degree = hlist(atoms, ds);
                hasDegree = true;
            }
            // The style under the root keeps its level but is cramped, which holds superscripts
            // down below the bar.
            Box body = argument(Style { st.level, true }, variant);
            a.box = radical(body, hasDegree ? &degree : nullptr, st);
            return a;
        }
        if (n == QLatin1String("overline") || n == QLatin1String("underline")) {
            Box body = argument(
                Style { st.level, n == QLatin1String("overline") || st.cramped }, variant);
            a.box = bar(body, n == QLatin1String("overline"), st);
            return a;
        }
        if (n == QLatin1String("left")) {
            a.box = leftRight(st, variant);
            a.cls = Cls::Inner;
            return a;
        }
        // The number times the letter size is the total height asked for, 1.2 times 16 being 19.2
        // pixels. The last letter gives the class: "l" opens, "r" closes, "m" is a relation, and
        // without one the bracket is an ordinary symbol.
        static const QHash<QString, std::pair<qreal, Cls>> bigs {
            { QStringLiteral("big"), { 1.2, Cls::Ord } },
            { QStringLiteral("Big"), { 1.8, Cls::Ord } },
            { QStringLiteral("bigg"), { 2.4, Cls::Ord } },
            { QStringLiteral("Bigg"), { 3.0, Cls::Ord } },
            { QStringLiteral("bigl"), { 1.2, Cls::Open } },
            { QStringLiteral("Bigl"), { 1.8, Cls::Open } },
            { QStringLiteral("biggl"), { 2.4, Cls::Open } },
            { QStringLiteral("Biggl"), { 3.0, Cls::Open } },
            { QStringLiteral("bigr"), { 1.2, Cls::Close } },
            { QStringLiteral("Bigr"), { 1.8, Cls::Close } },
            { QStringLiteral("biggr"), { 2.4, Cls::Close } },
            { QStringLiteral("Biggr"), { 3.0, Cls::Close } },
            { QStringLiteral("bigm"), { 1.2, Cls::Rel } },
            { QStringLiteral("Bigm"), { 1.8, Cls::Rel } },
        };
        if (const auto big = bigs.constFind(n); big != bigs.constEnd()) {
            const char32_t d = delimiter();
            // `delimiter` answers 0 after a failure; the empty box only gets the code to its
            // return.
            a.box = d == 0 ? Box {} : stretchedDelimiter(d, big->first * size(st), st);
            a.cls = big->second;
            return a;
        }
        if (n == QLatin1String("begin"))
            return environment(st, variant);
        if (const auto cls = atomClasses().constFind(n); cls != atomClasses().constEnd()) {
            a.box = argument(st, variant);
            a.cls = *cls;
            return a;
        }
        if (n == QLatin1String("boxed")) {
            // The content of a frame is set in display style even inside a line of text.
            a.box = framed(argument(Style { 0, st.cramped }, variant), st);
            return a;
        }
        if (n == QLatin1String("underbrace") || n == QLatin1String("overbrace"))
            return brace(n == QLatin1String("underbrace"), st, variant);
        if (n == QLatin1String("overset") || n == QLatin1String("underset")
            || n == QLatin1String("stackrel")) {
            const bool over = n != QLatin1String("underset");
            // The label is written first, so it is read first. A label above gets the style of a
            // superscript, one below that of a subscript.
            const Box label = argument(over ? st.script() : st.sub(), variant);
            const Atom body = argumentAtom(st, variant);
            if (failed)
                return a;
            a.box = over ? limits(body.box, &label, nullptr, st)
                         : limits(body.box, nullptr, &label, st);
            // Taking over the body's class keeps \overset{!}{=} a relation with the space of one.
            a.cls = body.cls;
            return a;
        }
        static const QHash<QString, char32_t> arrows {
            { QStringLiteral("xrightarrow"), 0x2192 },
            { QStringLiteral("xleftarrow"), 0x2190 },
            { QStringLiteral("xRightarrow"), 0x21D2 },
            { QStringLiteral("xLeftarrow"), 0x21D0 },
            { QStringLiteral("xleftrightarrow"), 0x2194 },
            { QStringLiteral("xLeftrightarrow"), 0x21D4 },
            { QStringLiteral("xmapsto"), 0x21A6 },
            { QStringLiteral("xrightleftharpoons"), 0x21CC },
        };
        if (const auto arrow = arrows.constFind(n); arrow != arrows.constEnd())
            return extensibleArrow(*arrow, st, variant);
        if (n == QLatin1String("bmod")) {
            a.box = textBox(QStringLiteral("mod"), st, Variant::Roman);
            a.cls = Cls::Bin;
            return a;
        }
        if (n == QLatin1String("pmod") || n == QLatin1String("mod") || n == QLatin1String("pod")) {
            // One branch for three commands: \pmod has parentheses and the word, \mod only the
            // word, \pod only the parentheses. The argument is read before the parts are put
            // together in the order they appear.
            Atom body;
            body.box = argument(st, variant);
            if (failed)
                return a;
            const bool parens = n != QLatin1String("mod");
            std::vector<Atom> parts;
            // The space before it is an em in display style; in smaller styles it is 12 mu for
            // \mod and 8 mu for the two with parentheses.
            parts.push_back(spaceAtom(st.display() ? 18 : n == QLatin1String("mod") ? 12 : 8, st));
            if (parens)
                parts.push_back(charAtom('(', Cls::Open, st));
            if (n != QLatin1String("pod")) {
                Atom word;
                word.box = textBox(QStringLiteral("mod"), st, Variant::Roman);
                parts.push_back(std::move(word));
                parts.push_back(spaceAtom(6, st));
            }
            parts.push_back(std::move(body));
            if (parens)
                parts.push_back(charAtom(')', Cls::Close, st));
            a.box = hlist(std::move(parts), st);
            return a;
        }
        if (n == QLatin1String("ce")) {
            // The group is turned back into text, rewritten as ordinary formula source and typeset
            // by a second typesetter.
            const QString written = rawSource();
            const std::optional<QString> source
                = failed ? std::nullopt : mathChemistrySource(written, 0);
            if (!source) {
                failed = true;
                return a;
            }
            a.box = nestedFormula(*source, st);
            return a;
        }
        if (n == QLatin1String("substack"))
            return substack(st, variant);
        if (n == QLatin1String("tag")) {
            bool star = false;
            if (!atEnd() && peek().kind == Token::Kind::Char && peek().ch == '*') {
                star = true;
                ++pos;
            }
            const QString label = rawGroup();
            // The number is only put aside here. `run` places it after the formula, or
            // `environment` takes it for the row being read.
            if (failed || tag) {
                failed = true; // one number to a formula or row
                return a;
            }
            // Set at full size and upright however small the style is in which the \tag was
            // written. With a star the label goes without parentheses.
            tag = textBox(star ? label : QLatin1Char('(') + label + QLatin1Char(')'),
                Style { 1, false }, Variant::Roman);
            // A command has to return some atom; a space of no width leaves no trace in the list.
            return spaceAtom(0, st);
        }
        if (n == QLatin1String("textcolor")) {
            const std::optional<QRgb> color = colorArgument();
            a.box = argument(st, variant);
            if (color)
                a.box.colorize(*color);
            return a;
        }
        if (n == QLatin1String("phantom") || n == QLatin1String("hphantom")
            || n == QLatin1String("vphantom")) {
            // The argument is laid out in full and only its measures are kept: \phantom all three,
            // \hphantom the width, \vphantom height and depth.
            const Box body = argument(st, variant);
            if (n != QLatin1String("vphantom"))
                a.box.width = body.width;
            if (n != QLatin1String("hphantom")) {
                a.box.ascent = body.ascent;
                a.box.descent = body.descent;
            }
            return a;
        }
        if (n == QLatin1String("not")) {
            // The slash is laid over the next atom, centred on its width, and the atom itself is
            // returned: its class and its width stay, so a struck-out relation is spaced as
            // before.
            Atom next = parseAtom(st, variant);
            Box slash = charBox(0x338, st);
            next.box.place(slash, QPointF((next.box.width - slash.width) / 2, 0));
            return next;
        }
        // An unknown command fails the whole formula. Skipping it would show something other than
        // what was written.
        failed = true;
        return a;
    }

    // An argument in brackets ([...]), when one follows.
    std::optional<Box> bracketArgument(Style st, Variant variant)
    {
        // No value without a failure means that no bracket follows, which is allowed; callers have
        // to look at `failed` to tell the two apart. Scripts are read in here too.
        skipSpaces();
        if (atEnd() || peek().kind != Token::Kind::Char || peek().ch != '[')
            return std::nullopt;
        ++pos;
        std::vector<Atom> atoms;
        while (!failed && !atEnd() && !(peek().kind == Token::Kind::Char && peek().ch == ']')) {
            skipSpaces();
            if (atEnd() || (peek().kind == Token::Kind::Char && peek().ch == ']'))
                break;
            if (peek().kind == Token::Kind::Super || peek().kind == Token::Kind::Sub) {
                attachScripts(atoms, st);
                continue;
            }
            atoms.push_back(parseAtom(st, variant));
        }
        if (atEnd()) {
            failed = true;
            return std::nullopt;
        }
        ++pos;
        return hlist(std::move(atoms), st);
    }

    // An argument with its class: a lone atom's (a relation stays one), else ordinary.
    Atom argumentAtom(Style st, Variant variant)
    {
        // A group holding a single atom passes that atom's class on, so {=} is still a relation
        // here, while `argument` would lose it. Operators become ordinary in both branches.
        skipSpaces();
        if (!atEnd() && peek().kind == Token::Kind::Open) {
            ++pos;
            Atom a;
            std::vector<Atom> atoms = parseList(st, variant, Stop::Group);
            if (atEnd()) {
                failed = true;
                return a;
            }
            ++pos;
            if (atoms.size() == 1 && atoms.front().cls != Cls::Op)
                a.cls = atoms.front().cls;
            a.box = hlist(std::move(atoms), st);
            return a;
        }
        Atom a = parseAtom(st, variant);
        if (a.cls == Cls::Op)
            a.cls = Cls::Ord;
        a.largeOp = false;
        return a;
    }

    // The source of a braced group as written, braces inside kept.
    QString rawSource()
    {
        // Writes tokens back as source. Where `rawGroup` drops braces and refuses named commands,
        // this keeps both, because the text is going to be read again.
        skipSpaces();
        if (atEnd() || peek().kind != Token::Kind::Open) {
            failed = true;
            return {};
        }
        ++pos;
        QString out;
        int open = 0;
        while (!atEnd()) {
            const Token t = peek();
            ++pos;
            switch (t.kind) {
            case Token::Kind::Open:
                ++open;
                out += QLatin1Char('{');
                break;
            case Token::Kind::Close:
                if (open == 0)
                    return out;
                --open;
                out += QLatin1Char('}');
                break;
            case Token::Kind::Command:
                out += QLatin1Char('\\') + t.name;
                // Ends the name, so that a letter following it is not read as part of the command.
                // Names of one sign end by themselves.
                if (t.name.size() > 1 || t.name.front().isLetter())
                    out += QLatin1Char(' ');
                break;
            case Token::Kind::Super:
                out += QLatin1Char('^');
                break;
            case Token::Kind::Sub:
                out += QLatin1Char('_');
                break;
            case Token::Kind::Amp:
                out += QLatin1Char('&');
                break;
            case Token::Kind::Space:
                out += QLatin1Char(' ');
                break;
            case Token::Kind::Char:
                out += QString::fromUcs4(&t.ch, 1);
                break;
            }
        }
        failed = true;
        return {};
    }

    // A formula written out by this typesetter itself (a chemical equation's), set in `st`.
    Box nestedFormula(const QString& source, Style st)
    {
        // The same font and base size, so that the result fits in with its surroundings at the
        // same scale.
        Typesetter inner(f, source, base);
        // Without this the count would start again at zero inside, and the limit on nesting would
        // hold only for each typesetter by itself.
        inner.depth = depth;
        Style s = st;
        Variant v = Variant::Normal;
        std::vector<Atom> atoms = inner.parseList(s, v, Stop::End);
        // The tokens have to be used up, and a \tag has no place inside a part of a formula.
        if (inner.failed || inner.pos < inner.toks.size() || inner.tag) {
            failed = true;
            return {};
        }
        return inner.hlist(std::move(atoms), s);
    }

    // A box framed by rules a little away from its ink (\boxed).
    Box framed(const Box& body, Style st)
    {
        if (failed)
            return {};
        // Whole pixels, so that the frame is drawn sharp.
        const qreal t
            = std::max<qreal>(std::round(c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st)), 1);
        // A quarter of an em on each side. At size 16 that is 4 pixels, and with a line of 1 the
        // frame adds 5 pixels on every side, 10 to the width.
        const qreal pad = std::round(size(st) * 0.25);
        Box box;
        box.width = body.width + 2 * (pad + t);
        box.ascent = body.ascent + pad + t;
        box.descent = body.descent + pad + t;
        box.place(body, QPointF(pad + t, 0));
        const qreal height = box.ascent + box.descent;
        // Top, bottom, left and right. With y downwards the upper edge is at minus the ascent and
        // the lower edge at the descent, so the bottom line starts its own thickness above that.
        box.rules.push_back(QRectF(0, -box.ascent, box.width, t));
        box.rules.push_back(QRectF(0, box.descent - t, box.width, t));
        box.rules.push_back(QRectF(0, -box.ascent, t, height));
        box.rules.push_back(QRectF(box.width - t, -box.ascent, t, height));
        return box;
    }

    // \underbrace and \overbrace: a horizontal brace grown to the argument's width; what is
    // written after it as a script goes below or above.
    Atom brace(bool under, Style st, Variant variant)
    {
        Atom a;
        const Box body = argument(st, variant);
        if (failed)
            return a;
        // The brace may come out narrower or wider than asked, depending on what the font offers;
        // the wider of the two sets the width and the other is centred.
        const Box mark = stretched(under ? 0x23DF : 0x23DE, body.width, st, true);
        if (failed)
            return a;
        const qreal gap = c(under ? HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN
                                  : HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN,
            st);
        const qreal width = std::max(body.width, mark.width);
        Box box;
        box.width = width;
        box.place(body, QPointF((width - body.width) / 2, 0));
        if (under) {
            // The baseline of the brace: its ascent is added so that its top, not its baseline,
            // lies `gap` below the argument. The branch for \overbrace mirrors this with the
            // descent.
            const qreal y = body.descent + gap + mark.ascent;
            box.place(mark, QPointF((width - mark.width) / 2, y));
            box.ascent = body.ascent;
            box.descent = y + mark.descent;
        } else {
            const qreal y = body.ascent + gap + mark.descent;
            box.place(mark, QPointF((width - mark.width) / 2, -y));
            box.ascent = y + mark.ascent;
            box.descent = body.descent;
        }
        a.box = box;
        // Passing as a big operator sends a following ^ or _ to `limits`. `alwaysLimits` is needed
        // as well, since without it this would happen only in display style.
        a.cls = Cls::Op;
        a.largeOp = true;
        a.limits = true;
        a.alwaysLimits = true;
        return a;
    }

    // \xrightarrow[below]{above} and its kin: an arrow grown to cover its labels.
    Atom extensibleArrow(char32_t cp, Style st, Variant variant)
    {
        Atom a;
        a.cls = Cls::Rel;
        // The label in brackets is written first and is optional; the one in braces must be there
        // but may be empty.
        const std::optional<Box> below = bracketArgument(st.sub(), variant);
        if (failed)
            return a;
        const Box above = argument(st.script(), variant);
        if (failed)
            return a;
        const qreal labels = std::max(above.width, below ? below->width : 0);
        // 0.6 em more than the wider label, so the arrow sticks out 0.3 em on each side.
        const Box arrow = stretched(cp, labels + size(st) * 0.6, st, true);
        if (failed)
            return a;
        const qreal width = std::max(arrow.width, labels);
        Box box;
        box.width = width;
        box.place(arrow, QPointF((width - arrow.width) / 2, 0));
        box.ascent = arrow.ascent;
        box.descent = arrow.descent;
        if (!above.empty()) {
            // The label's baseline is at least as high as the font asks, and higher if its depth
            // would otherwise come nearer to the arrow than the least gap. The label below is
            // treated the same way with its height.
            const qreal up = std::max(c(HB_OT_MATH_CONSTANT_STRETCH_STACK_TOP_SHIFT_UP, st),
                arrow.ascent + c(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN, st)
                    + above.descent);
            box.place(above, QPointF((width - above.width) / 2, -up));
            box.ascent = std::max(box.ascent, up + above.ascent);
        }
        if (below && !below->empty()) {
            const qreal down = std::max(c(HB_OT_MATH_CONSTANT_STRETCH_STACK_BOTTOM_SHIFT_DOWN, st),
                arrow.descent + c(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN, st)
                    + below->ascent);
            box.place(*below, QPointF((width - below->width) / 2, down));
            box.descent = std::max(box.descent, down + below->descent);
        }
        a.box = box;
        return a;
    }

    // \substack{a \\ b}: lines centred over one another, the stack centred on the axis.
    Atom substack(Style st, Variant variant)
    {
        Atom a;
        skipSpaces();
        if (atEnd() || peek().kind != Token::Kind::Open) {
            failed = true;
            return a;
        }
        ++pos;
        std::vector<Box> lines;
        while (!failed) {
            Style ls = st;
            Variant lv = variant;
            lines.push_back(hlist(parseList(ls, lv, Stop::Rows), st));
            if (atEnd()) {
                failed = true;
                break;
            }
            const bool close = peek().kind == Token::Kind::Close;
            ++pos;
            if (close)
                break;
        }
        if (failed)
            return a;
        // A final \\ leaves an empty line behind.
        if (lines.size() > 1 && lines.back().empty() && lines.back().width == 0)
            lines.pop_back();
        const qreal em = size(st);
        qreal width = 0;
        for (const Box& line : lines)
            width = std::max(width, line.width);
        Box box;
        box.width = width;
        qreal y = 0; // bottom of the lines so far, from the stack's top
        for (const Box& line : lines) {
            // A least height of 0.7 em and depth of 0.2 em keep the lines evenly apart whatever
            // letters are in them. With an em of 10 the first baseline is at 7 and the line ends
            // at 9; the next one adds 1 and 7 and has its baseline at 17, one em further down.
            const qreal ascent = std::max(line.ascent, em * 0.7);
            y += ascent + (y > 0 ? em * 0.1 : 0);
            box.place(line, QPointF((width - line.width) / 2, y));
            y += std::max(line.descent, em * 0.2);
        }
        const qreal ax = axis(st);
        box.shift(-(y / 2 + ax));
        // Set directly, because the lines were placed without growing the box. A stack 19 high
        // with the axis at 2.5 gets ascent 12 and descent 7: its middle is 2.5 above the baseline.
        box.ascent = y / 2 + ax;
        box.descent = y / 2 - ax;
        a.box = box;
        return a;
    }

    // Big operators such as \sum. In display style a larger form of the glyph is used, elsewhere
    // the plain one.
    Atom largeOperator(char32_t cp, bool limits, Style st)
    {
        Atom a;
        a.cls = Cls::Op;
        a.largeOp = true;
        a.limits = limits;
        quint32 id = 0;
        if (!f.glyph(cp, &id)) {
            failed = true;
            return a;
        }
        const qreal s = size(st);
        if (st.display()) {
            // The display size: the first variant at least as tall as the font asks.
            const qreal min = c(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT, st);
            // `id` follows the loop, so if no variant is tall enough the last one is used.
            for (const auto& v : f.variants(id, true)) {
                id = v.glyph;
                if (f.units(v.advance, s) >= min)
                    break;
            }
        }
        // The middle of the box is half of ascent minus descent above the baseline, and the shift
        // below brings it to the axis. With 14 and 6 it is at 4; for an axis at 2.5 the glyph
        // moves down by 1.5 to 12.5 and 7.5.
        a.box = f.glyphBox(id, s);
        // Operators sit centred on the axis.
        a.box.shift((a.box.ascent - a.box.descent) / 2 - axis(st));
        return a;
    }

    Atom accent(char32_t cp, bool wide, Style st, Variant variant)
    {
        Atom a;
        // Cramped, as something is about to stand on top of it.
        Box body = argument(Style { st.level, true }, variant);
        quint32 id = 0;
        if (!f.glyph(cp, &id)) {
            failed = true;
            return a;
        }
        const qreal s = size(st);
        // A wide accent grows over its whole argument: a bigger variant, or one built from
        // parts (an arrow) when none is wide enough.
        const Box mark = wide ? stretched(cp, body.width, st, true) : f.glyphBox(id, s);
        if (failed)
            return a;
        const qreal accentBase = c(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, st);
        // The font draws its accents to suit letters of `accentBase` height, so only what the
        // argument has beyond that is added: a height of 12 over a base of 8 lifts the mark by 4.
        // Lower letters leave it where it is.
        const qreal lift = std::max<qreal>(0, body.ascent - accentBase);
        // A lone letter has a point of its own for accents, which in a slanted letter is not its
        // middle. Anything longer takes the mark over its centre.
        const qreal bodyAttach = body.glyphs.size() == 1
            ? f.topAccent(body.glyphs.front().id, s, body.width / 2)
            : body.width / 2;
        const qreal markAttach = mark.glyphs.size() == 1
            ? f.topAccent(mark.glyphs.front().id, s, mark.width / 2)
            : mark.width / 2;
        Box box;
        // Only the argument counts for the width: a mark that is wider hangs over on both sides
        // without pushing the neighbours away.
        box.width = body.width;
        box.place(body, QPointF(0, 0));
        box.place(mark, QPointF(bodyAttach - markAttach, -lift));
        box.ascent = std::max(body.ascent, mark.ascent + lift);
        box.descent = body.descent;
        // Kept along with `isChar`, so that a script after an accented letter sits where it would
        // without the accent.
        box.italic = body.italic;
        a.box = box;
        a.isChar = body.glyphs.size() == 1;
        return a;
    }

    Box bar(const Box& body, bool over, Style st)
    {
        const qreal t = c(over ? HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS
                               : HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS,
            st);
        const qreal gap = c(over ? HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP
                                 : HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP,
            st);
        const qreal extra = c(over ? HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER
                                   : HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER,
            st);
        // Starts from a copy, so the argument's ink, width and italic correction are taken over;
        // only a line and more height or depth are added.
        Box box = body;
        if (over) {
            // With a height of 10, a gap of 2 and a line of 1, the line reaches from 13 to 12
            // above the baseline, and the ascent is 13 plus the extra room the font asks for above
            // it.
            box.rules.push_back(QRectF(0, -(body.ascent + gap + t), body.width, t));
            box.ascent = body.ascent + gap + t + extra;
        } else {
            box.rules.push_back(QRectF(0, body.descent + gap, body.width, t));
            box.descent = body.descent + gap + t + extra;
        }
        return box;
    }

    // Puts one box over another, with or without a line. `up` and `down` are the distances of
    // their baselines from the fraction's own: first what the font suggests, then more if the
    // parts would come too near.
    Box fraction(const Box& num, const Box& den, Style st, bool rule)
    {
        const bool display = st.display();
        const qreal a = axis(st);
        const qreal t = rule ? c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st) : 0;
        qreal up;
        qreal down;
        if (rule) {
            up = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                           : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP,
                st);
            down = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                             : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN,
                st);
            const qreal gapNum = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                           : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN,
                st);
            const qreal gapDen
                = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                            : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN,
                    st);
            // The line is centred on the axis. With the axis at 4, a line of 1, a gap of 1 and a
            // numerator depth of 3, its baseline must be at least 8.5 up.
            up = std::max(up, a + t / 2 + gapNum + num.descent);
            // The lower edge of the line is at 3.5 in the same example, so a denominator 10 high
            // with a gap of 1 goes down by at least 7.5.
            down = std::max(down, den.ascent + gapDen - (a - t / 2));
        } else {
            up = c(display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP
                           : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP,
                st);
            down = c(display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                             : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN,
                st);
            const qreal gap = c(display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN
                                        : HB_OT_MATH_CONSTANT_STACK_GAP_MIN,
                st);
            // The free space between the numerator's bottom and the denominator's top. With 8 up,
            // a depth of 2, a height of 7 and 5 down it is 6 - 2 = 4; if 5 is asked, each part
            // moves away by 0.5.
            const qreal actual = (up - num.descent) - (den.ascent - down);
            if (actual < gap) {
                up += (gap - actual) / 2;
                down += (gap - actual) / 2;
            }
        }
        // Room at both sides, so that two fractions side by side do not run into one. The line
        // goes halfway into it and so is a little longer than the wider part.
        const qreal pad = size(st) * 0.12;
        const qreal width = std::max(num.width, den.width) + 2 * pad;
        Box box;
        box.width = width;
        box.place(num, QPointF((width - num.width) / 2, -up));
        box.place(den, QPointF((width - den.width) / 2, down));
        if (rule)
            box.rules.push_back(QRectF(pad / 2, -(a + t / 2), width - pad, t));
        box.ascent = up + num.ascent;
        box.descent = down + den.descent;
        return box;
    }

    // The root sign with its bar over `body`; `degree` may be null. The sign is chosen to cover
    // the body, the gap and the bar, and is usually taller than that, since the font has only
    // certain sizes.
    Box radical(const Box& body, const Box* degree, Style st)
    {
        const qreal gap = c(st.display() ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                         : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP,
            st);
        const qreal t = c(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, st);
        const qreal extra = c(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, st);
        const qreal target = body.ascent + body.descent + gap + t;
        Box sign = stretched(0x221A, target, st, false);
        if (failed)
            return {};
        const qreal signHeight = sign.ascent + sign.descent;
        // Extra height of the chosen sign goes half above, half below the body.
        const qreal slack = std::max<qreal>(0, signHeight - target) / 2;
        // The bar's upper edge. With a body of 10 and 2, a gap of 1 and a bar of 1, 14 are needed;
        // a sign 16 high has 2 over, half of which goes above: 13.
        const qreal top = body.ascent + gap + slack + t;
        // Brings the top of the sign to the top of the bar. In the example the sign then goes 3
        // down, 1 further than the body.
        sign.shift(sign.ascent - top);

        Box box;
        qreal x = 0;
        if (degree) {
            const qreal before = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, st);
            const qreal after = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, st);
            // The font gives it as a percentage of the sign's height, counted from the sign's
            // lowest point.
            const qreal raise = f.percent(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT)
                / 100 * signHeight;
            // The depth is taken off so that the lowest point of the degree, not its baseline, is
            // at that height.
            box.place(*degree, QPointF(before, sign.descent - raise - degree->descent));
            box.ascent
                = std::max(box.ascent, raise - sign.descent + degree->descent + degree->ascent);
            // The second distance is usually negative and draws the sign in under the degree. The
            // sign is kept from starting left of the box.
            x = std::max<qreal>(0, before + degree->width + after);
        }
        box.place(sign, QPointF(x, 0));
        x += sign.width;
        // Begins 0.2 pixels inside the sign, so that no thin gap shows where the glyph and the
        // rectangle meet.
        box.rules.push_back(QRectF(x - 0.2, -top, body.width + 0.2, t));
        box.place(body, QPointF(x, 0));
        box.width = x + body.width;
        box.ascent = std::max(box.ascent, top + extra);
        box.descent = std::max(body.descent, sign.descent);
        return box;
    }

    // A glyph grown to cover `target` (its total height, or its width), from the font's size
    // variants or, when none is big enough, built from its assembly parts.
    Box stretched(char32_t cp, qreal target, Style st, bool horizontal)
    {
        // Three attempts: the plain glyph, the font's larger variants, and the glyph put together
        // from parts. It fails only when the character is missing; when all is too small the
        // largest is returned, so callers must measure what they get.
        quint32 id = 0;
        if (!f.glyph(cp, &id)) {
            failed = true;
            return {};
        }
        const qreal s = size(st);
        Box best = f.glyphBox(id, s);
        const auto extent
            = [horizontal](const Box& b) { return horizontal ? b.width : b.ascent + b.descent; };
        if (extent(best) >= target)
            return best;
        const auto parts = f.assembly(id, !horizontal);
        // After the loop `best` is the last variant looked at, which is what is returned below if
        // there are no parts.
        for (const auto& v : f.variants(id, !horizontal)) {
            const Box variant = f.glyphBox(v.glyph, s);
            // A wide glyph much wider than asked is built from its parts instead, to fit.
            if (extent(variant) >= target && horizontal && !parts.empty()
                && extent(variant) > target + s * 0.1)
                break;
            best = variant;
            if (extent(best) >= target)
                return best;
        }
        if (parts.empty())
            return best;
        qreal overlap = f.minOverlap(s, !horizontal);
        qreal fixed = 0;
        qreal extenders = 0;
        int fixedCount = 0;
        int extenderCount = 0;
        // Parts are of two kinds: those that occur once, such as tips and a middle, and extenders
        // that may be repeated as often as needed.
        for (const auto& p : parts) {
            if (p.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) {
                extenders += f.units(p.full_advance, s);
                ++extenderCount;
            } else {
                fixed += f.units(p.full_advance, s);
                ++fixedCount;
            }
        }
        int repeats = 0;
        // The length with `r` copies of each extender: n parts have n - 1 joints, and each joint
        // loses one overlap. With fixed parts of 10 in two pieces, an extender of 4 and an overlap
        // of 1, no copy gives 9 and three give 10 + 12 - 4 = 18.
        const auto total = [&](int r) {
            const int n = fixedCount + r * extenderCount;
            return fixed + r * extenders - std::max(0, n - 1) * overlap;
        };
        // For a target of 17 the example stops at three copies, as two give only 15. The limit of
        // 64 bounds the number of glyphs; beyond it the result stays shorter than asked.
        while (extenderCount > 0 && total(repeats) < target && repeats < 64)
            ++repeats;
        if (horizontal) {
            // Parts may overlap more than the least, as far as their connectors reach: a wide
            // glyph (a brace, an arrow) then ends where its target does, not a part beyond.
            const int joints = fixedCount + repeats * extenderCount - 1;
            // The most by which the parts may overlap: at each joint the shorter of the two
            // connectors that meet there, and of all joints the least, since one overlap is used
            // for all.
            qreal connector = std::numeric_limits<qreal>::infinity();
            const hb_ot_math_glyph_part_t* previous = nullptr;
            for (const auto& p : parts) {
                const int count = (p.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) ? repeats : 1;
                for (int i = 0; i < count; ++i) {
                    if (previous)
                        connector = std::min(connector,
                            f.units(
                                std::min(previous->end_connector_length, p.start_connector_length),
                                s));
                    previous = &p;
                }
            }
            // Spreads the surplus over the joints. 18 for a target of 17 with 4 joints raises the
            // overlap by 0.25, if the connectors are long enough for that.
            if (joints > 0 && total(repeats) > target && connector > overlap)
                overlap += std::min((total(repeats) - target) / joints, connector - overlap);
        }
        Box box;
        qreal y = 0; // distance from the start: the bottom (upwards) or the left edge
        // The order and the number of copies must be the same as in the loop that measured the
        // connectors.
        for (const auto& p : parts) {
            const int count = (p.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) ? repeats : 1;
            for (int i = 0; i < count; ++i) {
                const Box g = f.glyphBox(p.glyph, s);
                if (horizontal) {
                    // Parts of a wide glyph keep their own baseline.
                    box.place(g, QPointF(y, 0));
                    box.ascent = std::max(box.ascent, g.ascent);
                    box.descent = std::max(box.descent, g.descent);
                } else {
                    const qreal bottom = f.inkBottom(p.glyph, s);
                    // Places the part with the lowest point of its ink, not its baseline, at the
                    // height reached so far.
                    box.place(g, QPointF(0, -(y - bottom)));
                    box.width = std::max(box.width, g.width);
                }
                y += f.units(p.full_advance, s) - overlap;
            }
        }
        if (horizontal) {
            // The last turn took off an overlap although no part follows; this gives it back.
            box.width = y + overlap;
            return box;
        }
        // The built glyph stands on the baseline with no depth, unlike a plain one. The callers
        // that ask for height shift it to where they need it, so they do not depend on this.
        box.ascent = y + overlap;
        box.descent = 0;
        return box;
    }

    // A bracket of about the height `target`, centred on the axis.
    Box stretchedDelimiter(char32_t cp, qreal target, Style st)
    {
        // A dot, as in \left., is a bracket that is not drawn: a little room and no ink.
        if (cp == '.')
            return Box { size(st) * 0.12, 0, 0, 0, {}, {} };
        Box d = stretched(cp, target, st, false);
        d.shift((d.ascent - d.descent) / 2 - axis(st));
        return d;
    }

    // Reads a delimiter after \left, \right, \big and the like.
    char32_t delimiter()
    {
        // A return of 0 goes together with `failed`. Other characters are passed on unchecked; one
        // that the font lacks fails later in `stretched`.
        skipSpaces();
        if (atEnd()) {
            failed = true;
            return 0;
        }
        const Token t = peek();
        ++pos;
        if (t.kind == Token::Kind::Char) {
            // "<" and ">" mean angle brackets in this place, not the comparison signs.
            if (t.ch == '<')
                return 0x27E8;
            if (t.ch == '>')
                return 0x27E9;
            return t.ch;
        }
        if (t.kind == Token::Kind::Command) {
            if (const auto s = symbols().constFind(t.name); s != symbols().constEnd())
                return s->cp;
        }
        failed = true;
        return 0;
    }

    // Puts brackets around a finished box. A 0 for a side means none there, with no room taken
    // either, as on the right of a `cases`.
    Box fenced(char32_t left, const Box& inner, char32_t right, Style st)
    {
        const qreal a = axis(st);
        // Brackets are symmetrical about the axis, so the side of the content that reaches further
        // from it decides for both.
        const qreal delta = std::max(inner.ascent - a, inner.descent + a);
        // They may fall a little short: they cover 90.1 percent, or all but half an em if that is
        // more. At size 16, a reach of 9 asks for about 16.2 of 18, and a reach of 100 asks for
        // 192 of 200.
        const qreal target = std::max(2 * delta * 0.901, 2 * delta - size(st) * 0.5);
        Box box;
        qreal x = 0;
        if (left != 0) {
            const Box l = stretchedDelimiter(left, target, st);
            box.place(l, QPointF(x, 0));
            x += l.width;
            box.ascent = std::max(box.ascent, l.ascent);
            box.descent = std::max(box.descent, l.descent);
        }
        box.place(inner, QPointF(x, 0));
        x += inner.width;
        if (right != 0) {
            const Box r = stretchedDelimiter(right, target, st);
            box.place(r, QPointF(x, 0));
            x += r.width;
            box.ascent = std::max(box.ascent, r.ascent);
            box.descent = std::max(box.descent, r.descent);
        }
        box.width = x;
        box.ascent = std::max(box.ascent, inner.ascent);
        box.descent = std::max(box.descent, inner.descent);
        return box;
    }

    // \left ... \right with any number of \middle between. The sections are collected first and
    // the brackets drawn afterwards, because their common height depends on the tallest section.
    Box leftRight(Style st, Variant variant)
    {
        std::vector<char32_t> delims { delimiter() };
        std::vector<Box> parts;
        while (!failed) {
            // Each section starts with fresh copies, so a style or font switch ends at the next
            // \middle.
            Style inner = st;
            Variant v = variant;
            parts.push_back(hlist(parseList(inner, v, Stop::Right), st));
            if (atEnd()) {
                failed = true;
                break;
            }
            // Only \right and \middle end such a list before the end of the tokens, so what is not
            // the one is the other.
            const bool right = peek().name == QLatin1String("right");
            ++pos;
            delims.push_back(delimiter());
            if (right)
                break;
        }
        if (failed)
            return {};
        qreal ascent = 0;
        qreal descent = 0;
        for (const Box& p : parts) {
            ascent = std::max(ascent, p.ascent);
            descent = std::max(descent, p.descent);
        }
        const qreal a = axis(st);
        const qreal delta = std::max(ascent - a, descent + a);
        const qreal target = std::max(2 * delta * 0.901, 2 * delta - size(st) * 0.5);
        Box box;
        qreal x = 0;
        // There is one bracket more than there are sections: bracket, section, bracket, and so on
        // up to the last bracket.
        for (std::size_t i = 0; i < delims.size(); ++i) {
            const Box d = stretchedDelimiter(delims[i], target, st);
            box.place(d, QPointF(x, 0));
            x += d.width;
            box.ascent = std::max(box.ascent, d.ascent);
            box.descent = std::max(box.descent, d.descent);
            if (i < parts.size()) {
                box.place(parts[i], QPointF(x, 0));
                x += parts[i].width;
            }
        }
        box.width = x;
        box.ascent = std::max(box.ascent, ascent);
        box.descent = std::max(box.descent, descent);
        return box;
    }

    // \begin{name} ... \end{name}: reads the cells into boxes, then measures columns, places rows,
    // adds lines and finally the brackets the name calls for.
    Atom environment(Style st, Variant variant)
    {
        Atom a;
        a.cls = Cls::Inner;
        const QString name = rawGroup();
        if (failed)
            return a;
        // An array's column letters, and the column each vertical rule of it stands before
        // (the column count for a rule after the last).
        QString columns;
        std::vector<std::size_t> rulesBefore;
        if (name == QLatin1String("array")) {
            // For {c|cc} the letters are "ccc" and the line stands before column 1; for {|c|}
            // lines stand before 0 and 1, the latter being the end.
            for (const QChar ch : rawGroup()) {
                if (ch == QLatin1Char('|'))
                    rulesBefore.push_back(std::size_t(columns.size()));
                else if (!ch.isSpace())
                    columns += ch;
            }
        }
        static const QStringList known { QStringLiteral("matrix"), QStringLiteral("pmatrix"),
            QStringLiteral("bmatrix"), QStringLiteral("Bmatrix"), QStringLiteral("vmatrix"),
            QStringLiteral("Vmatrix"), QStringLiteral("smallmatrix"), QStringLiteral("cases"),
            QStringLiteral("dcases"), QStringLiteral("rcases"), QStringLiteral("drcases"),
            QStringLiteral("aligned"), QStringLiteral("align"), QStringLiteral("align*"),
            QStringLiteral("gathered"), QStringLiteral("gather"), QStringLiteral("gather*"),
            QStringLiteral("split"), QStringLiteral("array") };
        // Checked before any cell is read. Names for which nothing is laid out make the formula
        // fail.
        if (!known.contains(name)) {
            failed = true;
            return a;
        }
        const bool aligned
            = name.startsWith(QLatin1String("align")) || name == QLatin1String("split");
        const bool cases = name.endsWith(QLatin1String("cases"));
        const bool rightBrace = name == QLatin1String("rcases") || name == QLatin1String("drcases");
        const bool gathered = name.startsWith(QLatin1String("gather"));
        // Cells of equations are in display style, those of a small matrix are no larger than
        // scripts, and the rest are no larger than text: in a grid that itself stands in a script
        // they stay at the script's level.
        Style cell = st;
        if (name == QLatin1String("smallmatrix"))
            cell.level = std::max(cell.level, 2);
        else if (aligned || gathered || name == QLatin1String("dcases")
            || name == QLatin1String("drcases"))
            cell.level = 0;
        else
            cell.level = std::max(cell.level, 1);

        std::vector<std::vector<Box>> rows(1);
        // Rules across the grid (\hline): the row each stands above, the row count for one
        // below the last. They stand only at the start of a row.
        std::vector<std::size_t> rulesAbove;
        // Must be called exactly when a new row has been opened: the last row is then the one that
        // the line stands above. An \hline further on in a row is an unknown command and fails.
        const auto takeRules = [&] {
            skipSpaces();
            while (isCommand("hline")) {
                rulesAbove.push_back(rows.size() - 1);
                ++pos;
                skipSpaces();
            }
        };
        // A \tag in a row numbers that row; the formula's own waits until the grid is done.
        std::optional<Box> formulaTag = std::exchange(tag, std::nullopt);
        std::vector<std::optional<Box>> rowTags;
        takeRules();
        while (!failed) {
            // New copies for every cell, so switches do not carry over "&".
            Style cs = cell;
            Variant v = variant;
            std::vector<Atom> atoms = parseList(cs, v, Stop::Cell);
            // In aligned rows the relation after & keeps its spacing on the left.
            if (aligned && rows.back().size() % 2 == 1 && !atoms.empty()) {
                // `hlist` puts no space before the first atom of a list. An empty ordinary atom in
                // front gives "=" its left side back, and lets a minus after "&" count as joining
                // two things.
                Atom empty;
                empty.cls = Cls::Ord;
                atoms.insert(atoms.begin(), empty);
            }
            rows.back().push_back(hlist(atoms, cs));
            if (atEnd()) {
                failed = true;
                break;
            }
            const Token t = peek();
            ++pos;
            if (t.kind == Token::Kind::Amp)
                continue;
            // One entry for each finished row, with or without a number, so that the indices match
            // those of `rows`. Taking the tag out makes room for one in the next row.
            rowTags.push_back(std::exchange(tag, std::nullopt));
            if (t.name == QLatin1String("\\") || t.name == QLatin1String("cr")) {
                rows.emplace_back();
                takeRules();
                continue;
            }
            // \end{name}
            const QString end = rawGroup();
            // The name has to be the one given to \begin; environments inside this one have been
            // read with their cells.
            if (end != name)
                failed = true;
            break;
        }
        tag = std::move(formulaTag);
        if (failed)
            return a;
        // A final \\ leaves an empty row behind.
        if (rows.size() > 1 && rows.back().size() == 1 && rows.back().front().width == 0
            && rows.back().front().glyphs.empty())
            rows.pop_back();

        // Rows may differ in length; the longest sets the number of columns, and missing cells are
        // left blank.
        std::size_t columnCount = 0;
        for (const auto& row : rows)
            columnCount = std::max(columnCount, row.size());
        std::vector<qreal> widths(columnCount, 0);
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].width);
        const qreal em = size(cell);
        // Equations alternate right and left, so that both sides meet at the "&". An array goes by
        // its letters, a column without one is centred, and so is one whose letter is neither "l"
        // nor "r".
        const auto alignment = [&](std::size_t column) -> char {
            if (aligned)
                return column % 2 == 0 ? 'r' : 'l';
            if (cases)
                return 'l';
            if (!columns.isEmpty() && column < std::size_t(columns.size()))
                return char(columns[qsizetype(column)].toLatin1());
            return 'c';
        };
        // In equations there is no gap inside a pair of columns, as the relation brings its own
        // space, and two ems between one pair and the next.
        const auto gapAfter = [&](std::size_t column) -> qreal {
            if (aligned)
                return column % 2 == 0 ? 0 : em * 2;
            if (cases)
                return em;
            return name == QLatin1String("smallmatrix") ? em * 0.55 : em;
        };
        // Rows between rules get a little more room, so the rules clear their ink.
        const qreal strutA = em * (rulesAbove.empty() ? 0.75 : 0.85);
        // Least height and depth of a row, which keep rows of low letters as far apart as others.
        // With an em of 16 and no lines, a matrix row takes 12 and 4.8, and with 3.2 between rows
        // the baselines are 20 apart.
        const qreal strutD = em * (rulesAbove.empty() ? 0.3 : 0.4);
        const qreal rowGap = (aligned || gathered) ? em * 0.3 : em * 0.2;
        Box grid;
        qreal y = 0; // baseline of the current row, from the grid's top
        qreal totalWidth = 0;
        for (std::size_t c = 0; c < columnCount; ++c)
            totalWidth += widths[c] + (c + 1 < columnCount ? gapAfter(c) : 0);
        std::vector<qreal> rowTops;
        std::vector<qreal> rowBottoms;
        // The width including row numbers. It is separate from `totalWidth`, so that lines and
        // columns are measured without them.
        qreal tagged = totalWidth;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            qreal ra = strutA;
            qreal rd = strutD;
            // Tall cells push their row open; the numbers above are only the least.
            for (const Box& b : rows[r]) {
                ra = std::max(ra, b.ascent);
                rd = std::max(rd, b.descent);
            }
            // Top and bottom of each row are kept for the horizontal lines, which go midway
            // between one row's bottom and the next one's top.
            rowTops.push_back(y);
            y += ra;
            // There can be one number entry more than rows, when an empty last row has been
            // dropped; going through the rows leaves it out.
            if (r < rowTags.size() && rowTags[r]) {
                const Box& number = *rowTags[r];
                grid.place(number, QPointF(totalWidth + 2 * base, y));
                tagged = std::max(tagged, totalWidth + 2 * base + number.width);
                ra = std::max(ra, number.ascent);
                rd = std::max(rd, number.descent);
            }
            qreal x = 0;
            for (std::size_t c = 0; c < columnCount; ++c) {
                if (c < rows[r].size()) {
                    const Box& b = rows[r][c];
                    const char align = alignment(c);
                    // How far the cell is moved within its column: all the free room for "r", none
                    // for "l", half for anything else.
                    const qreal dx = align == 'r' ? widths[c] - b.width
                        : align == 'l'            ? 0
                                                  : (widths[c] - b.width) / 2;
                    grid.place(b, QPointF(x + dx, y));
                }
                x += widths[c] + gapAfter(c);
            }
            y += rd;
            rowBottoms.push_back(y);
            if (r + 1 < rows.size())
                y += rowGap;
        }
        // Vertical rules run the grid's full height, in the middle of the gap between columns.
        const qreal ruleThickness = c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st);
        // The sum of the columns to its left and the gaps between them, then half the gap it
        // stands in. With columns of 10 and gaps of 16, a line before column 1 is at 18. Before
        // column 0 it is at the left edge, after the last at the right.
        for (const std::size_t before : rulesBefore) {
            qreal x = 0;
            for (std::size_t c = 0; c < before && c < columnCount; ++c)
                x += widths[c] + (c + 1 < before ? gapAfter(c) : 0);
            if (before > 0 && before < columnCount)
                x += gapAfter(before - 1) / 2;
            // Keeps the full thickness inside the grid, also when more columns were declared than
            // the rows have.
            x = std::clamp(
                x - ruleThickness / 2, 0.0, std::max<qreal>(0, totalWidth - ruleThickness));
            grid.rules.push_back(QRectF(x, 0, ruleThickness, y));
        }
        // Horizontal rules run the grid's full width with its padding, in the middle of the gap
        // between rows.
        const qreal pad = (aligned || gathered || cases) ? 0 : em * 0.1;
        for (const std::size_t above : rulesAbove) {
            const qreal at = above == 0 ? 0
                : above >= rows.size()  ? y
                                        : (rowBottoms[above - 1] + rowTops[above]) / 2;
            const qreal top
                = std::clamp(at - ruleThickness / 2, 0.0, std::max<qreal>(0, y - ruleThickness));
            grid.rules.push_back(QRectF(-pad, top, totalWidth + 2 * pad, ruleThickness));
        }
        grid.width = tagged;
        // Centred on the axis.
        const qreal ax = axis(st);
        // Rows were placed from the grid's top; move them up so the axis meets the middle.
        grid.shift(-(y / 2 + ax));
        // The shift above worked on extents that were still zero, so they are set here: the height
        // `y`, half on each side of the axis.
        grid.ascent = y / 2 + ax;
        grid.descent = y / 2 - ax;
        Box padded;
        padded.place(grid, QPointF(pad, 0));
        padded.width = grid.width + 2 * pad;
        padded.ascent = grid.ascent;
        padded.descent = grid.descent;

        // 0 means no bracket on that side. Names without brackets leave both at 0 and get the
        // padded grid as it is.
        char32_t left = 0;
        char32_t right = 0;
        if (name == QLatin1String("pmatrix")) {
            left = '(';
            right = ')';
        } else if (name == QLatin1String("bmatrix")) {
            left = '[';
            right = ']';
        } else if (name == QLatin1String("Bmatrix")) {
            left = '{';
            right = '}';
        } else if (name == QLatin1String("vmatrix")) {
            left = right = '|';
        } else if (name == QLatin1String("Vmatrix")) {
            left = right = 0x2016;
        } else if (rightBrace) {
            right = '}';
        } else if (cases) {
            left = '{';
        }
        if (left || right) {
            a.box = fenced(left, padded, right, st);
            // A little room after the content, on the side where `cases` has no brace.
            if (cases)
                a.box.width += em * 0.2;
        } else {
            a.box = padded;
        }
        return a;
    }

    // Superscripts, subscripts and primes after an atom.
    void attachScripts(std::vector<Atom>& atoms, Style st)
    {
        // Scripts with nothing before them, or after a space or an atom that already has its own,
        // hang on an empty atom. So {}^2 and a ^ at the start of a list are allowed.
        if (atoms.empty() || atoms.back().scripted) {
            Atom empty;
            empty.cls = Cls::Ord;
            atoms.push_back(empty);
        }
        Atom& nucleus = atoms.back();
        Box sup;
        Box sub;
        bool hasSup = false;
        bool hasSub = false;
        // Scripts start in the normal alphabet, whatever font switch is in force around them.
        Variant v = Variant::Normal;
        while (!atEnd() && !failed) {
            skipSpaces();
            if (atEnd())
                break;
            const Token t = peek();
            if (t.kind == Token::Kind::Char && t.ch == '\'' && !hasSup && !hasSub) {
                // The font draws its prime at superscript height already: it joins the nucleus.
                ++pos;
                const Box prime = charBox(0x2032, st);
                Box& body = nucleus.box;
                // The prime goes after the letter's overhang, which then becomes part of the
                // width: 8 wide with a correction of 1 and a prime of 3 makes 12. The correction
                // is cleared so that a superscript does not add it again.
                body.place(prime, QPointF(body.width + body.italic, 0));
                body.width += body.italic + prime.width;
                body.ascent = std::max(body.ascent, prime.ascent);
                body.italic = 0;
                continue;
            }
            // Sub- and superscript may come in either order, each once: x_1^2 and x^2_1 give the
            // same.
            if (t.kind == Token::Kind::Super && !hasSup) {
                ++pos;
                sup = argument(st.script(), v);
                hasSup = true;
                continue;
            }
            if (t.kind == Token::Kind::Sub && !hasSub) {
                ++pos;
                sub = argument(st.sub(), v);
                hasSub = true;
                continue;
            }
            if (t.kind == Token::Kind::Super || t.kind == Token::Kind::Sub)
                failed = true; // a double script
            break;
        }
        if (failed)
            return;
        // Scripts go above and below only if the atom is an operator that wants them there and the
        // style is display, or if it is a brace, which has them there in every style.
        nucleus.box = (nucleus.largeOp && nucleus.limits && (st.display() || nucleus.alwaysLimits))
            ? limits(nucleus.box, hasSup ? &sup : nullptr, hasSub ? &sub : nullptr, st)
            : scripts(nucleus, hasSup ? &sup : nullptr, hasSub ? &sub : nullptr, st);
        nucleus.scripted = true;
    }

    Box limits(const Box& op, const Box* sup, const Box* sub, Style st)
    {
        qreal width = op.width;
        if (sup)
            width = std::max(width, sup->width);
        if (sub)
            width = std::max(width, sub->width);
        Box box;
        box.width = width;
        box.place(op, QPointF((width - op.width) / 2, 0));
        box.ascent = op.ascent;
        box.descent = op.descent;
        if (sup) {
            // Two demands in one: a least gap to the ink and a least rise of the baseline. With a
            // gap of 2, a rise of 5 and a script depth of 1, the gap becomes 4 and the baseline is
            // 5 above the operator.
            const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, st),
                c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, st) - sup->descent);
            const qreal y = op.ascent + gap + sup->descent;
            // Half the slant to the right above, and half to the left below, so that the limits
            // follow a leaning operator.
            box.place(*sup, QPointF((width - sup->width) / 2 + op.italic / 2, -y));
            box.ascent = y + sup->ascent;
        }
        if (sub) {
            const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, st),
                c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, st) - sub->ascent);
            const qreal y = op.descent + gap + sub->ascent;
            box.place(*sub, QPointF((width - sub->width) / 2 - op.italic / 2, y));
            box.descent = y + sub->descent;
        }
        return box;
    }

    // Puts scripts at the right of a nucleus: first their heights, which do not depend on the
    // horizontal place, and then how close each may come.
    Box scripts(const Atom& nucleus, const Box* sup, const Box* sub, Style st)
    {
        const Box& base = nucleus.box;
        Style ss = st.script();
        // A single character takes its script shifts from the font alone; a bigger nucleus
        // lets them drop from its own top and bottom.
        const qreal dropSup
            = nucleus.isChar ? 0 : c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX, ss);
        const qreal dropSub
            = nucleus.isChar ? 0 : c(HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN, ss);
        qreal u = 0;
        qreal v = 0;
        if (sup) {
            // The highest of three wins: the font's usual raise, the top of a larger nucleus less
            // a drop, and what keeps the script's bottom above a least height. A single character
            // leaves the second out.
            u = std::max({ c(st.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                        : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP,
                               st),
                nucleus.isChar ? 0.0 : base.ascent - dropSup,
                sup->descent + c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, st) });
        }
        if (sub) {
            // The same downwards: the usual drop, the bottom of a larger nucleus plus a bit, and
            // what keeps the script's top from rising too high.
            v = std::max({ c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, st),
                nucleus.isChar ? 0.0 : base.descent + dropSub,
                sub->ascent - c(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, st) });
        }
        if (sup && sub) {
            const qreal gapMin = c(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, st);
            // Between the superscript's bottom and the subscript's top. With 6 up, a depth of 1, a
            // height of 5 and 2 down it is 5 - 3 = 2; if 3 is asked, only the subscript moves, to
            // 3.
            const qreal gap = (u - sup->descent) - (sub->ascent - v);
            if (gap < gapMin)
                v += gapMin - gap;
        }
        Box box = base;
        qreal width = base.width;
        const qreal after = c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, st);
        // Scripts of a small nucleus keep clear of its ink, wherever its glyphs reach.
        const bool inkChecked = !nucleus.largeOp && !base.glyphs.empty() && base.glyphs.size() <= 4;
        if (sup) {
            qreal x = base.width + (nucleus.largeOp ? base.italic / 2 : base.italic);
            // Ink can only push the superscript further right here. Where the two share no height
            // there is no answer, and the advance decides.
            if (inkChecked)
                x = std::max(x, scriptClearance(base, *sup, -u, st).value_or(x));
            box.place(*sup, QPointF(x, -u));
            width = std::max(width, x + sup->width);
            box.ascent = std::max(box.ascent, u + sup->ascent);
        }
        if (sub) {
            // No italic correction here: the foot of a slanted letter is further left than its
            // top. For big operators half the slant is even taken off, to match what the
            // superscript gets.
            qreal x = base.width - (nucleus.largeOp ? base.italic / 2 : 0);
            if (inkChecked) {
                const std::optional<qreal> clear = scriptClearance(base, *sub, v, st);
                const Glyph& g = base.glyphs.front();
                // The height is where the top of the subscript meets the letter, counted from the
                // letter's own origin. The font answers only for single glyphs.
                const std::optional<qreal> cutIn = nucleus.isChar && base.glyphs.size() == 1
                    ? f.kerning(
                        g.id, HB_OT_MATH_KERN_BOTTOM_RIGHT, sub->ascent - v + g.pos.y(), g.size)
                    : std::nullopt;
                if (cutIn) {
                    // The font's cut-ins: the base's bottom right at the subscript's top, the
                    // subscript's top left at the base's bottom.
                    x += *cutIn;
                    if (sub->glyphs.size() == 1)
                        x += f.kerning(sub->glyphs.front().id, HB_OT_MATH_KERN_TOP_LEFT,
                                  v - base.descent + sub->glyphs.front().pos.y(),
                                  sub->glyphs.front().size)
                                 .value_or(0);
                    // The font's cut-ins are followed as long as the ink allows it; the ink has
                    // the last word.
                    x = std::max(x, clear.value_or(x));
                } else if (nucleus.slanted && base.glyphs.size() == 1) {
                    // Without cut-ins (and with the overhang of slanted letters counted into
                    // their advance) a subscript goes in under a letter's arm or bowl as far
                    // as the letter's ink allows.
                    x = clear.value_or(x);
                } else {
                    x = std::max(x, clear.value_or(x));
                }
            }
            box.place(*sub, QPointF(x, v));
            width = std::max(width, x + sub->width);
            box.descent = std::max(box.descent, v + sub->descent);
        }
        // The overhang is used up by now, so the italic correction is cleared. Whatever follows
        // begins after the wider script and the small space the font asks for.
        box.width = width + after;
        box.italic = 0;
        return box;
    }

    // The ink of a box's glyphs and rules in thin bands from `top` down; of a script only what
    // stands within its first em, as nothing further right can come near the nucleus.
    MathInkBands inkBands(const Box& box, QPointF offset, qreal top, qreal band, int count,
        qreal reach = std::numeric_limits<qreal>::infinity()) const
    {
        // `reach` is compared with the place inside the box, before the offset is added.
        MathInkBands bands(top, band, count);
        for (const Glyph& g : box.glyphs)
            if (g.pos.x() < reach)
                bands.add(f.outline(g.id, g.size), g.pos + offset);
        for (const Rule& r : box.rules)
            if (r.rect.left() < reach)
                bands.add({ QPolygonF(r.rect.translated(offset)) }, QPointF());
        return bands;
    }

    // The least x at which a script with its baseline at `y` (downwards) keeps a clear gap
    // from the ink of `base`; nothing when no ink of the two shares a height.
    std::optional<qreal> scriptClearance(
        const Box& base, const Box& script, qreal y, Style st) const
    {
        // The gap to keep is a tenth of an em and a band is half of that, so two bands up and down
        // make one gap in height as well. At size 20 these are 2 and 1 pixels, and a script 9 high
        // and 3 deep takes 12 + 4 + 1 = 17 bands.
        const qreal gap = size(st) * 0.1;
        const qreal band = gap / 2;
        const int reach = 2; // bands above and below that count as near
        const qreal top = y - script.ascent - reach * band;
        const qreal bands = std::ceil((script.ascent + script.descent) / band) + 2 * reach + 1;
        // Written as negations so that a value that is not a number is caught too. The limit keeps
        // a very tall script from asking for a huge table; its place is then left to the advance.
        if (!(band > 0) || !(bands <= 4096))
            return std::nullopt;
        const int count = int(bands);
        // Both tables get the same top, band height and count, which is what makes their indices
        // comparable.
        const MathInkBands baseInk = inkBands(base, QPointF(), top, band, count);
        const MathInkBands scriptInk = inkBands(script, QPointF(0, y), top, band, count, size(st));
        return baseInk.clearance(scriptInk, gap, reach);
    }

    // Joins atoms into one box from left to right. The list is taken by value because the classes
    // are changed in it.
    Box hlist(std::vector<Atom> atoms, Style st)
    {
        // A binary operator with nothing to join becomes an ordinary symbol.
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            if (atoms[i].cls != Cls::Bin)
                continue;
            // In -x and in a = -b the minus has nothing on its left to join and is set as a sign.
            // In a + -b the plus stays an operator, as another operator to its right does not
            // count against it, and the minus, finding an operator on its left, becomes a sign.
            const bool leftOk = i > 0
                && !(atoms[i - 1].cls == Cls::Bin || atoms[i - 1].cls == Cls::Op
                    || atoms[i - 1].cls == Cls::Rel || atoms[i - 1].cls == Cls::Open
                    || atoms[i - 1].cls == Cls::Punct);
            const bool rightOk = i + 1 < atoms.size()
                && !(atoms[i + 1].cls == Cls::Rel || atoms[i + 1].cls == Cls::Close
                    || atoms[i + 1].cls == Cls::Punct);
            if (!leftOk || !rightOk)
                atoms[i].cls = Cls::Ord;
        }
        Box box;
        const qreal mu = size(st) / 18;
        const Atom* previous = nullptr;
        for (const Atom& a : atoms) {
            // Spaces get no class spacing and do not become `previous`, so the atoms on both sides
            // still count as neighbours and have their usual space in addition to the written one.
            if (previous && !(a.box.glyphs.empty() && a.box.rules.empty() && a.scripted)) {
                // The row is the left atom, the column the right one. Relations have 5 mu on each
                // side, written negative, so it is dropped in scripts: at size 18, a = b is 10
                // pixels wider than its three glyphs.
                const int s = spacing[int(previous->cls)][int(a.cls)];
                if (s > 0 || (s < 0 && st.level <= 1))
                    box.width += std::abs(s) * mu;
            }
            box.place(a.box, QPointF(box.width, 0));
            box.width += a.box.width;
            box.ascent = std::max(box.ascent, a.box.ascent);
            box.descent = std::max(box.descent, a.box.descent);
            // Overwritten each time, so at the end it is that of the last atom.
            box.italic = a.box.italic;
            if (!(a.box.glyphs.empty() && a.box.rules.empty() && a.scripted))
                previous = &a;
        }
        // A lone character keeps its italic correction for scripts; longer lists do not.
        if (atoms.size() != 1)
            box.italic = 0;
        return box;
    }
};

// What a layout depends on. The colour the formula is drawn in is not part of it, since it is
// applied only when painting; colours chosen in the source are covered by the text.
struct CacheKey
{
    QString source;
    bool display;
    int size;
    bool operator==(const CacheKey&) const = default;
};
// Has to use the same fields as the comparison, so that equal keys have equal hashes.
struct CacheKeyHash
{
    std::size_t operator()(const CacheKey& k) const noexcept
    {
        return qHashMulti(0, k.source, k.display, k.size);
    }
};

// Typeset formulas by source, style and size: a streaming reply typesets each formula once.
class FormulaCache
{
public:
    // Moves the entry to the front, so the one unused for longest is at the back. Splicing keeps
    // list iterators valid, so the map needs no change. The pointer is good only while the lock is
    // held, as a later insert may remove the entry.
    std::shared_ptr<const MathFormula>* find(const CacheKey& key)
    {
        const auto it = m_map.find(key);
        if (it == m_map.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second);
        return &it->second->second;
    }
    void insert(const CacheKey& key, std::shared_ptr<const MathFormula> value)
    {
        // Two threads may typeset the same formula at once, since that happens outside the lock;
        // the first to finish is kept.
        if (m_map.count(key))
            return;
        m_order.emplace_front(key, std::move(value));
        m_map.emplace(key, m_order.begin());
        // Tested after adding, so at most 1024 remain. The map entry goes first, because its key
        // is read from the list's last element.
        if (m_map.size() > capacity) {
            m_map.erase(m_order.back().first);
            m_order.pop_back();
        }
    }
    // Taken by the callers around `find` and `insert`; the class itself does not lock.
    std::mutex lock;

private:
    static constexpr std::size_t capacity = 1024;
    using Entry = std::pair<CacheKey, std::shared_ptr<const MathFormula>>;
    // Most recently used first. The map points into this list.
    std::list<Entry> m_order;
    std::unordered_map<CacheKey, std::list<Entry>::iterator, CacheKeyHash> m_map;
};

} // namespace

namespace {

// A colour the source chose, kept readable on the background that the formula's own colour was
// made for: with a light formula colour (a dark theme) a dark choice is lifted toward white.
QColor mathReadableColor(QRgb chosen, const QColor& formulaColor)
{
    // Brightness as the eye weighs the three colours, green most and blue least, from the
    // components as they are stored.
    const auto luminance = [](const QColor& c) {
        return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    };
    QColor color = QColor::fromRgba(chosen);
    // A dark formula colour means a light background, and there the choice is left alone.
    if (luminance(formulaColor) < 0.5)
        return color;
    // Each step goes a fifth of the way to white. Pure blue starts at 0.07, reaches about 0.26 and
    // then 0.41, and stops after two steps; its hue stays recognisable.
    for (int step = 0; step < 10 && luminance(color) < 0.35; ++step)
        color = QColor::fromRgbF(color.redF() + (1 - color.redF()) * 0.2,
            color.greenF() + (1 - color.greenF()) * 0.2, color.blueF() + (1 - color.blueF()) * 0.2,
            color.alphaF());
    return color;
}

} // namespace

// Shares the finished box, which is not changed any more from here on.
MathFormula::MathFormula(std::shared_ptr<const Box> root)
    : m_root(std::move(root))
{
}

// Gives null when there is no font, when the source is blank, too long or cannot be typeset, or
// when the size is not positive. Callers show the source in that case.
std::shared_ptr<const MathFormula> MathFormula::typeset(
    const QString& source, bool display, qreal pixelSize)
{
    MathFont* font = MathFont::instance();
    if (!font || source.size() > maxLength || source.trimmed().isEmpty() || pixelSize <= 0)
        return nullptr;
    static FormulaCache cache;
    // The size in 64ths of a pixel, as in the font's caches, so that tiny differences between
    // computed sizes do not miss.
    const CacheKey key { source, display, qRound(pixelSize * 64) };
    {
        // The lock is let go before typesetting, so a long formula does not hold up other callers.
        std::lock_guard guard(cache.lock);
        // A pointer to a null entry is a hit too: the formula is known to fail and is not tried
        // again. This matters while a reply is still coming in and its text is laid out again and
        // again.
        if (auto* hit = cache.find(key))
            return *hit;
    }
    Typesetter typesetter(*font, source, pixelSize);
    Box box = typesetter.run(Style { display ? 0 : 1, false });
    std::shared_ptr<const MathFormula> result;
    // Source that draws nothing, such as only spaces, counts as a failure.
    if (!typesetter.failed && (!box.glyphs.empty() || !box.rules.empty()))
        result = std::make_shared<const MathFormula>(std::make_shared<const Box>(std::move(box)));
    std::lock_guard guard(cache.lock);
    cache.insert(key, result);
    return result;
}

// In pixels at the size asked for. These three are all that is needed to reserve room for the
// formula in a line.
qreal MathFormula::width() const { return m_root->width; }

qreal MathFormula::ascent() const { return m_root->ascent; }

qreal MathFormula::descent() const { return m_root->descent; }

// `baseline` is the left end of the formula's baseline, not its upper corner. `color` goes to what
// has no colour of its own, and also tells whether chosen colours need to be lightened.
void MathFormula::paint(QPainter* painter, QPointF baseline, const QColor& color) const
{
    MathFont* font = MathFont::instance();
    if (!font)
        return;
    painter->save();
    // One glyph run per size and colour.
    std::vector<std::pair<qreal, QRgb>> runs;
    // A glyph run has one font size and one pen, so the glyphs are sorted by both. A formula has
    // few such pairs, so a plain search through them is enough.
    for (const Glyph& g : m_root->glyphs)
        if (std::find(runs.begin(), runs.end(), std::pair(g.size, g.color)) == runs.end())
            runs.emplace_back(g.size, g.color);
    for (const auto& [s, rgb] : runs) {
        QVector<quint32> ids;
        QVector<QPointF> positions;
        for (const Glyph& g : m_root->glyphs) {
            // Comparing sizes exactly works here, as each value in `runs` was copied from one of
            // these glyphs.
            if (g.size != s || g.color != rgb)
                continue;
            ids.push_back(g.id);
            positions.push_back(g.pos);
        }
        QGlyphRun run;
        run.setRawFont(font->rawFont(s));
        run.setGlyphIndexes(ids);
        run.setPositions(positions);
        // Only chosen colours are adjusted; the formula's own was picked for its background.
        painter->setPen(rgb == 0 ? color : mathReadableColor(rgb, color));
        painter->drawGlyphRun(baseline, run);
    }
    // Lines are filled with a colour of their own and do not depend on the pen left over from the
    // last run.
    for (const Rule& r : m_root->rules)
        painter->fillRect(
            r.rect.translated(baseline), r.color == 0 ? color : mathReadableColor(r.color, color));
    painter->restore();
}

} // namespace VorixMath
