#include "MathFormula.h"

#include <hb-ot.h>
#include <hb.h>

#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace VorixMath {

struct Glyph
{
    quint32 id;
    QPointF pos; // of the glyph's origin, from the box's baseline start (y grows downwards)
    qreal size;
};

// A laid-out piece of a formula: its extent around its baseline and what it draws.
struct Box
{
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal italic = 0; // italic correction of a box that ends in one slanted glyph
    std::vector<Glyph> glyphs;
    std::vector<QRectF> rules;

    void place(const Box& other, QPointF offset)
    {
        for (const Glyph& g : other.glyphs)
            glyphs.push_back(Glyph { g.id, g.pos + offset, g.size });
        for (const QRectF& r : other.rules)
            rules.push_back(r.translated(offset));
    }
    void shift(qreal dy)
    {
        for (Glyph& g : glyphs)
            g.pos.ry() += dy;
        for (QRectF& r : rules)
            r.translate(0, dy);
        ascent -= dy;
        descent += dy;
    }
};

namespace {

// The mathematical font: HarfBuzz reads its MATH table (constants, italic corrections, accent
// positions, size variants and glyph assemblies), QRawFont draws its glyphs by index.
class MathFont
{
public:
    static MathFont* instance()
    {
        static MathFont* font = []() -> MathFont* {
            static const char* const paths[] = {
                "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
                "/usr/share/fonts/opentype/texgyre/texgyredejavu-math.otf",
                "/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf",
            };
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

    bool valid() const { return m_font && hb_ot_math_has_data(m_face) && m_upem > 0; }

    qreal constant(hb_ot_math_constant_t c, qreal size) const
    {
        return hb_ot_math_get_constant(m_font, c) * size / m_upem;
    }
    qreal percent(hb_ot_math_constant_t c) const { return hb_ot_math_get_constant(m_font, c); }

    bool glyph(char32_t cp, quint32* id) const
    {
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(m_font, cp, &g) || g == 0)
            return false;
        *id = g;
        return true;
    }

    Box glyphBox(quint32 id, qreal size) const
    {
        Box box;
        hb_glyph_extents_t ext {};
        hb_font_get_glyph_extents(m_font, id, &ext);
        const qreal k = size / m_upem;
        box.width = hb_font_get_glyph_h_advance(m_font, id) * k;
        box.ascent = std::max<qreal>(ext.y_bearing * k, 0);
        box.descent = std::max<qreal>(-(ext.y_bearing + ext.height) * k, 0);
        box.italic = hb_ot_math_get_glyph_italics_correction(m_font, id) * k;
        box.glyphs.push_back(Glyph { id, QPointF(0, 0), size });
        return box;
    }

    // Ink bottom of a glyph in font units, y up.
    qreal inkBottom(quint32 id, qreal size) const
    {
        hb_glyph_extents_t ext {};
        hb_font_get_glyph_extents(m_font, id, &ext);
        return (ext.y_bearing + ext.height) * size / m_upem;
    }

    qreal topAccent(quint32 id, qreal size, qreal fallback) const
    {
        const hb_position_t a = hb_ot_math_get_glyph_top_accent_attachment(m_font, id);
        const qreal advance = hb_font_get_glyph_h_advance(m_font, id);
        // HarfBuzz answers half the advance when the font gives no position.
        if (a == hb_position_t(advance / 2))
            return fallback;
        return a * size / m_upem;
    }

    std::vector<hb_ot_math_glyph_variant_t> variants(quint32 id, bool vertical) const
    {
        hb_ot_math_glyph_variant_t list[32];
        unsigned count = 32;
        hb_ot_math_get_glyph_variants(
            m_font, id, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0, &count, list);
        return std::vector<hb_ot_math_glyph_variant_t>(list, list + count);
    }

    std::vector<hb_ot_math_glyph_part_t> assembly(quint32 id, bool vertical) const
    {
        hb_ot_math_glyph_part_t parts[16];
        unsigned count = 16;
        hb_ot_math_get_glyph_assembly(
            m_font, id, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0, &count, parts, nullptr);
        return std::vector<hb_ot_math_glyph_part_t>(parts, parts + count);
    }

    // The right edge of a glyph's ink between two heights (y down from the baseline), or
    // nothing when it has no ink there.
    std::optional<qreal> inkRight(quint32 id, qreal size, qreal top, qreal bottom) const
    {
        const QPainterPath outline = rawFont(size).pathForGlyph(id);
        const QRectF bounds = outline.boundingRect();
        QPainterPath band;
        band.addRect(QRectF(bounds.left() - 1, top, bounds.width() + 2, bottom - top));
        const QRectF ink = outline.intersected(band).boundingRect();
        if (ink.isEmpty())
            return std::nullopt;
        return ink.right();
    }

    qreal minOverlap(qreal size, bool vertical) const
    {
        return hb_ot_math_get_min_connector_overlap(
                   m_font, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR)
            * size / m_upem;
    }
    qreal units(qreal value, qreal size) const { return value * size / m_upem; }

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
    explicit MathFont(QByteArray data)
        : m_data(std::move(data))
    {
        hb_blob_t* blob = hb_blob_create(
            m_data.constData(), unsigned(m_data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        m_face = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        m_font = hb_font_create(m_face);
        m_upem = int(hb_face_get_upem(m_face));
        hb_font_set_scale(m_font, m_upem, m_upem);
    }

    QByteArray m_data;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    int m_upem = 0;
    mutable std::mutex m_rawLock;
    mutable QHash<int, QRawFont> m_raw;
};

enum class Cls { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };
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

struct Sym
{
    char32_t cp;
    Cls cls;
};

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
        for (int i = 0; i < 25; ++i)
            add(lower[i], 0x1D6FC + i, Cls::Ord);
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
                { "gtrsim", 0x2273 }, { "nless", 0x226E }, { "ngtr", 0x226F } })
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
        for (const auto& [n, c] : std::initializer_list<std::pair<const char*, char32_t>> {
                 { "langle", 0x27E8 }, { "lfloor", 0x230A }, { "lceil", 0x2308 }, { "lvert", '|' },
                 { "lVert", 0x2016 }, { "{", '{' }, { "lbrace", '{' } })
            add(n, c, Cls::Open);
        for (const auto& [n, c] : std::initializer_list<std::pair<const char*, char32_t>> {
                 { "rangle", 0x27E9 }, { "rfloor", 0x230B }, { "rceil", 0x2309 }, { "rvert", '|' },
                 { "rVert", 0x2016 }, { "}", '}' }, { "rbrace", '}' } })
            add(n, c, Cls::Close);
        add("colon", ':', Cls::Punct);
        return t;
    }();
    return table;
}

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

