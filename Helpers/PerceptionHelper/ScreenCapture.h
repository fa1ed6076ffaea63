#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/Request.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSize>

namespace Perception {

struct CapturedImage
{
    QString dataURL;
    // Parts of the target window were hidden by other windows and painted over.
    bool coveredAreasPainted = false;
};

// One screenshot of the target, scaled so that its longer side does not exceed `longEdgePx` (a
// value below 1 leaves it unscaled), as a PNG or JPEG data URL. Throws CaptureImageError.
CapturedImage captureScreenImage(DesktopBackend& desktop, Target target,
    const std::optional<ResolvedTargetApp>& targetApp, const std::optional<Region>& region,
    qint64 longEdgePx, const QString& format, double quality);

// The size an image of `size` is scaled to; the same size when no scaling applies.
QSize scaledSize(QSize size, qint64 longEdgePx);
// Scales the image down to scaledSize(); the image unchanged when that size cannot be made.
QImage scaleToLongEdge(const QImage& image, qint64 longEdgePx);
// "png" gives PNG; every other format JPEG, at `quality` (0..1) only for exactly "jpeg".
// Nothing when the image cannot be encoded.
std::optional<QString> encodeDataURL(const QImage& image, const QString& format, double quality);

// The context block of a success reply: the capture time, the application (the target one, else
// the frontmost one) and the primary display.
QJsonObject captureContext(DesktopBackend& desktop,
    const std::optional<ResolvedTargetApp>& targetApp, const QDateTime& now);

} // namespace Perception
