#include "Helpers/PerceptionHelper/ScreenCapture.h"

#include "Helpers/PerceptionHelper/HelperError.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QThread>

#include <cmath>
#include <functional>

namespace Perception {

namespace {

// Windows smaller than this on either side are no good candidate for "the app's window".
constexpr int minimumCandidateSide = 100;

[[noreturn]] void fail(CaptureImageError::Kind kind) { throw CaptureImageError(kind); }
[[noreturn]] void failRegion(const QString& reason)
{
    throw CaptureImageError(CaptureImageError::Kind::InvalidRegion, reason);
}

qint64 area(const WindowInfo& window)
{
    return qint64(window.frame.width()) * qint64(window.frame.height());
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

// Paints `hidden` (in screen coordinates) over an image of `area`.
bool paintOverOnScreen(QImage& image, const QRect& area, const QRegion& screenRegion)
{
    const QRegion hidden = screenRegion.intersected(area);
    if (hidden.isEmpty())
        return false;
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    for (const QRect& rect : hidden.translated(-area.topLeft()))
        painter.fillRect(rect, Qt::black);
    return true;
}

// What one reading of the windows says must not show: the region to paint over, in screen
// pixels, and the area where a change of the windows makes the reading stale (none when nothing
// is to be hidden).
struct Hidden
{
    QRect watched;
    QRegion region;
    bool operator==(const Hidden&) const = default;
};

// How often a grab is tried, and for how long at most, while the windows keep changing; then the
// capture is withheld. Together with start-up, a capture stays well within a few seconds.
constexpr int settleAttempts = 6;
constexpr qint64 settleBudgetMs = 2000;

// Grabs once the windows that decide what must be hidden stood still: the readings before and
// after the grab agree, and no change touched the watched area from `repaintLagMs` before the
// grab (the screen may show a change that late) until after it. Windows move, restack and appear
// while a capture runs; every region a reading found is added to `seen`, so a place a window was
// at is painted over too. Throws `unsettled` when no such moment comes.
QImage grabWhenStill(DesktopBackend& desktop, const std::function<Hidden()>& read,
    const std::function<QImage()>& grab, CaptureImageError::Kind unsettled, QRegion& seen)
{
    QElapsedTimer clock;
    clock.start();
    Hidden before = read();
    seen += before.region;
    for (int attempt = 0; attempt < settleAttempts; ++attempt) {
        const bool watching = !before.watched.isEmpty();
        WindowChanges changes;
        if (watching) {
            const int lagMs = desktop.repaintLagMs();
            while ((changes = desktop.windowChanges(before.watched)).msSinceLast < lagMs) {
                const qint64 wait = lagMs - changes.msSinceLast;
                if (clock.elapsed() + wait > settleBudgetMs)
                    fail(unsettled);
                QThread::msleep(quint64(wait));
            }
        }
        QImage pixels = grab();
        const Hidden after = read();
        seen += after.region;
        const bool still
            = !watching || desktop.windowChanges(before.watched).count == changes.count;
        if (still && after == before)
            return pixels;
        before = after;
        if (clock.elapsed() > settleBudgetMs)
            break;
    }
    fail(unsettled);
}

// A screen grab with every visible part of the sensitive applications' windows painted over,
// wherever they were seen while the capture ran.
QImage grabWithoutSensitiveWindows(DesktopBackend& desktop, const DisplayInfo& display,
    const QRect& area, SensitiveWindows& sensitive, bool* painted)
{
    const QList<WindowInfo> first = desktop.windows();
    sensitive.learn(first);
    QRegion seen = visibleAreaOf(first, sensitive);
    const QImage pixels = grabWhenStill(
        desktop,
        [&] {
            const QList<WindowInfo> now = desktop.windowsNow();
            sensitive.learn(now);
            const QRegion visible = visibleAreaOf(now, sensitive);
            return Hidden { visible.boundingRect(), visible };
        },
        [&] { return atOutputSize(desktop.grabRect(display, area), area.size()); },
        CaptureImageError::Kind::SensitiveWindowMoving, seen);
    QImage image = pixels;
    *painted = paintOverOnScreen(image, area, seen);
    return image;
}

struct WindowImage
{
    QImage image;
    // Parts of the window were hidden by other windows and painted over.
    bool coveredAreasPainted = false;
};

// A window's pixels and nothing that lies on top of it: its own copy when the X server keeps one,
// else the screen's pixels with every place another window covered while the capture ran
// painted over.
WindowImage grabWindowAlone(DesktopBackend& desktop, const WindowInfo& window)
{
    if (QImage own = desktop.ownPixelsOf(window); !own.isNull())
        return { own };
    QRegion seen;
    QRect place;
    QImage image = grabWhenStill(
        desktop,
        [&] {
            const WindowCovering covering = desktop.coveringOf(window);
            if (covering.place.isEmpty())
                fail(CaptureImageError::Kind::CaptureFailed);
            place = covering.place;
            return Hidden { covering.place, covering.covered };
        },
        [&] { return desktop.screenPixelsOf(window); },
        CaptureImageError::Kind::TargetWindowUnsettled, seen);
    if (image.isNull())
        fail(CaptureImageError::Kind::CaptureFailed);
    if (QRegion(place).subtracted(seen).isEmpty())
        fail(CaptureImageError::Kind::TargetWindowCovered);
    WindowImage grabbed { image };
    grabbed.coveredAreasPainted
        = paintOverOnScreen(grabbed.image, QRect(place.topLeft(), image.size()), seen);
    return grabbed;
}

} // namespace

std::optional<WindowInfo> chooseAppWindow(
    const QList<WindowInfo>& windows, const ResolvedTargetApp& app)
{
    QList<WindowInfo> owned;
    for (const WindowInfo& window : windows)
        if (window.ownerPid == app.pid)
            owned.append(window);
    if (owned.isEmpty())
        return std::nullopt;
    for (const WindowInfo& window : owned)
        if (window.active && window.onScreen)
            return window;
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
    return chosen;
}

QRegion visibleAreaOf(const QList<WindowInfo>& windows, const SensitiveWindows& sensitive)
{
    // Only an opaque window hides what lies behind it; through any other the window behind
    // shows, blended.
    QRegion hiddenByOpaque;
    QRegion visible;
    for (const WindowInfo& window : windows) {
        if (!window.onScreen)
            continue;
        const QRegion outer(window.outerFrame());
        if (sensitive.contains(window))
            visible += outer.subtracted(hiddenByOpaque);
        if (window.opaque)
            hiddenByOpaque += outer;
    }
    return visible;
}

QSize scaledSize(QSize size, qint64 longEdgePx)
{
    const qint64 longer = std::max(size.width(), size.height());
    if (longEdgePx < 1 || longer <= longEdgePx)
        return size;
    const double factor = double(longEdgePx) / double(longer);
    // A very small long edge would truncate the shorter side to nothing; one pixel is the least
    // an image can have.
    return QSize(std::max(1, int(std::trunc(factor * size.width()))),
        std::max(1, int(std::trunc(factor * size.height()))));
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
    qint64 longEdgePx, const QString& format, double quality, SensitiveWindows sensitive)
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

