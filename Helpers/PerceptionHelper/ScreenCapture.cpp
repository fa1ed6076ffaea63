#include "Helpers/PerceptionHelper/ScreenCapture.h"

#include "Helpers/PerceptionHelper/HelperError.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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
// pixels; the area where a change of the windows makes the reading stale (none when nothing is to
// be hidden); the area of the sensitive windows the reading found not on screen (minimised, on
// another workspace), which the screen may still show; and whether a compositing manager ran.
struct Hidden
{
    QRect watched;
    QRegion region;
    QRect fading;
    bool compositing = false;
    bool operator==(const Hidden&) const = default;
};

// Whether a window mapped or unmapped over the captured area may have put something in the image
// that must not be there: one of a sensitive application, or one whose application cannot be
// told (it may be a menu or tool tip of a sensitive one).
enum class Harm { None, Sensitive, Unknown };

// Windows mapped and unmapped over a captured area, and what each may have shown.
struct MappingWatch
{
    QRect area;
    std::function<Harm(const WindowMapping&)> harm;
};

// How often a grab is tried while the windows keep changing; then the capture is withheld.
constexpr int settleAttempts = 6;

// The time a capture has: its deadline on the desktop's clock, and its limit, which the reading
// that follows a grab gets anew (see grabWhenStill()).
struct CaptureTime
{
    qint64 deadline = 0;
    qint64 limitMs = 0;
};

// How long to wait before a grab, so that the screen shows what the reading `before` says: no
// change where it must hide something is more recent than the screen may lag behind, and, without
// a compositing manager, no hidden sensitive window or harmful window mapped or unmapped over the
// captured area may still show until what lies beneath has redrawn itself. While a compositing
// manager runs, no time is evidence of what the screen shows: the last known places of the
// harmful windows mapped or unmapped over the area are painted over instead. Also gives the
// counts the grab is checked against afterwards, and what is waited for.
struct Settling
{
    qint64 waitMs = 0;
    Harm waitingFor = Harm::None;
    WindowChanges watched;
    qsizetype mappingsSeen = 0;
    QRegion places;
    // A harmful window whose place could not be told, under a compositing manager.
    Harm unplaced = Harm::None;
    // The worst of every harm seen, waited for or not.
    Harm seen = Harm::None;
};

// The harm that names a failure: a sensitive window before one whose owner cannot be told.
Harm worse(Harm a, Harm b)
{
    return a == Harm::Sensitive || b == Harm::Sensitive ? Harm::Sensitive
        : a == Harm::Unknown || b == Harm::Unknown      ? Harm::Unknown
                                                        : Harm::None;
}

Settling settlingBefore(DesktopBackend& desktop, const Hidden& before, const MappingWatch& mappings)
{
    Settling settling;
    // What is waited for is named by the worst of what is still settling, not by the last of it
    // to change: a sensitive window that keeps appearing is that, also when the window manager's
    // frames around it come and go too quickly to be told whose they are.
    const auto waitFor = [&](qint64 ms, Harm harm) {
        if (ms <= 0)
            return;
        settling.waitMs = std::max(settling.waitMs, ms);
        settling.waitingFor = worse(settling.waitingFor, harm);
        settling.seen = worse(settling.seen, harm);
    };
    const int lag = desktop.repaintLagMs();
    if (!before.watched.isEmpty()) {
        settling.watched = desktop.windowChanges(before.watched);
        waitFor(lag - settling.watched.msSinceLast, Harm::Sensitive);
    }
    if (!before.compositing && !before.fading.isEmpty())
        waitFor(lag - desktop.windowChanges(before.fading).msSinceLastMapping, Harm::Sensitive);
    if (!mappings.area.isEmpty()) {
        const QList<WindowMapping> seen = desktop.windowChanges(mappings.area).mappings;
        settling.mappingsSeen = seen.size();
        for (const WindowMapping& mapping : seen) {
            if (!before.compositing && mapping.msAgo >= lag)
                continue;
            const Harm harm = mappings.harm(mapping);
            if (harm == Harm::None)
                continue;
            settling.seen = worse(settling.seen, harm);
            if (!before.compositing)
                waitFor(lag - mapping.msAgo, harm);
            else if (mapping.place)
                settling.places += *mapping.place;
            else
                settling.unplaced = worse(settling.unplaced, harm);
        }
    }
    return settling;
}

