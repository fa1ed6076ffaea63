#include "Helpers/PerceptionHelper/ScreenCapture.h"

#include "Helpers/PerceptionHelper/HelperError.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

namespace Perception {

namespace {

// Windows smaller than this on either side are no good candidate for "the app's window".
constexpr int minimumCandidateSide = 100;

[[noreturn]] void fail(CaptureImageError::Kind kind) { throw CaptureImageError(kind); }

qint64 area(const WindowInfo& window)
{
    return qint64(window.frame.width()) * qint64(window.frame.height());
}

// Chooses the application's window: the largest ordinary on-screen window of at least 100 x 100,
// else the largest of all its windows; on equal areas the one listed first.
WindowInfo chooseAppWindow(const QList<WindowInfo>& windows, const ResolvedTargetApp& app)
{
    QList<WindowInfo> owned;
    for (const WindowInfo& window : windows)
        if (window.ownerPid == app.pid)
            owned.append(window);
    if (owned.isEmpty())
        fail(CaptureImageError::Kind::TargetAppHasNoWindow);
    QList<WindowInfo> candidates;
    for (const WindowInfo& window : owned)
        if (window.onScreen && window.frame.width() >= minimumCandidateSide
            && window.frame.height() >= minimumCandidateSide && window.normalLayer)
            candidates.append(window);
    if (candidates.isEmpty())
        candidates = owned;
    WindowInfo chosen = candidates.first();
    for (const WindowInfo& window : candidates)
        if (area(window) > area(chosen))
            chosen = window;
    if (!chosen.onScreen)
        fail(CaptureImageError::Kind::TargetWindowMinimized);
    return chosen;
}

// The pixels at the output size the target asks for (the grab may come at device pixels).
QImage atOutputSize(const QImage& image, QSize output)
{
    if (image.isNull())
        fail(CaptureImageError::Kind::CaptureFailed);
    if (output.isEmpty() || image.size() == output)
        return image;
    return image.scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QSize scaledSize(QSize size, qint64 longEdgePx)
{
    const qint64 longer = std::max(size.width(), size.height());
    if (longEdgePx < 1 || longer <= longEdgePx)
        return size;
    const double factor = double(longEdgePx) / double(longer);
    return QSize(int(std::trunc(factor * size.width())), int(std::trunc(factor * size.height())));
}

QImage scaleToLongEdge(const QImage& image, qint64 longEdgePx)
{
    const QSize target = scaledSize(image.size(), longEdgePx);
    if (target == image.size() || target.isEmpty())
        return image;
    const QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? image : scaled;
}

std::optional<QString> encodeDataURL(const QImage& image, const QString& format, double quality)
{
    const bool png = format == QLatin1String("png");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "jpeg");
    if (format == QLatin1String("jpeg"))
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    // JPEG has no alpha channel: flatten before writing so the encoder needs no conversion.
    const QImage source = png ? image : image.convertToFormat(QImage::Format_RGB888);
    if (source.isNull() || !writer.write(source))
        return std::nullopt;
    return QStringLiteral("data:")
        + (png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"))
        + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

CapturedImage captureScreenImage(DesktopBackend& desktop, Target target,
    const std::optional<ResolvedTargetApp>& targetApp, const std::optional<Region>& region,
    qint64 longEdgePx, const QString& format, double quality)
{
    switch (desktop.captureAvailability()) {
    case CaptureAvailability::Available:
        break;
    case CaptureAvailability::WaylandOnly:
        fail(CaptureImageError::Kind::CaptureFailedOnWayland);
    case CaptureAvailability::NoDisplay:
        fail(CaptureImageError::Kind::CaptureFailed);
    }
    const QList<DisplayInfo> displays = desktop.displays();
    if (displays.isEmpty())
        fail(CaptureImageError::Kind::NoPrimaryDisplay);
    const DisplayInfo& display = displays.first();

    QImage image;
    bool coveredAreasPainted = false;
    const auto grabWindow = [&](const WindowInfo& window) {
        WindowImage grabbed = desktop.grabWindow(window);
        coveredAreasPainted = grabbed.coveredAreasPainted;
        return atOutputSize(grabbed.image, window.frame.size());
    };
    switch (target) {
    case Target::Region: {
        if (!region || region->w <= 0 || region->h <= 0)
            fail(CaptureImageError::Kind::CaptureFailed);
        // Clip to the display; a rectangle wholly outside it has nothing to capture.
        const QRect clipped = display.geometry.intersected(
            QRect(int(std::clamp<qint64>(region->x, INT_MIN / 2, INT_MAX / 2)),
                int(std::clamp<qint64>(region->y, INT_MIN / 2, INT_MAX / 2)),
                int(std::min<qint64>(region->w, INT_MAX / 2)),
                int(std::min<qint64>(region->h, INT_MAX / 2))));
        if (clipped.isEmpty())
            fail(CaptureImageError::Kind::CaptureFailed);
        image = atOutputSize(desktop.grabRect(display, clipped), clipped.size());
        break;
    }
    case Target::Screen:
        image = atOutputSize(desktop.grabRect(display, display.geometry), display.geometry.size());
        break;
    case Target::FocusedElement: {
        std::optional<WindowInfo> focusedWindow;
        if (const auto frontmost = desktop.frontmostApplication()) {
            for (const WindowInfo& window : desktop.windows())
                if (window.ownerPid == frontmost->pid && window.onScreen) {
                    focusedWindow = window;
                    break;
                }
        }
        if (focusedWindow)
            image = grabWindow(*focusedWindow);
        else
            image = atOutputSize(
                desktop.grabRect(display, display.geometry), display.geometry.size());
        break;
    }
    case Target::App: {
        if (!targetApp)
            fail(CaptureImageError::Kind::TargetAppHasNoWindow);
        const WindowInfo window = chooseAppWindow(desktop.windows(), *targetApp);
        image = grabWindow(window);
        break;
    }
    }

    const auto dataURL = encodeDataURL(scaleToLongEdge(image, longEdgePx), format, quality);
    if (!dataURL)
        fail(CaptureImageError::Kind::CaptureFailed);
    return { *dataURL, coveredAreasPainted };
}

QJsonObject captureContext(DesktopBackend& desktop,
    const std::optional<ResolvedTargetApp>& targetApp, const QDateTime& now)
{
    QJsonObject context;
    context.insert(QStringLiteral("captured_at_utc"), now.toUTC().toString(Qt::ISODateWithMs));
    std::optional<RunningApplication> app = targetApp;
    if (!app)
        app = desktop.frontmostApplication();
    if (app) {
        context.insert(QStringLiteral("app_bundle_id"),
            app->bundleId.isEmpty() ? QStringLiteral("unknown") : app->bundleId);
        context.insert(QStringLiteral("app_name"),
            app->name.isEmpty() ? QStringLiteral("unknown") : app->name);
    }
    const QList<DisplayInfo> displays = desktop.displays();
    if (!displays.isEmpty()) {
        context.insert(QStringLiteral("display_id"), displays.first().id);
        context.insert(QStringLiteral("scale_factor"), displays.first().scaleFactor);
    }
    return context;
}

} // namespace Perception