    CapturedImage result;
    QImage image;
    const auto grabWindow = [&](const WindowInfo& window) {
        const WindowImage grabbed = grabWindowAlone(desktop, window);
        result.coveredAreasPainted = grabbed.coveredAreasPainted;
        return atOutputSize(grabbed.image, window.frame.size());
    };
    const auto grabArea = [&](const QRect& area) {
        return grabWithoutSensitiveWindows(
            desktop, display, area, sensitive, &result.sensitiveAreasPainted);
    };
    switch (target) {
    case Target::Region: {
        if (!region)
            failRegion(QStringLiteral("the target \"region\" needs \"region\""));
        if (region->w <= 0 || region->h <= 0)
            failRegion(QStringLiteral("its width and height must be above 0, not %1 x %2")
                           .arg(region->w)
                           .arg(region->h));
        // Clip to the display; a rectangle wholly outside it has nothing to capture.
        const QRect clipped = display.geometry.intersected(
            QRect(int(std::clamp<qint64>(region->x, INT_MIN / 2, INT_MAX / 2)),
                int(std::clamp<qint64>(region->y, INT_MIN / 2, INT_MAX / 2)),
                int(std::min<qint64>(region->w, INT_MAX / 2)),
                int(std::min<qint64>(region->h, INT_MAX / 2))));
        if (clipped.isEmpty())
            failRegion(QStringLiteral("it lies outside the screen (%1 x %2 pixels)")
                           .arg(display.geometry.width())
                           .arg(display.geometry.height()));
        image = grabArea(clipped);
        break;
    }
    case Target::Screen:
        image = grabArea(display.geometry);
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
            image = grabArea(display.geometry);
        break;
    }
    case Target::App: {
        if (!targetApp)
            fail(CaptureImageError::Kind::TargetAppHasNoWindow);
        const std::optional<WindowInfo> window = chooseAppWindow(desktop.windows(), *targetApp);
        if (!window)
            fail(CaptureImageError::Kind::TargetAppHasNoWindow);
        if (!window->onScreen)
            fail(window->onOtherWorkspace ? CaptureImageError::Kind::TargetWindowOnOtherWorkspace
                                          : CaptureImageError::Kind::TargetWindowMinimized);
        image = grabWindow(*window);
        break;
    }
    }

    const auto dataURL = encodeDataURL(scaleToLongEdge(image, longEdgePx), format, quality);
    if (!dataURL)
        fail(CaptureImageError::Kind::CaptureFailed);
    result.dataURL = *dataURL;
    return result;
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
