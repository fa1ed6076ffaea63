#pragma once

#include <QtGlobal>

// The three numbers the composer input's height limits follow from: one line is the font size
// times 1.4, rounded up; the input is one line tall at least and `maxLines` lines at most, plus the
// inset above and below.
struct ComposerLineMetrics
{
    qreal pointSize = 14;
    int maxLines = 10;
    qreal verticalInset = 8;

    qreal lineHeight() const;
    qreal minimumHeight() const;
    qreal maximumHeight() const;
    // The measured text height (0 before the first measurement) kept within the limits.
    qreal height(qreal measured) const;

    bool operator==(const ComposerLineMetrics&) const = default;
};
