#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;

namespace VorixMath {

struct Box;

// One typeset formula: a tree of positioned glyphs and rules measured from its baseline.
// Immutable once made, so one formula may be drawn by any number of documents.
class MathFormula
{
public:
    // Bounds on what is typeset, so that no formula from a reply can exhaust the stack or hold
    // the GUI thread: characters of source, and steps of nesting of groups, arguments and
    // scripts inside one another (a braced group or a fraction's argument takes two steps, a
    // bare argument or a script one).
    static constexpr int maxLength = 4000;
    static constexpr int maxNesting = 80;

    // Typesets `source` (the text between the dollar signs) at a body size in pixels, in display
    // style (big operators with limits above and below, full-size fractions) or text style.
    // Returns nothing when the source holds something this typesetter does not know, is longer
    // than maxLength or nested deeper than maxNesting, or when no mathematical font is
    // installed; the caller then shows the source itself.
    static std::shared_ptr<const MathFormula> typeset(
        const QString& source, bool display, qreal pixelSize);

    qreal width() const;
    qreal ascent() const; // above the baseline
    qreal descent() const; // below the baseline
    // Draws the formula with its baseline starting at `baseline`, in one colour.
    void paint(QPainter* painter, QPointF baseline, const QColor& color) const;

    explicit MathFormula(std::shared_ptr<const Box> root);

private:
    std::shared_ptr<const Box> m_root;
};

} // namespace VorixMath
