#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace Perception {

// A running application as the desktop shows it: the process behind one or more top-level
// windows. `bundleId` is its desktop-file id (empty when it has none).
struct RunningApplication
{
    qint64 pid = 0;
    QString bundleId;
    QString name;
    // An ordinary application with a window in the task bar (not a panel, dock or helper window).
    bool regular = false;
    bool operator==(const RunningApplication&) const = default;
};

// The application a run captures with the target "app".
using ResolvedTargetApp = RunningApplication;

// A top-level window, in screen coordinates (logical pixels).
struct WindowInfo
{
    quint64 id = 0;
    qint64 ownerPid = 0;
    QRect frame;
    bool onScreen = false;
    // An ordinary window (not a dock, panel, menu or desktop).
    bool normalLayer = true;
    bool operator==(const WindowInfo&) const = default;
};

// A display; the first one listed is the primary display.
struct DisplayInfo
{
    qint64 id = 0;
    QRect geometry;
    double scaleFactor = 1;
    bool operator==(const DisplayInfo&) const = default;
};

// The pixels of one window. Where the X server keeps no off-screen copy of the window, what lies
// on top of it is on screen in its place; those areas are painted over, and the flag says so.
struct WindowImage
{
    QImage image;
    bool coveredAreasPainted = false;
};

// Whether pixels can be read at all in this session.
enum class CaptureAvailability { Available, NoDisplay, WaylandOnly };

// The desktop's windows, applications and pixels (on Linux: X11 with EWMH, and Qt's xcb platform).
class DesktopBackend
{
public:
    virtual ~DesktopBackend() = default;
    // Applications with windows, in the order their windows were first mapped.
    virtual QList<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual CaptureAvailability captureAvailability() = 0;
    virtual QList<DisplayInfo> displays() = 0;
    // Top-level windows, front to back.
    virtual QList<WindowInfo> windows() = 0;
    // The pixels of a rectangle of the display; a null image on failure.
    virtual QImage grabRect(const DisplayInfo& display, const QRect& rect) = 0;
    // Only the window's own pixels, never those of a window on top of it; a null image on failure.
    virtual WindowImage grabWindow(const WindowInfo& window) = 0;
};

} // namespace Perception