struct Accent
{
    char32_t cp;
    bool wide;
};

const QHash<QString, Accent>& accents()
{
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
        if (digit)
            return c;
        if (c == 'h')
            return 0x210E;
        return (upper ? 0x1D434 : 0x1D44E) + i;
    case Variant::Roman:
        return c;
    case Variant::Bold:
        return digit ? 0x1D7CE + i : (upper ? 0x1D400 : 0x1D41A) + i;
    case Variant::BoldItalic:
        return digit ? 0x1D7CE + i : (upper ? 0x1D468 : 0x1D482) + i;
    case Variant::DoubleStruck: {
        if (digit)
            return 0x1D7D8 + i;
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

struct Token
{
    enum class Kind { Command, Char, Open, Close, Super, Sub, Space, Amp };
    Kind kind;
    QString name; // command name without the backslash
    char32_t ch = 0;
};

QVector<Token> tokenize(const QString& source)
{
    QVector<Token> out;
    const QVector<uint> cps = source.toUcs4();
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == '\\') {
            if (i + 1 >= cps.size()) {
                out.push_back({ Token::Kind::Char, {}, '\\' });
                break;
            }
            const char32_t n = cps[i + 1];
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                qsizetype j = i + 1;
                QString name;
                while (j < cps.size()
                    && ((cps[j] >= 'a' && cps[j] <= 'z') || (cps[j] >= 'A' && cps[j] <= 'Z')))
                    name += QChar(char16_t(cps[j++]));
                out.push_back({ Token::Kind::Command, name, 0 });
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
    int level = 1;
    bool cramped = false;
    Style script() const { return Style { level < 2 ? 2 : 3, cramped }; }
    Style sub() const { return Style { level < 2 ? 2 : 3, true }; }
    Style numerator() const { return Style { level == 0 ? 1 : level == 1 ? 2 : 3, cramped }; }
    Style denominator() const { return Style { level == 0 ? 1 : level == 1 ? 2 : 3, true }; }
    bool display() const { return level == 0; }
};

struct Atom
{
    Cls cls = Cls::Ord;
    Box box;
    bool isChar = false;
    bool largeOp = false;
    bool limits = false;
    bool scripted = false;
};

class Typesetter
{
public:
    Typesetter(const MathFont& font, const QString& source, qreal base)
        : f(font)
        , toks(tokenize(source))
        , base(base)
    {
    }

    bool failed = false;

    Box run(Style st)
    {
        Variant v = Variant::Normal;
        std::vector<Atom> atoms = parseList(st, v, Stop::End);
        if (pos < toks.size())
            failed = true; // an unmatched closing brace or environment end
        return hlist(atoms, st);
    }

private:
    enum class Stop { End, Group, Right, Cell };

    const MathFont& f;
    QVector<Token> toks;
    qsizetype pos = 0;
    qreal base;
    int depth = 0;

    // Lists and atoms call each other once per nested group, argument or script. Each level
    // takes stack and copies every glyph below it, so nesting is bounded: a deeper formula fails
    // and is shown as its source.
    class Nesting
    {
    public:
        explicit Nesting(Typesetter& typesetter)
            : m_depth(++typesetter.depth)
            , m_typesetter(typesetter)
        {
        }
        ~Nesting() { --m_typesetter.depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        bool tooDeep() const { return m_depth > MathFormula::maxNesting; }

    private:
        int m_depth;
        Typesetter& m_typesetter;
    };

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
    qreal c(hb_ot_math_constant_t k, Style st) const { return f.constant(k, size(st)); }
    qreal axis(Style st) const { return c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, st); }

    bool atEnd() const { return pos >= toks.size(); }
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

    Box charBox(char32_t cp, Style st)
    {
        quint32 id = 0;
        if (!f.glyph(cp, &id)) {
            failed = true;
            return {};
        }
        return f.glyphBox(id, size(st));
    }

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
        return a;
    }

    // What the list parser stopped at is left for the caller to consume.
    bool stopsAt(Stop stop) const
    {
        if (atEnd())
            return true;
        const Token& t = peek();
        switch (stop) {
        case Stop::End:
            return false;
        case Stop::Group:
            return t.kind == Token::Kind::Close;
        case Stop::Right:
            return t.kind == Token::Kind::Command
                && (t.name == QLatin1String("right") || t.name == QLatin1String("middle"));
        case Stop::Cell:
            return t.kind == Token::Kind::Amp
                || (t.kind == Token::Kind::Command
                    && (t.name == QLatin1String("\\") || t.name == QLatin1String("end")
                        || t.name == QLatin1String("cr")));
        }
        return false;
    }

    std::vector<Atom> parseList(Style& st, Variant& variant, Stop stop)
    {
        const Nesting nesting(*this);
        std::vector<Atom> atoms;
        if (nesting.tooDeep()) {
            failed = true;
            return atoms;
        }
        while (!failed) {
            skipSpaces();
            if (stopsAt(stop))
                break;
            const Token t = peek();
            if (t.kind == Token::Kind::Close) {
                failed = true;
                break;
            }
            if (t.kind == Token::Kind::Super || t.kind == Token::Kind::Sub
                || (t.kind == Token::Kind::Char && t.ch == '\'')) {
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
                    st.level = n.startsWith(QLatin1String("display")) ? 0
                        : n.startsWith(QLatin1String("text"))         ? 1
                        : n.startsWith(QLatin1String("scriptscript")) ? 3
                                                                      : 2;
                    continue;
                }
                if (n == QLatin1String("limits") || n == QLatin1String("nolimits")) {
                    ++pos;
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
            }
            Atom atom = parseAtom(st, variant);
            if (failed)
                break;
            atoms.push_back(std::move(atom));
        }
        return atoms;
    }

    // One argument: a braced group or a single token.
    Box argument(Style st, Variant variant)
    {
        skipSpaces();
        if (atEnd()) {
            failed = true;
            return {};
        }
        if (peek().kind == Token::Kind::Open) {
            ++pos;
            std::vector<Atom> atoms = parseList(st, variant, Stop::Group);
            if (atEnd()) {
                failed = true;
                return {};
            }
            ++pos;
            return hlist(atoms, st);
        }
        Atom a = parseAtom(st, variant);
        return a.box;
    }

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

    Box textBox(const QString& text, Style st, Variant variant)
    {
        Box box;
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
        const Nesting nesting(*this);
        Atom a;
        // A command that takes what follows (\not, a root's degree) may stand at the very end.
        if (atEnd() || nesting.tooDeep()) {
            failed = true;
            return a;
        }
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
            --pos;
            a.box = argument(st, variant);
            a.cls = Cls::Ord;
            return a;
        }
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

    Atom spaceAtom(qreal mu, Style st)
    {
        Atom a;
        a.cls = Cls::Ord;
        a.box.width = mu * size(st) / 18;
        a.scripted = true; // spaces take no scripts and no class spacing
        return a;
    }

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
            a.box = argument(st, *font);
            return a;
        }
        if (n == QLatin1String("frac") || n == QLatin1String("dfrac") || n == QLatin1String("tfrac")
            || n == QLatin1String("cfrac")) {
            Style fs = st;
            if (n == QLatin1String("dfrac") || n == QLatin1String("cfrac"))
                fs.level = 0;
            if (n == QLatin1String("tfrac"))
                fs.level = std::max(fs.level, 1);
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
            a.box = d == 0 ? Box {} : stretchedDelimiter(d, big->first * size(st), st);
            a.cls = big->second;
            return a;
        }
        if (n == QLatin1String("begin"))
            return environment(st, variant);
        if (n == QLatin1String("not")) {
            Atom next = parseAtom(st, variant);
            Box slash = charBox(0x338, st);
            next.box.place(slash, QPointF((next.box.width - slash.width) / 2, 0));
            return next;
        }
        failed = true;
        return a;
    }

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
            for (const auto& v : f.variants(id, true)) {
                id = v.glyph;
                if (f.units(v.advance, s) >= min)
                    break;
            }
        }
        a.box = f.glyphBox(id, s);
        // Operators sit centred on the axis.
        a.box.shift((a.box.ascent - a.box.descent) / 2 - axis(st));
        return a;
    }

    Atom accent(char32_t cp, bool wide, Style st, Variant variant)
    {
        Atom a;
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
        const qreal lift = std::max<qreal>(0, body.ascent - accentBase);
        const qreal bodyAttach = body.glyphs.size() == 1
            ? f.topAccent(body.glyphs.front().id, s, body.width / 2)
            : body.width / 2;
        const qreal markAttach = mark.glyphs.size() == 1
            ? f.topAccent(mark.glyphs.front().id, s, mark.width / 2)
            : mark.width / 2;
        Box box;
        box.width = body.width;
        box.place(body, QPointF(0, 0));
        box.place(mark, QPointF(bodyAttach - markAttach, -lift));
        box.ascent = std::max(body.ascent, mark.ascent + lift);
        box.descent = body.descent;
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
        Box box = body;
        if (over) {
            box.rules.push_back(QRectF(0, -(body.ascent + gap + t), body.width, t));
            box.ascent = body.ascent + gap + t + extra;
        } else {
            box.rules.push_back(QRectF(0, body.descent + gap, body.width, t));
            box.descent = body.descent + gap + t + extra;
        }
        return box;
    }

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
            up = std::max(up, a + t / 2 + gapNum + num.descent);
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
            const qreal actual = (up - num.descent) - (den.ascent - down);
            if (actual < gap) {
                up += (gap - actual) / 2;
                down += (gap - actual) / 2;
            }
        }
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
        const qreal top = body.ascent + gap + slack + t;
        sign.shift(sign.ascent - top);

        Box box;
        qreal x = 0;
        if (degree) {
            const qreal before = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, st);
            const qreal after = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, st);
            const qreal raise = f.percent(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT)
                / 100 * signHeight;
            box.place(*degree, QPointF(before, sign.descent - raise - degree->descent));
            box.ascent
                = std::max(box.ascent, raise - sign.descent + degree->descent + degree->ascent);
            x = std::max<qreal>(0, before + degree->width + after);
        }
        box.place(sign, QPointF(x, 0));
        x += sign.width;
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
        for (const auto& v : f.variants(id, !horizontal)) {
            best = f.glyphBox(v.glyph, s);
            if (extent(best) >= target)
                return best;
        }
        const auto parts = f.assembly(id, !horizontal);
        if (parts.empty())
            return best;
        const qreal overlap = f.minOverlap(s, !horizontal);
        qreal fixed = 0;
        qreal extenders = 0;
        int fixedCount = 0;
        int extenderCount = 0;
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
        const auto total = [&](int r) {
            const int n = fixedCount + r * extenderCount;
            return fixed + r * extenders - std::max(0, n - 1) * overlap;
        };
        while (extenderCount > 0 && total(repeats) < target && repeats < 64)
            ++repeats;
        Box box;
        qreal y = 0; // distance from the start: the bottom (upwards) or the left edge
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
                    box.place(g, QPointF(0, -(y - bottom)));
                    box.width = std::max(box.width, g.width);
                }
                y += f.units(p.full_advance, s) - overlap;
            }
        }
        if (horizontal) {
            box.width = y + overlap;
            return box;
        }
        box.ascent = y + overlap;
        box.descent = 0;
        return box;
    }

    Box stretchedDelimiter(char32_t cp, qreal target, Style st)
    {
        if (cp == '.')
            return Box { size(st) * 0.12, 0, 0, 0, {}, {} };
        Box d = stretched(cp, target, st, false);
        d.shift((d.ascent - d.descent) / 2 - axis(st));
        return d;
    }

    // Reads a delimiter after \left, \right, \big and the like.
    char32_t delimiter()
    {
        skipSpaces();
        if (atEnd()) {
            failed = true;
            return 0;
        }
        const Token t = peek();
        ++pos;
        if (t.kind == Token::Kind::Char) {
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

    Box fenced(char32_t left, const Box& inner, char32_t right, Style st)
    {
        const qreal a = axis(st);
        const qreal delta = std::max(inner.ascent - a, inner.descent + a);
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

    Box leftRight(Style st, Variant variant)
    {
        std::vector<char32_t> delims { delimiter() };
        std::vector<Box> parts;
        while (!failed) {
            Style inner = st;
            Variant v = variant;
            parts.push_back(hlist(parseList(inner, v, Stop::Right), st));
            if (atEnd()) {
                failed = true;
                break;
            }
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
            QStringLiteral("dcases"), QStringLiteral("aligned"), QStringLiteral("align"),
            QStringLiteral("align*"), QStringLiteral("gathered"), QStringLiteral("gather"),
            QStringLiteral("gather*"), QStringLiteral("split"), QStringLiteral("array") };
        if (!known.contains(name)) {
            failed = true;
            return a;
        }
        const bool aligned
            = name.startsWith(QLatin1String("align")) || name == QLatin1String("split");
        const bool cases = name.endsWith(QLatin1String("cases"));
        const bool gathered = name.startsWith(QLatin1String("gather"));
        Style cell = st;
        if (name == QLatin1String("smallmatrix"))
            cell.level = std::max(cell.level, 2);
        else if (aligned || gathered || name == QLatin1String("dcases"))
            cell.level = 0;
        else
            cell.level = std::max(cell.level, 1);

        std::vector<std::vector<Box>> rows(1);
        while (!failed) {
            Style cs = cell;
            Variant v = variant;
            std::vector<Atom> atoms = parseList(cs, v, Stop::Cell);
            // In aligned rows the relation after & keeps its spacing on the left.
            if (aligned && rows.back().size() % 2 == 1 && !atoms.empty()) {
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
            if (t.name == QLatin1String("\\") || t.name == QLatin1String("cr")) {
                rows.emplace_back();
                continue;
            }
            // \end{name}
            const QString end = rawGroup();
            if (end != name)
                failed = true;
            break;
        }
        if (failed)
            return a;
        // A final \\ leaves an empty row behind.
        if (rows.size() > 1 && rows.back().size() == 1 && rows.back().front().width == 0
            && rows.back().front().glyphs.empty())
            rows.pop_back();

        std::size_t columnCount = 0;
        for (const auto& row : rows)
            columnCount = std::max(columnCount, row.size());
        std::vector<qreal> widths(columnCount, 0);
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].width);
        const qreal em = size(cell);
        const auto alignment = [&](std::size_t column) -> char {
            if (aligned)
                return column % 2 == 0 ? 'r' : 'l';
            if (cases)
                return 'l';
            if (!columns.isEmpty() && column < std::size_t(columns.size()))
                return char(columns[qsizetype(column)].toLatin1());
            return 'c';
        };
        const auto gapAfter = [&](std::size_t column) -> qreal {
            if (aligned)
                return column % 2 == 0 ? 0 : em * 2;
            if (cases)
                return em;
            return name == QLatin1String("smallmatrix") ? em * 0.55 : em;
        };
        const qreal strutA = em * 0.75;
        const qreal strutD = em * 0.3;
        const qreal rowGap = (aligned || gathered) ? em * 0.3 : em * 0.2;
        Box grid;
        qreal y = 0; // baseline of the current row, from the grid's top
        qreal totalWidth = 0;
        for (std::size_t c = 0; c < columnCount; ++c)
            totalWidth += widths[c] + (c + 1 < columnCount ? gapAfter(c) : 0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            qreal ra = strutA;
            qreal rd = strutD;
            for (const Box& b : rows[r]) {
                ra = std::max(ra, b.ascent);
                rd = std::max(rd, b.descent);
            }
            y += ra;
            qreal x = 0;
            for (std::size_t c = 0; c < columnCount; ++c) {
                if (c < rows[r].size()) {
                    const Box& b = rows[r][c];
                    const char align = alignment(c);
                    const qreal dx = align == 'r' ? widths[c] - b.width
                        : align == 'l'            ? 0
                                                  : (widths[c] - b.width) / 2;
                    grid.place(b, QPointF(x + dx, y));
                }
                x += widths[c] + gapAfter(c);
            }
            y += rd + (r + 1 < rows.size() ? rowGap : 0);
        }
        // Vertical rules run the grid's full height, in the middle of the gap between columns.
        const qreal ruleThickness = c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, st);
        for (const std::size_t before : rulesBefore) {
            qreal x = 0;
            for (std::size_t c = 0; c < before && c < columnCount; ++c)
                x += widths[c] + (c + 1 < before ? gapAfter(c) : 0);
            if (before > 0 && before < columnCount)
                x += gapAfter(before - 1) / 2;
            x = std::clamp(
                x - ruleThickness / 2, 0.0, std::max<qreal>(0, totalWidth - ruleThickness));
            grid.rules.push_back(QRectF(x, 0, ruleThickness, y));
        }
        grid.width = totalWidth;
        // Centred on the axis.
        const qreal ax = axis(st);
        // Rows were placed from the grid's top; move them up so the axis meets the middle.
        grid.shift(-(y / 2 + ax));
        grid.ascent = y / 2 + ax;
        grid.descent = y / 2 - ax;
        const qreal pad = (aligned || gathered || cases) ? 0 : em * 0.1;
        Box padded;
        padded.place(grid, QPointF(pad, 0));
        padded.width = grid.width + 2 * pad;
        padded.ascent = grid.ascent;
        padded.descent = grid.descent;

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
        } else if (cases) {
            left = '{';
        }
        if (left || right) {
            a.box = fenced(left, padded, right, st);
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
                body.place(prime, QPointF(body.width + body.italic, 0));
                body.width += body.italic + prime.width;
                body.ascent = std::max(body.ascent, prime.ascent);
                body.italic = 0;
                continue;
            }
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
        nucleus.box = (nucleus.largeOp && nucleus.limits && st.display())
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
            const qreal gap = std::max(c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, st),
                c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, st) - sup->descent);
            const qreal y = op.ascent + gap + sup->descent;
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
            u = std::max({ c(st.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                        : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP,
                               st),
                nucleus.isChar ? 0.0 : base.ascent - dropSup,
                sup->descent + c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, st) });
        }
        if (sub) {
            v = std::max({ c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, st),
                nucleus.isChar ? 0.0 : base.descent + dropSub,
                sub->ascent - c(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, st) });
        }
        if (sup && sub) {
            const qreal gapMin = c(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, st);
            const qreal gap = (u - sup->descent) - (sub->ascent - v);
            if (gap < gapMin)
                v += gapMin - gap;
        }
        Box box = base;
        const qreal italic = nucleus.largeOp ? base.italic : base.italic;
        qreal width = base.width;
        const qreal after = c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, st);
        if (sup) {
            const qreal x = base.width + (nucleus.largeOp ? base.italic / 2 : italic);
            box.place(*sup, QPointF(x, -u));
            width = std::max(width, x + sup->width);
            box.ascent = std::max(box.ascent, u + sup->ascent);
        }
        if (sub) {
            qreal x = base.width - (nucleus.largeOp ? base.italic / 2 : 0);
            if (nucleus.isChar && !nucleus.largeOp && base.glyphs.size() == 1) {
                // The font gives slanted letters no kerning for subscripts and counts their
                // overhang into the advance: a subscript goes in under a letter's arm (T, V,
                // Y, P) as far as the letter's ink at the subscript's own height allows.
                const Glyph& g = base.glyphs.front();
                if (const auto right = f.inkRight(
                        g.id, g.size, v - sub->ascent - g.pos.y(), v + sub->descent - g.pos.y()))
                    x = std::min(
                        x, g.pos.x() + *right + c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, st));
            }
            box.place(*sub, QPointF(x, v));
            width = std::max(width, x + sub->width);
            box.descent = std::max(box.descent, v + sub->descent);
        }
        box.width = width + after;
        box.italic = 0;
        return box;
    }

    Box hlist(std::vector<Atom> atoms, Style st)
    {
        // A binary operator with nothing to join becomes an ordinary symbol.
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            if (atoms[i].cls != Cls::Bin)
                continue;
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
            if (previous && !(a.box.glyphs.empty() && a.box.rules.empty() && a.scripted)) {
                const int s = spacing[int(previous->cls)][int(a.cls)];
                if (s > 0 || (s < 0 && st.level <= 1))
                    box.width += std::abs(s) * mu;
            }
            box.place(a.box, QPointF(box.width, 0));
            box.width += a.box.width;
            box.ascent = std::max(box.ascent, a.box.ascent);
            box.descent = std::max(box.descent, a.box.descent);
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

struct CacheKey
{
    QString source;
    bool display;
    int size;
    bool operator==(const CacheKey&) const = default;
};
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
        if (m_map.count(key))
            return;
        m_order.emplace_front(key, std::move(value));
        m_map.emplace(key, m_order.begin());
        if (m_map.size() > capacity) {
            m_map.erase(m_order.back().first);
            m_order.pop_back();
        }
    }
    std::mutex lock;

