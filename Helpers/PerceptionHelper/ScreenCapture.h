#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/Request.h"
#include "Helpers/PerceptionHelper/SensitiveWindows.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegion>
#include <QSize>

namespace Perception {

// Every reading of the windows, wait and grab of a screen capture, retries included, begins
// within this time from the capture's start; a capture that cannot be made safe by then is
// withheld. The reading that tells whether a grab holds what it must has this time again from the
// grab's end. With start-up and encoding a capture stays within a few seconds, well inside what
// its caller waits; the helper answers within this time also when the X server stops answering.
constexpr qint64 captureTimeLimitMs = 2500;

struct CapturedImage
{
    QString dataURL;
    // Parts of the target window were hidden by other windows and painted over.
    bool coveredAreasPainted = false;
    // Windows of sensitive applications lay in a screen or region capture and were painted over.
    bool sensitiveAreasPainted = false;
};

// One screenshot of the target, scaled so that its longer side does not exceed `longEdgePx` (a
// value below 1 leaves it unscaled), as a PNG or JPEG data URL. A window's image holds only its
// own pixels; in screen and region captures every visible part of a window in `sensitive`
// (judged again at each reading of the windows, by what it is then) is painted over, and while a
// compositing manager runs also every one that is not on screen, at its last known place; a
// window's image has the sensitive windows embedded in it painted over. While a compositing
// manager runs, the screen is read only once it has drawn a frame after the capture asked for
// one. Windows that keep moving over what must be hidden, a compositing manager that does not
// draw and a screen that shows only black where the screen may not be drawn withhold the image,
// within `timeLimitMs` (also inside a reading of the windows), or, after a grab begun within it,
// within that time of the grab's end. Throws CaptureImageError.
CapturedImage captureScreenImage(DesktopBackend& desktop, Target target,
    const std::optional<ResolvedTargetApp>& targetApp, const std::optional<Region>& region,
    qint64 longEdgePx, const QString& format, double quality,
    SensitiveWindows sensitive = SensitiveWindows(), qint64 timeLimitMs = captureTimeLimitMs);

// The window of the application that its capture looks at, image and tree alike: its active
// window when that is on screen; else the largest ordinary on-screen window of at least
// 100 x 100, else the largest of all its windows, on equal areas the one listed first; never a
// window shown past the window manager or embedded in another window. Nothing when it has no
// window. The window chosen may be off screen (minimised).
std::optional<WindowInfo> chooseAppWindow(
    const QList<WindowInfo>& windows, const ResolvedTargetApp& app);

// The frontmost on-screen window of the process that the window manager manages (no menu or
// tool tip), which a focused-element capture looks at.
std::optional<WindowInfo> frontWindowOf(const QList<WindowInfo>& windows, qint64 pid);

// What can be seen of the sensitive windows: each one on screen, or whose frame still is, with
// its decorations, less what the opaque windows in front of it cover; and so too a window shown
// past the window manager whose owner cannot be told that overlaps one of them. `windows` runs
// front to back.
QRegion visibleAreaOf(const QList<WindowInfo>& windows, const SensitiveWindows& sensitive);
// Where the sensitive windows are that are not on screen, frame and all (minimised, hidden, on
// another workspace), at their last known places: the screen may still show them, for as long as
// a compositing manager has not painted them away (it may fade them out, or be late).
QRegion hiddenAreaOf(const QList<WindowInfo>& windows, const SensitiveWindows& sensitive);

// The size an image of `size` is scaled to; the same size when no scaling applies. A side never
// shrinks below one pixel.
QSize scaledSize(QSize size, qint64 longEdgePx);
// Scales the image down to scaledSize(); the image unchanged when that size cannot be made.
QImage scaleToLongEdge(const QImage& image, qint64 longEdgePx);
// The image with every block of `factor` x `factor` pixels averaged into one (the blocks of the
// last row and column may be smaller): one cheap pass over a large image. The image unchanged for
// a factor below 2.
QImage boxReduced(const QImage& image, int factor);
// "png" gives PNG; every other format JPEG, at `quality` (0..1) only for exactly "jpeg".
// Nothing when the image cannot be encoded.
std::optional<QString> encodeDataURL(const QImage& image, const QString& format, double quality);

// The context block of a success reply: the capture time, the application (the target one, else
// the frontmost one) and the primary display.
QJsonObject captureContext(DesktopBackend& desktop,
    const std::optional<ResolvedTargetApp>& targetApp, const QDateTime& now);

} // namespace Perception
