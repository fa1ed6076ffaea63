#include "Core/Markdown/MathFormula.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

using VorixMath::MathFormula;

namespace {

std::shared_ptr<const MathFormula> typeset(const char* source, bool display = false)
{
    return MathFormula::typeset(QString::fromUtf8(source), display, 15);
}

qreal height(const char* source, bool display = false)
{
    const auto f = typeset(source, display);
    return f ? f->ascent() + f->descent() : -1;
}

// The formula drawn in black on white, one pixel per pixel, its baseline at its ascent.
QImage render(const MathFormula& formula)
{
    QImage image(int(std::ceil(formula.width())) + 2,
        int(std::ceil(formula.ascent() + formula.descent())) + 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    formula.paint(&painter, QPointF(1, formula.ascent() + 1), Qt::black);
    return image;
}

bool inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

QString nested(const char* open, const char* inner, const char* close, int levels)
{
    return QString::fromUtf8(open).repeated(levels) + QString::fromUtf8(inner)
        + QString::fromUtf8(close).repeated(levels);
}

} // namespace

TEST(MathFormula, BoxesGrowWithTheirStructure)
{
    const auto x = typeset("x");
    ASSERT_TRUE(x) << "no mathematical font is installed (scripts/setup)";
    const auto sup = typeset("x^2");
    const auto sub = typeset("x_2");
    EXPECT_GT(sup->ascent(), x->ascent());
    EXPECT_GT(sup->width(), x->width());
    EXPECT_GT(sub->descent(), x->descent());

    const auto frac = typeset("\\frac{a}{b}");
    EXPECT_GT(frac->ascent(), typeset("a")->ascent());
    EXPECT_GT(frac->descent(), typeset("b")->descent());
    // Display style sets fractions and operators bigger than text style.
    EXPECT_GT(height("\\frac{a}{b}", true), height("\\frac{a}{b}"));
    EXPECT_GT(height("\\sum", true), height("\\sum"));
    // Limits go above and below in display style, beside the operator in text style.
    EXPECT_GT(height("\\sum_{i=1}^{n}", true), height("\\sum", true));
    EXPECT_GT(typeset("\\sum_{i=1}^{n}")->width(), typeset("\\sum_{i=1}^{n}", true)->width());

    const auto root = typeset("\\sqrt{x}");
    EXPECT_GT(root->width(), x->width());
    EXPECT_GT(root->ascent(), x->ascent());
    EXPECT_GE(typeset("\\sqrt[3]{x}")->width(), root->width());

    // Delimiters grow to cover what they enclose.
    EXPECT_GE(height("\\left( \\frac{a}{b} \\right)", true), height("\\frac{a}{b}", true));
    EXPECT_GT(height("\\left( \\frac{a}{b} \\right)", true), height("(", true));
    EXPECT_GT(height("\\begin{pmatrix} 1 \\\\ 2 \\\\ 3 \\end{pmatrix}"),
        height("\\begin{pmatrix} 1 \\\\ 2 \\end{pmatrix}"));
    EXPECT_GT(typeset("\\begin{matrix} 1 & 2 & 3 \\end{matrix}")->width(),
        typeset("\\begin{matrix} 1 & 2 \\end{matrix}")->width());

    const auto hat = typeset("\\hat{x}");
    EXPECT_GT(hat->ascent(), x->ascent());
    EXPECT_DOUBLE_EQ(hat->width(), x->width());
    EXPECT_GT(typeset("\\text{a b}")->width(), typeset("\\text{ab}")->width());
    // Relations get space around them.
    EXPECT_GT(typeset("a=b")->width(),
        typeset("a")->width() + typeset("=")->width() + typeset("b")->width());
}

TEST(MathFormula, AnythingItCannotSetIsLeftToTheSource)
{
    for (const char* source : { "", "   ", "\\unknowncommand{x}", "{x", "x}", "x^", "x^2^3",
             "\\frac{a}", "\\left( x", "\\begin{tabular}x\\end{tabular}",
             "\\begin{matrix} 1 \\end{pmatrix}", "\\text{\u65e5\u672c}", "\\sqrt[3{x}" })
        EXPECT_FALSE(typeset(source)) << source;
    for (const char* source : { "x", "\\alpha + \\beta", "\\mathbb{R}^n", "f'(x)", "a \\le b",
             "\\begin{cases} 1 & x > 0 \\\\ 0 & \\text{else} \\end{cases}", "\\lim_{x \\to 0}",
             "\\operatorname{sgn}(x)", "\\{ x \\mid x > 0 \\}", "\\binom{n}{k}" })
        EXPECT_TRUE(typeset(source)) << source;
}

TEST(MathFormula, AFormulaCutShortIsLeftToTheSource)
{
    // A command that takes what follows, at the very end: once read past the formula's end.
    for (const char* source :
        { "x\\not", "\\not", "\\alpha \\sqrt[3 ", "\\sqrt[", "\\sqrt[3", "\\sqrt[3]", "\\sqrt[3] ",
            "\\frac", "\\frac{a}", "x^", "x_{", "\\left(", "\\left( x \\right", "\\hat", "\\mathbf",
            "\\operatorname", "\\begin{array}", "\\begin{array}{cc", "\\big", "\\not\\not", "{" })
        EXPECT_FALSE(typeset(source)) << source;
    EXPECT_TRUE(typeset("x \\not= y"));
    EXPECT_TRUE(typeset("\\sqrt[3]{x}"));
}

TEST(MathFormula, DeepOrLongFormulasAreLeftToTheSource)
{
    ASSERT_TRUE(typeset("x")) << "no mathematical font is installed (scripts/setup)";
    // Within the bounds, nesting and length are typeset (a level takes at most two steps).
    const int within = MathFormula::maxNesting / 2 - 2;
    for (const QString& source : { nested("{", "x", "}", within),
             nested("\\frac{", "x", "}{y}", within), nested("\\sqrt{", "x", "}", within),
             nested("\\left(", "x", "\\right)", within), nested("x^{", "x", "}", within),
             QStringLiteral("x+").repeated(MathFormula::maxLength / 2 - 1) + QLatin1Char('x') })
        EXPECT_TRUE(MathFormula::typeset(source, true, 15)) << source.left(40).toStdString();
    // Beyond them, whatever the construct: nothing is typeset and the caller shows the source.
    for (const int levels : { MathFormula::maxNesting + 1, 1000, 100000 })
        for (const QString& source : { nested("{", "x", "}", levels),
                 nested("\\frac{", "x", "}{y}", levels), nested("\\sqrt{", "x", "}", levels),
                 nested("\\sqrt", "x", "", levels), nested("\\left(", "x", "\\right)", levels),
                 nested("x^{", "x", "}", levels), nested("\\hat{", "x", "}", levels),
                 nested("\\begin{matrix}", "x", "\\end{matrix}", levels) })
            EXPECT_FALSE(MathFormula::typeset(source, true, 15))
                << levels << " levels of " << source.left(20).toStdString();
    EXPECT_FALSE(typeset(QStringLiteral("x+").repeated(500000).toUtf8().constData()));
    EXPECT_FALSE(
        MathFormula::typeset(QStringLiteral("x").repeated(MathFormula::maxLength + 1), false, 15));
}

TEST(MathFormula, WideAccentsRulesAndSubscriptsSitWhereTheyBelong)
{
    const auto body = typeset("ABCDEF");
    ASSERT_TRUE(body) << "no mathematical font is installed (scripts/setup)";
    // The arrow of \overrightarrow covers its whole argument: ink above the letters runs from
    // near the left edge to near the right.
    const auto arrow = typeset("\\overrightarrow{ABCDEF}");
    ASSERT_TRUE(arrow);
    const QImage arrowImage = render(*arrow);
    const int above = int(arrow->ascent() - body->ascent());
    ASSERT_GT(above, 2);
    int left = arrowImage.width();
    int right = -1;
    for (int y = 1; y < above; ++y)
        for (int x = 0; x < arrowImage.width(); ++x)
            if (inked(arrowImage, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(right - left, body->width() * 0.85) << left << ".." << right;

    // A bar in an array's column letters draws a rule the array's full height between columns.
    const auto columnWithFullRule = [](const char* source) {
        const auto formula = typeset(source, true);
        if (!formula)
            return -2;
        const QImage image = render(*formula);
        for (int x = 0; x < image.width(); ++x) {
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                ink += inked(image, x, y) ? 1 : 0;
            if (ink >= image.height() * 0.8)
                return x;
        }
        return -1;
    };
    const int rule = columnWithFullRule(
        "\\begin{array}{cc|c} 1 & 2 & 3 \\\\ 4 & 5 & 6 \\\\ 7 & 8 & 9 \\end{array}");
    EXPECT_EQ(columnWithFullRule(
                  "\\begin{array}{ccc} 1 & 2 & 3 \\\\ 4 & 5 & 6 \\\\ 7 & 8 & 9 \\end{array}"),
        -1);
    const auto twoColumns = typeset("\\begin{array}{cc} 1 & 2 \\end{array}", true);
    ASSERT_TRUE(twoColumns);
    EXPECT_GT(rule, twoColumns->width() * 0.9);

    // The subscript of a slanted T goes in under its arm; the superscript stays clear of it.
    const auto sub = typeset("T_{\\mu\\nu}");
    const auto sup = typeset("T^{\\mu\\nu}");
    ASSERT_TRUE(sub && sup);
    EXPECT_LT(sub->width(), sup->width() - 2);
    // A letter whose ink reaches its right edge keeps its subscript there.
    EXPECT_NEAR(typeset("x_{i}")->width(), typeset("x^{i}")->width(), 1.5);
}

namespace {

// A formula drawn at a size, black on white, its baseline `ascent` pixels below the top of an
// image of a given size (so that formulas can be drawn at the same place and compared).
QImage renderAt(const MathFormula& formula, QSize size, qreal ascent)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    formula.paint(&painter, QPointF(1, ascent + 1), Qt::black);
    return image;
}

std::shared_ptr<const MathFormula> typesetAt(const QString& source, qreal size, bool display)
{
    return MathFormula::typeset(source, display, size);
}

// Whether a pixel of ink of a script (drawn in blue) lies next to ink of its nucleus.
bool scriptTouchesNucleus(const QImage& nucleus, const QImage& whole)
{
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb p = whole.pixel(x, y);
            if (qBlue(p) - qRed(p) < 128) // not half covered by the script
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < nucleus.width() && ny < nucleus.height()
                        && qGray(nucleus.pixel(nx, ny)) < 128)
                        return true;
                }
        }
    return false;
}

} // namespace

