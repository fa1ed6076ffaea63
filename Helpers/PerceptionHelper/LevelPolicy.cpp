/*
 * Settles the level from the request and the tree's counts, then maps it to image defaults.
 */
#include "Helpers/PerceptionHelper/LevelPolicy.h"

namespace Perception {

Level resolveLevel(Level requested, qint64 axNodeCount, qint64 axTextChars)
{
    if (requested != Level::Auto)
        return requested;
    // Both bounds are strict: 6 nodes with 51 characters give Glance, 5 with 500 give Read.
    return axNodeCount > 5 && axTextChars > 50 ? Level::Glance : Level::Read;
}

ImageParameters parametersFor(Level levelUsed)
{
    switch (levelUsed) {
    case Level::AxOnly:
        return { 0, QStringLiteral("jpeg"), 0.85 };
    case Level::Glance:
        return { 800, QStringLiteral("jpeg"), 0.7 };
    case Level::PixelPerfect:
        return { 4096, QStringLiteral("png"), 0.85 };
    // An Auto that was never resolved gets the same values as Read.
    case Level::Auto:
    case Level::Read:
        break;
    }
    return { 1600, QStringLiteral("jpeg"), 0.85 };
}

} // namespace Perception