private:
    static constexpr std::size_t capacity = 1024;
    using Entry = std::pair<CacheKey, std::shared_ptr<const MathFormula>>;
    std::list<Entry> m_order;
    std::unordered_map<CacheKey, std::list<Entry>::iterator, CacheKeyHash> m_map;
};

} // namespace

MathFormula::MathFormula(std::shared_ptr<const Box> root)
    : m_root(std::move(root))
{
}

std::shared_ptr<const MathFormula> MathFormula::typeset(
    const QString& source, bool display, qreal pixelSize)
{
    MathFont* font = MathFont::instance();
    if (!font || source.size() > maxLength || source.trimmed().isEmpty() || pixelSize <= 0)
        return nullptr;
    static FormulaCache cache;
    const CacheKey key { source, display, qRound(pixelSize * 64) };
    {
        std::lock_guard guard(cache.lock);
        if (auto* hit = cache.find(key))
            return *hit;
    }
    Typesetter typesetter(*font, source, pixelSize);
    Box box = typesetter.run(Style { display ? 0 : 1, false });
    std::shared_ptr<const MathFormula> result;
    if (!typesetter.failed && (!box.glyphs.empty() || !box.rules.empty()))
        result = std::make_shared<const MathFormula>(std::make_shared<const Box>(std::move(box)));
    std::lock_guard guard(cache.lock);
    cache.insert(key, result);
    return result;
}

qreal MathFormula::width() const { return m_root->width; }

qreal MathFormula::ascent() const { return m_root->ascent; }

qreal MathFormula::descent() const { return m_root->descent; }

void MathFormula::paint(QPainter* painter, QPointF baseline, const QColor& color) const
{
    MathFont* font = MathFont::instance();
    if (!font)
        return;
    painter->save();
    painter->setPen(color);
    // One glyph run per size.
    std::vector<qreal> sizes;
    for (const Glyph& g : m_root->glyphs)
        if (std::find(sizes.begin(), sizes.end(), g.size) == sizes.end())
            sizes.push_back(g.size);
    for (const qreal s : sizes) {
        QVector<quint32> ids;
        QVector<QPointF> positions;
        for (const Glyph& g : m_root->glyphs) {
            if (g.size != s)
                continue;
            ids.push_back(g.id);
            positions.push_back(g.pos);
        }
        QGlyphRun run;
        run.setRawFont(font->rawFont(s));
        run.setGlyphIndexes(ids);
        run.setPositions(positions);
        painter->drawGlyphRun(baseline, run);
    }
    for (const QRectF& r : m_root->rules)
        painter->fillRect(r.translated(baseline), color);
    painter->restore();
}

} // namespace VorixMath
