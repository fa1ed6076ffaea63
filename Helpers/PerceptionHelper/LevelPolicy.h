#pragma once

#include "Helpers/PerceptionHelper/Request.h"

namespace Perception {

// The image parameters that follow from the level actually used.
struct ImageParameters
{
    qint64 longEdgePx = 0;
    QString format;
    double quality = 0.85;
    bool operator==(const ImageParameters&) const = default;
};

// "auto" becomes "glance" for a rich tree (more than 5 nodes and more than 50 characters of text)
// and "read" otherwise; every other level stays as asked.
Level resolveLevel(Level requested, qint64 axNodeCount, qint64 axTextChars);

ImageParameters parametersFor(Level levelUsed);

} // namespace Perception