// Whether every pixel of the image is black (its alpha aside).
bool whollyBlack(const QImage& image)
{
    if (image.isNull())
        return false;
    const QImage pixels = image.format() == QImage::Format_RGB32
            || image.format() == QImage::Format_ARGB32
            || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if ((line[x] & 0xffffffu) != 0)
                return false;
    }
    return true;
}

// Notes in `reasonSoFar` what kept the capture from an image so far.
QImage grabAttempts(DesktopBackend& desktop, const CaptureTime& time,
    const std::function<Hidden()>& read, const std::function<QImage()>& grab,
    const std::function<QRect()>& screenArea, CaptureImageError::Kind unsettled, QRegion& seen,
    const MappingWatch& mappings, std::optional<CaptureImageError::Kind>& reasonSoFar)
{
    const qint64 deadline = time.deadline;
    const auto reason = [unsettled](Harm harm) {
        return harm == Harm::Unknown && unsettled == CaptureImageError::Kind::SensitiveWindowMoving
            ? CaptureImageError::Kind::UnknownWindowsAppearing
            : unsettled;
    };
    const auto late = [&](qint64 afterMs) { return desktop.clockMs() + afterMs > deadline; };
    // Every failure the windows cause is named by the worst of them seen since the capture
    // began, not by the last: a sensitive window that keeps appearing is that, also when what
    // stops the capture at last is a frame of the window manager's around it that came and went
    // too quickly to be told whose it was.
    Harm harmSeen = Harm::None;
    qint64 attemptMs = desktop.clockMs();
    Hidden before = read();
    seen += before.region;
    // How long a grab and the reading after it take: no attempt begins that would end past the
    // deadline.
    attemptMs = desktop.clockMs() - attemptMs;
    for (int attempt = 0; attempt < settleAttempts; ++attempt) {
        // The compositor's first frame is asked for while the windows settle (see
        // compositorDrew()).
        if (const QRect area = screenArea(); !area.isEmpty() && desktop.compositing())
            desktop.askForFrame(area);
        Settling settling;
        for (;;) {
            settling = settlingBefore(desktop, before, mappings);
            seen += settling.places;
            harmSeen = worse(harmSeen, settling.seen);
            if (settling.unplaced != Harm::None)
                fail(reason(harmSeen));
            if (settling.waitMs <= 0)
                break;
            reasonSoFar = reason(harmSeen);
            if (late(settling.waitMs))
                fail(*reasonSoFar);
            desktop.waitMs(int(settling.waitMs));
        }
        // The first grab is always taken: a slow reading alone is no reason to withhold.
        if (attempt > 0 && late(attemptMs))
            fail(*reasonSoFar);
        const qint64 grabbedAt = desktop.clockMs();
        // The screen shows a compositing manager's last frame, however old: a window closed or
        // moved before the capture began (before anything here watched) may still be on it. Only
        // a frame drawn after now shows every change made so far.
        const QRect fromScreen = screenArea();
        if (!fromScreen.isEmpty() && desktop.compositing()
            && !desktop.compositorDrew(fromScreen, deadline))
            fail(CaptureImageError::Kind::CompositorNotDrawing);
        QImage pixels = grab();
        desktop.setDeadline(std::max(deadline, desktop.clockMs() + time.limitMs));
        const Hidden after = read();
        seen += after.region;
        bool still = after == before
            && (before.watched.isEmpty()
                || desktop.windowChanges(before.watched).count == settling.watched.count);
        Harm why = Harm::Sensitive;
        // Black throughout, as a compositing manager shows the screen before its first frame:
        // nothing here says what the screen holds.
        const bool blank = still && !fromScreen.isEmpty() && whollyBlack(pixels)
            && desktop.blankScreenPossible();
        still = still && !blank;
        if (still && !mappings.area.isEmpty()) {
            const QList<WindowMapping> since
                = desktop.windowChanges(mappings.area).mappings.mid(settling.mappingsSeen);
            Harm harm = Harm::None;
            for (const WindowMapping& mapping : since) {
                const Harm each = mappings.harm(mapping);
                if (each != Harm::None && mapping.place)
                    seen += *mapping.place;
                harm = worse(harm, each);
            }
            if (harm != Harm::None) {
                still = false;
                why = harm;
            }
        }
        desktop.setDeadline(deadline);
        attemptMs = std::max(attemptMs, desktop.clockMs() - grabbedAt);
        if (still)
            return pixels;
        if (!blank)
            harmSeen = worse(harmSeen, why);
        reasonSoFar = blank ? CaptureImageError::Kind::BlankScreen : reason(harmSeen);
        before = after;
        if (late(attemptMs))
            break;
    }
    fail(*reasonSoFar);
}

