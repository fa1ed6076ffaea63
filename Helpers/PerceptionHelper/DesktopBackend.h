#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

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
    // The other names its windows go by: desktop-file ids found another way than `bundleId` and
    // both halves of the window class (instance and class name), as `xprop WM_CLASS` shows them.
    QStringList otherIds;
    bool operator==(const RunningApplication&) const = default;
};

// The application a run captures with the target "app".
using ResolvedTargetApp = RunningApplication;

// Every rectangle the desktop layer hands out or takes (window frames, displays, regions, and the
// size of the images it grabs) is in the X server's device pixels, whatever scale factor the
// desktop uses for its applications.

// A top-level window.
struct WindowInfo
{
    quint64 id = 0;
    qint64 ownerPid = 0;
    // The application's own area of the window, without the window manager's decorations.
    QRect frame;
    bool onScreen = false;
    // An ordinary window (not a dock, panel, menu or desktop).
    bool normalLayer = true;
    // The window the desktop treats as active (the one with the keyboard focus).
    bool active = false;
    QString title;
    // The frame with the window manager's decorations (title bar, borders); empty when it has
    // none apart from `frame`.
    QRect decoratedFrame;
    // Whether what lies behind it cannot show through: false for a window with an opacity below
    // full (_NET_WM_WINDOW_OPACITY) or with an alpha channel (a 32-bit visual), which a
    // compositing manager blends with whatever is behind.
    bool opaque = true;
    // Not shown because it is on another workspace (not minimised).
    bool onOtherWorkspace = false;
    bool operator==(const WindowInfo&) const = default;

    QRect outerFrame() const { return decoratedFrame.isEmpty() ? frame : decoratedFrame; }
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
    // Other windows cover all of it: the image holds nothing of the window.
    bool fullyCovered = false;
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
    // Top-level windows, front to back, as first read in this run.
    virtual QList<WindowInfo> windows() = 0;
    // The same read again now: stacking order, places, visibility and opacity as they are at this
    // moment (windows move while a run goes on).
    virtual QList<WindowInfo> windowsNow() = 0;
    // How long the screen may go on showing windows where they were before they moved or were
    // restacked: a compositing manager paints some time after the change. 0 when the screen
    // follows at once.
    virtual int repaintLagMs() = 0;
    // A count of the changes to the top-level windows' places, stacking and mapping seen so far,
    // counting from the first call: the same count before and after a grab means nothing moved
    // in between, not even away and back again.
    virtual quint64 windowChanges() = 0;
    // The pixels of a rectangle of the display; a null image on failure.
    virtual QImage grabRect(const DisplayInfo& display, const QRect& rect) = 0;
    // Only the window's own pixels, never those of a window on top of it; a null image on failure.
    virtual WindowImage grabWindow(const WindowInfo& window) = 0;
};

} // namespace Perception