// The font gives its letters no cut-ins for scripts and counts the overhang of slanted letters
// into their advance: a subscript goes in under a letter's arm or bowl, but never so far that
// its ink touches the letter's. Checked for every letter, with one and two digits, a letter, and
// with a superscript above.
TEST(MathFormula, ScriptsNeverTouchTheLetterTheyBelongTo)
{
    ASSERT_TRUE(typeset("x")) << "no mathematical font is installed (scripts/setup)";
    QStringList letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters << QString(QLatin1Char(c)) << QString(QLatin1Char(char(c - 'A' + 'a')));
    letters << QStringLiteral("\\Gamma") << QStringLiteral("\\beta") << QStringLiteral("\\rho")
            << QStringLiteral("\\mathcal{F}") << QStringLiteral("\\mathbf{P}");
    const char* const scripts[]
        = { "_{\\color{blue}2}", "_{\\color{blue}12}", "^2_{\\color{blue}1}", "_{\\color{blue}k}",
              "^{\\color{blue}2}", "_{\\color{blue}\\mu\\nu}" };
    int cutIn = 0;
    for (const qreal size : { 15.0, 30.0 }) {
        for (const QString& letter : letters) {
            const auto nucleus = typesetAt(letter, size, false);
            ASSERT_TRUE(nucleus) << letter.toStdString();
            for (const char* script : scripts) {
                const QString source = letter + QString::fromLatin1(script);
                const auto whole = typesetAt(source, size, false);
                ASSERT_TRUE(whole) << source.toStdString();
                const QSize area(int(std::ceil(whole->width())) + 2,
                    int(std::ceil(whole->ascent() + whole->descent())) + 2);
                EXPECT_FALSE(scriptTouchesNucleus(renderAt(*nucleus, area, whole->ascent()),
                    renderAt(*whole, area, whole->ascent())))
                    << source.toStdString() << " at " << size << " px";
                // Subscripts still tuck in where a letter leaves room.
                const auto raised = typesetAt(letter + QStringLiteral("^{k}"), size, false);
                if (QString::fromLatin1(script) == QLatin1String("_{\\color{blue}k}")
                    && whole->width() < raised->width() - size * 0.05)
                    ++cutIn;
            }
        }
    }
    EXPECT_GT(cutIn, 10); // P, T, V, W, Y and their kin, at both sizes
}