// Grabs once the windows that decide what must be hidden stood still: the readings before and
// after the grab agree, no change touched the watched area from `repaintLagMs` before the grab
// (the screen may show a change that late) until after it, and no harmful window was mapped or
// unmapped over the captured area in between, not even one that came and went again. Windows
// move, restack and appear while a capture runs; every region a reading found is added to
// `seen`, so a place a window was at is painted over too. Throws `unsettled` when no such moment
// comes before the deadline (on the desktop's clock), or `UnknownWindowsAppearing` when what kept
// the grab from being safe were windows whose owner could not be told.
// No attempt begins after the deadline, nor (but the first) one that would end past it. The
// reading after a grab is part of the grab's work however late the grab ends (a large screen on a
// busy machine takes most of the capture's time to read): it has the capture's limit again from
// the grab's end. A reading that a deadline cuts short ends the capture with what kept it from an
// image so far: the windows it waited for, else windows that changed faster than they could be
// read, else a screen that could not be read in time.
QImage grabWhenStill(DesktopBackend& desktop, const CaptureTime& time,
    const std::function<Hidden()>& read, const std::function<QImage()>& grab,
    const std::function<QRect()>& screenArea, CaptureImageError::Kind unsettled, QRegion& seen,
    const MappingWatch& mappings = {})
{
    std::optional<CaptureImageError::Kind> reasonSoFar;
    try {
        return grabAttempts(
            desktop, time, read, grab, screenArea, unsettled, seen, mappings, reasonSoFar);
    } catch (const ReadingCutShort& cut) {
        fail(
            reasonSoFar.value_or(cut.amidChanges() ? CaptureImageError::Kind::DesktopTooBusy
                                                   : CaptureImageError::Kind::ScreenNotReadInTime));
    }
}

