#include "MathFormula.h"

namespace VorixMath {

struct Box
{
};

MathFormula::MathFormula(std::shared_ptr<const Box> root)
    : m_root(std::move(root))
{
}

std::shared_ptr<const MathFormula> MathFormula::typeset(const QString&, bool, qreal)
{
    return nullptr;
}

qreal MathFormula::width() const { return 0; }
qreal MathFormula::ascent() const { return 0; }
qreal MathFormula::descent() const { return 0; }
void MathFormula::paint(QPainter*, QPointF, const QColor&) const { }

} // namespace VorixMath