namespace {

// A formula and the same layout written with what the typesetter knew before: both must give
// the same box and the same pixels.
struct SameLayout
{
    const char* formula;
    const char* expected;
    bool display = false;
};

QImage renderWhole(const MathFormula& formula)
{
    return renderAt(formula,
        QSize(int(std::ceil(formula.width())) + 2,
            int(std::ceil(formula.ascent() + formula.descent())) + 2),
        formula.ascent());
}

// Rows (or columns) of an image whose ink covers at least `share` of their length.
std::vector<int> fullLines(const QImage& image, bool rows, double share)
{
    std::vector<int> lines;
    const int count = rows ? image.height() : image.width();
    const int length = rows ? image.width() : image.height();
    for (int i = 0; i < count; ++i) {
        int ink = 0;
        for (int j = 0; j < length; ++j)
            ink += inked(image, rows ? j : i, rows ? i : j) ? 1 : 0;
        if (ink >= length * share)
            lines.push_back(i);
    }
    return lines;
}

// The extent of the ink in a band of rows of an image: first and last inked column, or -1.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom)
{
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            if (inked(image, x, y)) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return { left, right };
}

} // namespace

// Commands that answers use, set as the layout they stand for.
TEST(MathFormula, CommandsOfRealAnswersAreSetAsWhatTheyStandFor)
{
    ASSERT_TRUE(typeset("x")) << "no mathematical font is installed (scripts/setup)";
    const SameLayout cases[] = {
        { "a \\lt b \\gt c", "a < b > c" },
        { "a \\nmid b", "a \\mathrel{\u2224} b" },
        { "a \\leqslant b \\geqslant c", "a \\mathrel{\u2a7d} b \\mathrel{\u2a7e} c" },
        { "A \\Longleftrightarrow B", "A \\mathrel{\u27fa} B" },
        { "{a + b \\over c} = d", "\\frac{a + b}{c} = d" },
        { "x^{1 \\over 2} + {n \\choose k}", "x^{\\frac{1}{2}} + \\binom{n}{k}" },
        { "1 + {1 \\over 1 + {1 \\over x}}", "1 + \\frac{1}{1 + \\frac{1}{x}}", true },
        { "a \\equiv b \\pmod{n}", "a \\equiv b \\:\\:(\\mathrm{mod}\\,\\,n)" },
        { "a \\equiv b \\pmod{n}", "a \\equiv b \\quad(\\mathrm{mod}\\,\\,n)", true },
        { "a \\bmod b", "a \\mathbin{\\mathrm{mod}} b" },
        { "E = mc^2 \\tag{1}", "E = mc^2 \\qquad \\text{(1)}", true },
        { "E = mc^2 \\tag*{A}", "E = mc^2 \\qquad \\text{A}", true },
        { "a \\phantom{xy} b", "a \\textcolor{white}{xy} b" },
        { "a \\xrightarrow{} b", "a \\rightarrow b" },
        { "a \\xleftarrow{} b", "a \\leftarrow b" },
        { "\\ce{H2O}", "\\mathrm{H}_{2}\\mathrm{O}" },
        { "\\ce{2H2 + O2 -> 2H2O}",
            "2\\mathrm{H}_{2} + \\mathrm{O}_{2} \\xrightarrow{} 2\\mathrm{H}_{2}\\mathrm{O}" },
        { "\\ce{SO4^2- + Ba^{2+} -> BaSO4 v}",
            "\\mathrm{SO}_{4}^{\\mathrm{2-}} + \\mathrm{Ba}^{\\mathrm{2+}} \\xrightarrow{} "
            "\\mathrm{BaSO}_{4} \\downarrow" },
        { "\\ce{Na+ + Cl- <=> NaCl(s)}",
            "\\mathrm{Na}^{+} + \\mathrm{Cl}^{-} \\xrightleftharpoons{} "
            "\\mathrm{NaCl}(\\mathrm{s})" },
        { "\\ce{CuSO4.5H2O}", "\\mathrm{CuSO}_{4} \\cdot 5\\mathrm{H}_{2}\\mathrm{O}" },
        { "\\ce{A ->[\\Delta][cat] B}",
            "\\mathrm{A} \\xrightarrow[\\mathrm{cat}]{\\Delta} \\mathrm{B}" },
    };
    for (const SameLayout& c : cases) {
        const auto formula = typeset(c.formula, c.display);
        const auto expected = typeset(c.expected, c.display);
        ASSERT_TRUE(formula) << c.formula;
        ASSERT_TRUE(expected) << c.expected;
        EXPECT_DOUBLE_EQ(formula->width(), expected->width()) << c.formula;
        EXPECT_DOUBLE_EQ(formula->ascent(), expected->ascent()) << c.formula;
        EXPECT_DOUBLE_EQ(formula->descent(), expected->descent()) << c.formula;
        EXPECT_EQ(renderWhole(*formula), renderWhole(*expected)) << c.formula;
    }
}

