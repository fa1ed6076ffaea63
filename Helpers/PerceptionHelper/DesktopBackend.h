#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <exception>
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
    // Whether what lies behind it cannot show through. False for every window while a compositing
    // manager runs: it may blend any window with what lies behind it, by the window's opacity
    // property or alpha channel, or by rules of its own (inactive windows, classes, fading)
    // that no window property tells.
    bool opaque = true;
    // Not shown because it is on another workspace (not minimised).
    bool onOtherWorkspace = false;
    // Not on screen itself while the window manager's frame around it still is: rolled up
    // (shaded), or sliding away as it is minimised. The frame shows its title.
    bool frameShown = false;
    // A window of its own application shown inside another application's window (an XEmbed
    // plug: a tray icon, a plug-in, an embedded terminal), not a top level: `frame` is its place
    // on the screen, and it has no decorations.
    bool embedded = false;
    // For an embedded window: the listed window that holds it, however deep (0 otherwise).
    quint64 host = 0;
    // The names its application goes by, as the block list is matched against them: its
    // desktop-file id first, then its other ids and both halves of its window class.
    QStringList ids;
    // Shown by its application past the window manager (override-redirect: tool tips, menus,
    // combo lists, completers, notification popups): never managed, framed or activated.
    bool bypassesManager = false;
    // The window it belongs to (WM_TRANSIENT_FOR) and the leader of its application's group of
    // windows (WM_CLIENT_LEADER), or 0.
    quint64 transientFor = 0;
    quint64 leader = 0;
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

// What lies on top of a window at one moment: where the window is, and the parts of it that
// other windows stacked above it cover (both in screen pixels).
struct WindowCovering
{
    QRect place;
    QRegion covered;
    bool operator==(const WindowCovering&) const = default;
};

// A window mapped or unmapped while the desktop watched, as a reading would describe it at that
// moment (nothing when it was gone before it could be looked at), and how long ago that was.
struct WindowMapping
{
    std::optional<WindowInfo> window;
    qint64 msAgo = 0;
    // Where its top level was, frame and all, when it was mapped or unmapped: its last known
    // place (nothing when that could not be told).
    std::optional<QRect> place;
    bool operator==(const WindowMapping&) const = default;
};

// The changes to the top-level windows' places, stacking and mapping that may touch an area:
// how many were seen since the desktop began to watch, how long ago the last of them was seen,
// and the last mapping or unmapping (each the time since the watching began when there was none).
// `mappings` lists the windows mapped or unmapped there, oldest first: a later look at the same
// area lists the same ones first.
struct WindowChanges
{
    quint64 count = 0;
    qint64 msSinceLast = 0;
    qint64 msSinceLastMapping = 0;
    QList<WindowMapping> mappings;
};

// A reading of the desktop stopped at the capture's deadline: what it did not read may hold
// anything, so nothing it gave may be relied on. It says whether it was stopped while it worked
// through the windows' changes (the events the server sent of windows appearing, moving and
// going, and the windows they named), which then came faster than they could be read, or
// elsewhere, where only the machine's pace kept it from ending in time.
class ReadingCutShort : public std::exception
{
public:
    explicit ReadingCutShort(bool amidChanges = false)
        : m_amidChanges(amidChanges)
    {
    }
    bool amidChanges() const { return m_amidChanges; }
    const char* what() const noexcept override { return "reading of the desktop cut short"; }

private:
    bool m_amidChanges;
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
    // Top-level windows, front to back, as first read in this run, with the windows shown past
    // the window manager among them, and the windows of other applications embedded in them,
    // each just in front of the window that holds it.
    virtual QList<WindowInfo> windows() = 0;
    // The same read again now: stacking order, places, visibility and opacity as they are at this
    // moment (windows move while a run goes on).
    virtual QList<WindowInfo> windowsNow() = 0;
    // The applications' windows that are neither shown nor managed now, at their last places:
    // withdrawn (hidden, or closed to a tray), as a compositing manager may still show them.
    virtual QList<WindowInfo> withdrawnWindows() = 0;
    // How long the screen may go on showing a window where it was before it moved, was restacked
    // or went away: a compositing manager paints the change some time later, and without one the
    // place it left shows its pixels until the window beneath repaints itself.
    virtual int repaintLagMs() = 0;
    // Whether a compositing manager runs. While one does, the screen shows what it last painted,
    // however long ago the windows changed: it may be late (a busy machine, a compositor that is
    // restarting or stopped) or fade a window out for as long as it likes.
    virtual bool compositing() = 0;
    // The changes that may touch `area` (every change when it is empty), counted from the
    // desktop's first look at its windows: the same count before and after a grab means nothing
    // there moved in between, not even away and back again.
    virtual WindowChanges windowChanges(const QRect& area = QRect()) = 0;
    // The clock a capture waits and keeps its time budget by (milliseconds, monotonic), and a
    // wait on it.
    virtual qint64 clockMs() = 0;
    virtual void waitMs(int ms) = 0;
    // From now on every reading stops at `deadlineMs` on clockMs() by throwing ReadingCutShort,
    // however much is left to read; nothing lets readings take as long as they need.
    virtual void setDeadline(std::optional<qint64> deadlineMs) { (void)deadlineMs; }
    // While a compositing manager runs the screen shows its last frame, however old: asks it for
    // a new one over `area` (by a change of the desktop's own there that it must draw) and waits
    // until it has drawn it, or until `deadlineMs`. Whether it did: every change made to the
    // windows before the request is then on the screen.
    // Asks for that frame ahead, without waiting: compositorDrew() then asks for one more frame
    // only, the first one drawn after a request being possibly composed before the compositor
    // read what changed.
    virtual void askForFrame(const QRect& area) { (void)area; }
    virtual bool compositorDrew(const QRect& area, qint64 deadlineMs)
    {
        (void)area;
        (void)deadlineMs;
        return true;
    }
    // Whether a screen grabbed wholly black may show black that is not what the windows hold:
    // the screen was not drawn, since the last frame compositorDrew() saw, by what draws it now
    // (a compositing manager shows black from taking over the screen until it has drawn its
    // first frame, and the windows a stopped one gave back show black until they have drawn
    // themselves again). Black that the drawing seen shows is what the screen shows.
    virtual bool blankScreenPossible() { return compositing(); }
    // The pixels of a rectangle of the desktop, in the coordinates of all its displays side by
    // side, read through `display`; a null image on failure.
    virtual QImage grabRect(const DisplayInfo& display, const QRect& rect) = 0;
    // Only the window's own pixels, from the copy the X server keeps of it while a compositing
    // manager redirects it; a null image when there is no such copy.
    virtual QImage ownPixelsOf(const WindowInfo& window) = 0;
    // The window's area as the screen shows it now, with whatever lies on top of it; a null image
    // on failure.
    virtual QImage screenPixelsOf(const WindowInfo& window) = 0;
    // What covers the window at this moment: every mapped top level stacked above it,
    // window-manager frames, menus and other override-redirect windows alike.
    virtual WindowCovering coveringOf(const WindowInfo& window) = 0;
};

} // namespace Perception
