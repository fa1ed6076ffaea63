#include "Core/Markdown/MathFormula.h"

#include <gtest/gtest.h>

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