// A screen grab with every visible part of the sensitive applications' windows painted over,
// wherever they were seen while the capture ran. While a compositing manager runs, the screen
// shows what it last painted, however long ago that was: a sensitive window that is not on
// screen (minimised, hidden, on another workspace, or unmapped while the capture ran) is painted
// over at its last known place too, whenever it went.
QImage grabWithoutSensitiveWindows(DesktopBackend& desktop, const CaptureTime& time,
    const DisplayInfo& display, const QRect& area, SensitiveWindows& sensitive, bool* painted)
{
    const QList<WindowInfo> first = desktop.windows();
    sensitive.learn(first);
    QRegion seen = visibleAreaOf(first, sensitive);
    // The sensitive windows not on screen, also those withdrawn before the capture began (hidden,
    // or closed to a tray), which no reading of the shown and managed windows lists.
    const auto goneFromTheScreen = [&](const QList<WindowInfo>& reading) {
        const QList<WindowInfo> withdrawn = desktop.withdrawnWindows();
        sensitive.learn(withdrawn);
        return hiddenAreaOf(reading, sensitive) + hiddenAreaOf(withdrawn, sensitive);
    };
    if (desktop.compositing())
        seen += goneFromTheScreen(first);
    // A window named by a map or unmap event is judged even when no reading lists it any more.
    const MappingWatch mappings { area, [&](const WindowMapping& mapping) {
                                     if (!mapping.window)
                                         return Harm::Unknown;
                                     sensitive.learn({ *mapping.window });
                                     if (sensitive.contains(*mapping.window))
                                         return Harm::Sensitive;
                                     return ownerUnknown(*mapping.window, {}) ? Harm::Unknown
                                                                              : Harm::None;
                                 } };
    // Painted in place: a copy of a large screen's pixels costs as much as the grab.
    QImage image = grabWhenStill(
        desktop, time,
        [&] {
            const bool compositing = desktop.compositing();
            const QList<WindowInfo> now = desktop.windowsNow();
            sensitive.learn(now);
            const QRegion visible = visibleAreaOf(now, sensitive);
            if (compositing)
                return Hidden { visible.boundingRect(), visible + goneFromTheScreen(now), QRect(),
                    true };
            return Hidden { visible.boundingRect(), visible,
                hiddenAreaOf(now, sensitive).boundingRect() & area };
        },
        [&] { return atOutputSize(desktop.grabRect(display, area), area.size()); },
        [&] { return area; }, CaptureImageError::Kind::SensitiveWindowMoving, seen, mappings);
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
// painted over. Either way the windows of sensitive applications embedded in it (at any depth)
// are painted over wherever a reading saw them: its own copy holds them as the screen does.
WindowImage grabWindowAlone(DesktopBackend& desktop, const CaptureTime& time,
    const WindowInfo& window, SensitiveWindows& sensitive)
{
    const bool own = !desktop.ownPixelsOf(window).isNull();
    const auto embeddedSensitive = [&](const QList<WindowInfo>& reading) {
        QRegion region;
        for (const WindowInfo& each : reading)
            if (each.embedded && each.host == window.id && (each.onScreen || each.frameShown)
                && sensitive.contains(each))
                region += each.outerFrame();
        return region;
    };
    QRegion seen;
    QRect place;
    QImage image = grabWhenStill(
        desktop, time,
        [&] {
            const WindowCovering covering = desktop.coveringOf(window);
            if (covering.place.isEmpty())
                fail(CaptureImageError::Kind::CaptureFailed);
            place = covering.place;
            const QList<WindowInfo> now = desktop.windowsNow();
            sensitive.learn(now);
            const QRegion inside = embeddedSensitive(now).intersected(covering.place);
            // Its own copy shows nothing of the windows over it: only a move of what is
            // embedded, or of the window itself, stales the reading.
            if (own)
                return Hidden { inside.boundingRect(), inside };
            return Hidden { covering.place, covering.covered + inside };
        },
        [&] { return own ? desktop.ownPixelsOf(window) : desktop.screenPixelsOf(window); },
        [&] { return own ? QRect() : place; }, CaptureImageError::Kind::TargetWindowUnsettled,
        seen);
    if (image.isNull())
        fail(CaptureImageError::Kind::CaptureFailed);
    if (!own && QRegion(place).subtracted(seen).isEmpty())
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
        if (window.ownerPid == app.pid && !window.bypassesManager && !window.embedded)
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

std::optional<WindowInfo> frontWindowOf(const QList<WindowInfo>& windows, qint64 pid)
{
    for (const WindowInfo& window : windows)
        if (window.ownerPid == pid && window.onScreen && !window.bypassesManager
            && !window.embedded)
            return window;
    return std::nullopt;
}

QRegion visibleAreaOf(const QList<WindowInfo>& windows, const SensitiveWindows& sensitive)
{
    // A window shown past the window manager whose application cannot be told may be a menu or
    // tool tip of the sensitive one it lies over.
    QRegion sensitiveFrames;
    for (const WindowInfo& window : windows)
        if ((window.onScreen || window.frameShown) && sensitive.contains(window))
            sensitiveFrames += window.outerFrame();
    // Only an opaque window hides what lies behind it; through any other the window behind
    // shows, blended.
    QRegion hiddenByOpaque;
    QRegion visible;
    for (const WindowInfo& window : windows) {
        if (!window.onScreen && !window.frameShown)
            continue;
        const QRegion outer(window.outerFrame());
        if (sensitive.contains(window)
            || (window.bypassesManager && sensitiveFrames.intersects(outer)
                && ownerUnknown(window, windows)))
            visible += outer.subtracted(hiddenByOpaque);
        if (window.opaque)
            hiddenByOpaque += outer;
    }
    return visible;
}

QRegion hiddenAreaOf(const QList<WindowInfo>& windows, const SensitiveWindows& sensitive)
{
    QRegion hidden;
    for (const WindowInfo& window : windows)
        if (!window.onScreen && !window.frameShown && sensitive.contains(window))
            hidden += window.outerFrame();
    return hidden;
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

QImage boxReduced(const QImage& image, int factor)
{
    if (factor < 2 || image.isNull())
        return image;
    // 32-bit pixels whose four bytes are averaged one by one: the premultiplied form keeps a
    // translucent pixel's weight right.
    const QImage source = image.format() == QImage::Format_RGB32
            || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = (source.width() + factor - 1) / factor;
    const int height = (source.height() + factor - 1) / factor;
    QImage reduced(width, height, source.format());
    if (reduced.isNull())
        return image;
    std::vector<quint32> sums(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int top = y * factor;
        const int rows = std::min(factor, source.height() - top);
        for (int row = top; row < top + rows; ++row) {
            const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(row));
            for (int x = 0; x < width; ++x) {
                quint32* sum = &sums[size_t(x) * 4];
                const int end = std::min((x + 1) * factor, source.width());
                for (int column = x * factor; column < end; ++column) {
                    const quint32 pixel = line[column];
                    sum[0] += pixel & 0xff;
                    sum[1] += (pixel >> 8) & 0xff;
                    sum[2] += (pixel >> 16) & 0xff;
                    sum[3] += pixel >> 24;
                }
            }
        }
        auto* out = reinterpret_cast<quint32*>(reduced.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 count
                = quint32(rows * (std::min((x + 1) * factor, source.width()) - x * factor));
            const quint32* sum = &sums[size_t(x) * 4];
            const auto mean = [count](quint32 total) { return (total + count / 2) / count; };
            out[x]
                = mean(sum[0]) | (mean(sum[1]) << 8) | (mean(sum[2]) << 16) | (mean(sum[3]) << 24);
        }
    }
    return reduced;
}

QImage scaleToLongEdge(const QImage& image, qint64 longEdgePx)
{
    const QSize target = scaledSize(image.size(), longEdgePx);
    if (target == image.size() || target.isEmpty())
        return image;
    // Smooth scaling costs much per source pixel: a large screen is first averaged down by a
    // whole factor to no less than twice the target, which the smooth scaling then finishes.
    const int longer = std::max(image.width(), image.height());
    const int factor = int(longer / (2 * std::max(target.width(), target.height())));
    const QImage reduced = boxReduced(image, factor);
    const QImage scaled = reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    // Qt's PNG writer reads a quality as how little to compress: 80 is zlib's fastest level,
    // half the time of its default for a few percent more bytes, and the same pixels.
    if (png)
        writer.setQuality(80);
    // JPEG has no alpha channel: flatten before writing so the encoder needs no conversion.
    const QImage source = png ? image : image.convertToFormat(QImage::Format_RGB888);
    if (source.isNull() || !writer.write(source))
        return std::nullopt;
    return QStringLiteral("data:")
        + (png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"))
        + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

namespace {
CapturedImage captureWithin(DesktopBackend& desktop, const CaptureTime& time,
    const DisplayInfo& display, const QList<DisplayInfo>& displays, Target target,
    const std::optional<ResolvedTargetApp>& targetApp, const std::optional<Region>& region,
    qint64 longEdgePx, const QString& format, double quality, SensitiveWindows& sensitive);
} // namespace

CapturedImage captureScreenImage(DesktopBackend& desktop, Target target,
    const std::optional<ResolvedTargetApp>& targetApp, const std::optional<Region>& region,
    qint64 longEdgePx, const QString& format, double quality, SensitiveWindows sensitive,
    qint64 timeLimitMs)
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

    // Every reading, wait and grab of the capture counts against its time limit, also inside a
    // reading: one that would go on past it is cut short, and the capture withheld.
    const CaptureTime time { desktop.clockMs() + timeLimitMs, timeLimitMs };
    desktop.setDeadline(time.deadline);
    struct DeadlineGuard
    {
        DesktopBackend& desktop;
        ~DeadlineGuard() { desktop.setDeadline(std::nullopt); }
    } deadlineGuard { desktop };
    try {
        return captureWithin(desktop, time, display, displays, target, targetApp, region,
            longEdgePx, format, quality, sensitive);
    } catch (const ReadingCutShort& cut) {
        fail(cut.amidChanges() ? CaptureImageError::Kind::DesktopTooBusy
                               : CaptureImageError::Kind::ScreenNotReadInTime);
    }
}

namespace {

CapturedImage captureWithin(DesktopBackend& desktop, const CaptureTime& time,
    const DisplayInfo& display, const QList<DisplayInfo>& displays, Target target,
    const std::optional<ResolvedTargetApp>& targetApp, const std::optional<Region>& region,
    qint64 longEdgePx, const QString& format, double quality, SensitiveWindows& sensitive)
{
    CapturedImage result;
    QImage image;
    const auto grabWindow = [&](const WindowInfo& window) {
        const WindowImage grabbed = grabWindowAlone(desktop, time, window, sensitive);
        result.coveredAreasPainted = grabbed.coveredAreasPainted;
        return atOutputSize(grabbed.image, window.frame.size());
    };
    const auto grabArea = [&](const QRect& area) {
        return grabWithoutSensitiveWindows(
            desktop, time, display, area, sensitive, &result.sensitiveAreasPainted);
    };
    switch (target) {
    case Target::Region: {
        if (!region)
            failRegion(QStringLiteral("the target \"region\" needs \"region\""));
        if (region->w <= 0 || region->h <= 0)
            failRegion(QStringLiteral("its width and height must be above 0, not %1 x %2")
                           .arg(region->w)
                           .arg(region->h));
        // Regions are in the coordinates of the whole desktop, every monitor side by side: clip
        // to it; a rectangle wholly outside it has nothing to capture.
        QRect desktopArea;
        for (const DisplayInfo& each : displays)
            desktopArea |= each.geometry;
        const QRect clipped = desktopArea.intersected(
            QRect(int(std::clamp<qint64>(region->x, INT_MIN / 2, INT_MAX / 2)),
                int(std::clamp<qint64>(region->y, INT_MIN / 2, INT_MAX / 2)),
                int(std::min<qint64>(region->w, INT_MAX / 2)),
                int(std::min<qint64>(region->h, INT_MAX / 2))));
        if (clipped.isEmpty())
            failRegion(QStringLiteral("it lies outside the screen (%1 x %2 pixels from %3, %4)")
                           .arg(desktopArea.width())
                           .arg(desktopArea.height())
                           .arg(desktopArea.x())
                           .arg(desktopArea.y()));
        image = grabArea(clipped);
        break;
    }
    case Target::Screen:
        image = grabArea(display.geometry);
        break;
    case Target::FocusedElement: {
        std::optional<WindowInfo> focusedWindow;
        if (const auto frontmost = desktop.frontmostApplication())
            focusedWindow = frontWindowOf(desktop.windows(), frontmost->pid);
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

} // namespace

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
