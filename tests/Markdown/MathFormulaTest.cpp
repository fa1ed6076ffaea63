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
