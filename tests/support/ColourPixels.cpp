/*
 * Scans an image row by row and stops at the first pixel whose colour channels spread widely
 * enough.
 */
#include "ColourPixels.h"

#include <QColor>
#include <QImage>

#include <algorithm>

namespace VorixTest {

bool holdsColour(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Channels of 200, 150 and 120 spread by exactly 80, which still counts as grey.
            const QColor c = image.pixelColor(x, y);
            if (std::max({ c.red(), c.green(), c.blue() })
                    - std::min({ c.red(), c.green(), c.blue() })
                > 80)
                return true;
        }
    return false;
}

} // namespace VorixTest