// Commands with a layout of their own: frames, braces, labels over relations and arrows,
// stacked limits, colours, rules between rows, a brace on the right.
TEST(MathFormula, FramesBracesLabelsAndRulesSitWhereTheyBelong)
{
    ASSERT_TRUE(typeset("x")) << "no mathematical font is installed (scripts/setup)";
    // \boxed: a rule on each side, and inside it the formula itself, set in display style.
    {
        const auto body = MathFormula::typeset(QStringLiteral("\\displaystyle\\sum x"), false, 16);
        const auto boxed = MathFormula::typeset(QStringLiteral("\\boxed{\\sum x}"), false, 16);
        ASSERT_TRUE(body && boxed);
        const qreal frame = (boxed->width() - body->width()) / 2;
        EXPECT_GT(frame, 2);
        EXPECT_DOUBLE_EQ(boxed->ascent(), body->ascent() + frame);
        EXPECT_DOUBLE_EQ(boxed->descent(), body->descent() + frame);
        const QImage image = renderWhole(*boxed);
        const std::vector<int> rows = fullLines(image, true, 0.85);
        const std::vector<int> columns = fullLines(image, false, 0.85);
        ASSERT_FALSE(rows.empty());
        ASSERT_FALSE(columns.empty());
        EXPECT_LE(rows.front(), 2);
        EXPECT_GE(rows.back(), image.height() - 3);
        EXPECT_LE(columns.front(), 2);
        EXPECT_GE(columns.back(), image.width() - 3);
        // The frame is a whole number of pixels wide at this size: inside it are the pixels of
        // the formula alone.
        ASSERT_DOUBLE_EQ(frame, std::round(frame));
        const QImage inside = renderWhole(*body);
        EXPECT_EQ(image.copy(int(frame), int(frame), inside.width(), inside.height()), inside);
    }
    // \underbrace and \overbrace: a brace as wide as the argument below (above) it, and the
    // script below (above) the brace, centred, in text style as in display style.
    for (const bool display : { false, true }) {
        const auto body = typeset("a+b+c", display);
        const auto under = typeset("\\underbrace{a+b+c}_{n}", display);
        const auto over = typeset("\\overbrace{a+b+c}^{n}", display);
        ASSERT_TRUE(body && under && over);
        EXPECT_DOUBLE_EQ(under->width(), body->width());
        EXPECT_DOUBLE_EQ(under->ascent(), body->ascent());
        EXPECT_GT(under->descent(), body->descent() + 8);
        EXPECT_DOUBLE_EQ(over->descent(), body->descent());
        EXPECT_GT(over->ascent(), body->ascent() + 8);
        const QImage image = renderWhole(*under);
        const int below = int(std::ceil(under->ascent() + body->descent())) + 2;
        // The brace: the first rows of ink below the argument span it.
        int braceRow = below;
        while (braceRow < image.height() && inkColumns(image, braceRow, braceRow + 1).first < 0)
            ++braceRow;
        const auto [braceLeft, braceRight] = inkColumns(image, braceRow, braceRow + 3);
        EXPECT_GE(braceRight - braceLeft, body->width() * 0.85) << display;
        // The label: ink in the bottom rows, about the middle.
        const auto [labelLeft, labelRight] = inkColumns(image, image.height() - 6, image.height());
        ASSERT_GE(labelLeft, 0);
        EXPECT_NEAR((labelLeft + labelRight) / 2.0, image.width() / 2.0, 2.0) << display;
        EXPECT_LT(labelRight - labelLeft, body->width() / 2);
    }
    // \overset, \underset, \stackrel: the label above (below) the base; a relation stays one.
    {
        const auto plain = typeset("a = b");
        const auto over = typeset("a \\overset{!}{=} b");
        const auto stack = typeset("a \\stackrel{!}{=} b");
        const auto under = typeset("a \\underset{x}{=} b");
        ASSERT_TRUE(plain && over && stack && under);
        EXPECT_DOUBLE_EQ(over->width(), plain->width());
        EXPECT_GT(over->ascent(), plain->ascent() + 3);
        EXPECT_EQ(renderWhole(*over), renderWhole(*stack));
        EXPECT_DOUBLE_EQ(under->width(), plain->width());
        EXPECT_GT(under->descent(), plain->descent() + 3);
        const QImage image = renderWhole(*over);
        const int top = int(over->ascent() - plain->ascent());
        const auto [left, right] = inkColumns(image, 0, top);
        ASSERT_GE(left, 0);
        // Over the middle of the = sign.
        EXPECT_NEAR(
            (left + right) / 2.0, typeset("a =")->width() - typeset("=")->width() / 2 + 1, 2.0);
    }
    // \xrightarrow and \xleftarrow: the arrow grows to cover its labels, above and below it.
    {
        const auto shortArrow = typeset("\\xrightarrow{f}");
        const auto longArrow = typeset("\\xrightarrow{\\text{a long label}}");
        const auto label = typeset("\\scriptstyle\\text{a long label}");
        const auto both = typeset("\\xleftarrow[\\text{below}]{\\text{above}}");
        ASSERT_TRUE(shortArrow && longArrow && label && both);
        EXPECT_GT(longArrow->width(), label->width());
        EXPECT_GT(longArrow->width(), shortArrow->width() * 2);
        const QImage image = renderWhole(*longArrow);
        // The shaft runs under the whole label.
        const auto [shaftLeft, shaftRight]
            = inkColumns(image, int(longArrow->ascent()) - 6, int(longArrow->ascent()) + 2);
        EXPECT_GE(shaftRight - shaftLeft, label->width());
        EXPECT_GT(both->descent(), shortArrow->descent() + 4);
        EXPECT_GT(both->ascent(), typeset("\\leftarrow")->ascent() + 4);
    }
    // \substack: lines over one another, centred, under a sum.
    {
        const auto one = typeset("\\sum_{i<m}", true);
        const auto two = typeset("\\sum_{\\substack{i<m \\\\ j<n}}", true);
        const auto line = typeset("\\scriptstyle i<m");
        ASSERT_TRUE(one && two && line);
        EXPECT_GT(two->descent(), one->descent() + line->ascent());
        EXPECT_DOUBLE_EQ(two->width(), one->width());
        EXPECT_DOUBLE_EQ(two->ascent(), one->ascent());
    }
    // \color and \textcolor: the same pixels in the colour asked for, to the end of the group.
    {
        const auto black = typeset("a + {bc} + d");
        const auto red = typeset("a + {\\color{red} bc} + d");
        const auto blue = typeset("a + \\textcolor{#0000ff}{bc} + d");
        ASSERT_TRUE(black && red && blue);
        const QImage plain = renderWhole(*black);
        const QImage colored = renderWhole(*red);
        ASSERT_EQ(plain.size(), colored.size());
        int redPixels = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb p = plain.pixel(x, y);
                const QRgb c = colored.pixel(x, y);
                EXPECT_EQ(qGreen(c), qGreen(p));
                if (qRed(c) != qRed(p)) {
                    EXPECT_EQ(qRed(c), 255);
                    ++redPixels;
                }
            }
        EXPECT_GT(redPixels, 20);
        EXPECT_NE(renderWhole(*blue), plain);
        // Drawn light on dark (a dark theme), a dark colour is lifted so that it stays legible.
        const auto dark = typeset("\\color{black} x \\textcolor{blue}{y} \\boxed{\\color{navy} z}");
        ASSERT_TRUE(dark);
        QImage night(int(std::ceil(dark->width())) + 2,
            int(std::ceil(dark->ascent() + dark->descent())) + 2, QImage::Format_RGB32);
        night.fill(Qt::black);
        {
            QPainter painter(&night);
            dark->paint(&painter, QPointF(1, dark->ascent() + 1), Qt::white);
        }
        int brightest = 0;
        for (int y = 0; y < night.height(); ++y)
            for (int x = 0; x < night.width(); ++x)
                brightest = std::max(brightest, qGray(night.pixel(x, y)));
        EXPECT_GT(brightest, 100); // unlifted, the brightest would be blue: 28
        EXPECT_FALSE(typeset("\\color{nosuchcolour} x"));
        EXPECT_FALSE(typeset("\\textcolor{#12}{x}"));
    }
    // rcases: cases with the brace on the right.
    {
        const auto left = typeset("\\begin{cases} a & x > 0 \\\\ b & x \\le 0 \\end{cases}");
        const auto right = typeset("\\begin{rcases} a & x > 0 \\\\ b & x \\le 0 \\end{rcases}");
        ASSERT_TRUE(left && right);
        EXPECT_DOUBLE_EQ(right->width(), left->width());
        const QImage image = renderWhole(*right);
        const int third = image.width() / 4;
        const auto tallInk = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                int ink = 0;
                for (int y = 0; y < image.height(); ++y)
                    ink += inked(image, x, y) ? 1 : 0;
                if (ink > image.height() * 0.6)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(tallInk(image.width() - third, image.width()));
        EXPECT_FALSE(tallInk(0, third));
    }
    // \hline: a rule the array's width above, between and below rows.
    {
        const auto ruled = typeset("\\begin{array}{cc} \\hline x & y \\\\ \\hline 1 & 2 \\\\ 3 & 4 "
                                   "\\\\ \\hline \\end{array}",
            true);
        const auto bare
            = typeset("\\begin{array}{cc} x & y \\\\ 1 & 2 \\\\ 3 & 4 \\end{array}", true);
        ASSERT_TRUE(ruled && bare);
        const QImage image = renderWhole(*ruled);
        std::vector<int> rules = fullLines(image, true, 0.9);
        // A rule may cover two rows of pixels: count runs.
        int runs = 0;
        for (std::size_t i = 0; i < rules.size(); ++i)
            runs += (i == 0 || rules[i] != rules[i - 1] + 1) ? 1 : 0;
        EXPECT_EQ(runs, 3);
        EXPECT_TRUE(fullLines(renderWhole(*bare), true, 0.9).empty());
        EXPECT_GT(ruled->ascent() + ruled->descent(), bare->ascent() + bare->descent());
    }
}

TEST(MathFormula, NewCommandsCutShortAreLeftToTheSource)
{
    for (const char* source :
        { "\\boxed", "\\underbrace", "\\overset{a}", "\\xrightarrow[a]", "\\xrightarrow[a",
            "\\pmod", "\\ce", "\\ce{H2O", "\\ce{A ->[x B}", "\\ce{\\frac{a}{b}}", "\\ce{H^}",
            "\\ce{$}", "\\substack{a \\\\ b", "\\tag", "\\tag{1}\\tag{2}", "\\color", "\\color{red",
            "\\textcolor{red}", "\\phantom", "{a \\over",
            "\\begin{array}{c} a \\hline \\end{array}", "\\begin{rcases} a \\end{cases}" })
        EXPECT_FALSE(typeset(source)) << source;
    for (const char* source : { "a \\over b", "x_{\\substack{a}}", "\\ce{H2O}" })
        EXPECT_TRUE(typeset(source)) << source;
}
