// The formula typesetter on any text between dollar signs: it may refuse a formula (the message
// then shows its source) but never crash, read past the formula's end, recurse without bound or
// give a box that cannot be drawn.
//
// Input: the formula's source as UTF-8, expanded (VorixFuzz::expanded, up to 16 KiB), so that
// formulas near and past the length bound and nestings past the depth bound cost a few bytes. It
// is typeset in text and in display style, and a formula that is typeset is measured and drawn.

#include "FuzzSupport.h"

#include "Core/Markdown/MathFormula.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Fonts and glyph outlines need the GUI application; the fuzzer runs on the offscreen platform
// (scripts/fuzz sets it). It is made, and the font libraries warmed up, before the fuzzer
// starts, so that what they keep for the whole process is not taken for a leak of one input.
const bool applicationReady = [] {
    static int argc = 1;
    static char name[] = "MathFormulaFuzzer";
    static char* argv[] = { name, nullptr };
    new QGuiApplication(argc, argv);
    if (const auto formula = VorixMath::MathFormula::typeset(
            QStringLiteral("T_{x}^{2} + \\overrightarrow{AB}"), true, 15)) {
        QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        formula->paint(&painter, QPointF(0, 16), Qt::black);
    }
    return true;
}();

bool usable(qreal value) { return std::isfinite(value) && std::abs(value) < 1e6; }

} // namespace

// Fontconfig keeps what it reads for the life of the process and Qt never frees it: not a leak
// of the typesetter.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!applicationReady)
        return 0;
    const QString source = QString::fromUtf8(VorixFuzz::expanded(data, size, qsizetype(1) << 14));
    for (const bool display : { false, true }) {
        const auto formula = VorixMath::MathFormula::typeset(source, display, 15);
        if (!formula)
            continue;
        VorixFuzz::check(source.size() <= VorixMath::MathFormula::maxLength,
            "a formula longer than the bound is left to its source", source);
        VorixFuzz::check(usable(formula->width()) && usable(formula->ascent())
                && usable(formula->descent()) && formula->width() >= 0,
            "a typeset formula has a finite size", source);
        VorixFuzz::check(VorixMath::MathFormula::typeset(source, display, 15) == formula,
            "a formula is typeset once and then reused", source);
        QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        formula->paint(&painter, QPointF(0, 16), Qt::black);
    }
    return 0;
}
