/*
 * Turns a font size, line limit and inset into a clamped height: 36 to 216 with the defaults.
 */
#include "ComposerLineMetrics.h"

#include <algorithm>
#include <cmath>

qreal ComposerLineMetrics::lineHeight() const { return std::ceil(pointSize * 1.4); }

qreal ComposerLineMetrics::minimumHeight() const
{
    return lineHeight() + 2 * std::max<qreal>(0, verticalInset);
}

qreal ComposerLineMetrics::maximumHeight() const
{
    // Counts at least one line, so the maximum never drops below the minimum.
    return lineHeight() * std::max(1, maxLines) + 2 * std::max<qreal>(0, verticalInset);
}

qreal ComposerLineMetrics::height(qreal measured) const
{
    return std::min(std::max(std::max<qreal>(0, measured), minimumHeight()), maximumHeight());
}
