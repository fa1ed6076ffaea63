#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/DesktopEntries.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace Perception {

// The desktop through X11: windows, owners and the active window from the EWMH properties a
// window manager keeps, application ids from window properties and desktop files, pixels through
// Qt's xcb platform (the caller's QGuiApplication). Reads everything once per run.
class X11Desktop : public DesktopBackend
{
public:
    // Whether an X server is reachable through DISPLAY, and if not, whether this is Wayland.
    static CaptureAvailability probe();
    // Makes Qt's screens and grabs work in the X server's device pixels, the space of window
    // frames and of the applications' accessibility frames: turns off Qt's own high-DPI scaling
    // for this process, after noting the desktop's scale factor settings that the context block
    // reports. Call before the QGuiApplication is made.
    static void useDevicePixels();

    X11Desktop();
    ~X11Desktop() override;

    // Where a test may hold a capture, to change the desktop at a known moment: "reading" once
    // the desktop watches its windows and before it first reads them, "wait" before each wait for
    // the windows to settle, "frame" before it waits for a compositing manager's frame, "frame
    // asked" once it asked for one, "grab" before and "grabbed" after each grab of the screen's
    // pixels (an area, or a window's place on the screen). The capture goes on when the call
    // returns. When a capture's time ends (its deadline is lifted), "captured after N ms" tells
    // how long it took on the desktop's clock, for a test to hold against the time it was given.
    using Checkpoint = std::function<void(const char* step)>;
    void setCheckpoint(Checkpoint checkpoint) { m_checkpoint = std::move(checkpoint); }
    // Whether the desktop's connection to the X server ended (the server went away under it).
    bool connectionEnded() const;

    QList<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    CaptureAvailability captureAvailability() override;
    QList<DisplayInfo> displays() override;
    QList<WindowInfo> windows() override;
    QList<WindowInfo> windowsNow() override;
    // The root's unmapped children (other than those shown past the window manager) that carry
    // a window class or process: the clients a window manager gave back to the root when they
    // were withdrawn.
    QList<WindowInfo> withdrawnWindows() override;
    int repaintLagMs() override;
    // Whether a compositing manager runs (it owns the selection _NET_WM_CM_S<screen>).
    bool compositing() override;
    WindowChanges windowChanges(const QRect& area = QRect()) override;
    qint64 clockMs() override;
    void waitMs(int ms) override;
    void setDeadline(std::optional<qint64> deadlineMs) override;
    // Moves a transparent pixel window of the helper's own into `area` and clears it: the
    // compositing manager draws that change on its next frame, which the server reports as
    // damage to the screen there.
    void askForFrame(const QRect& area) override;
    bool compositorDrew(const QRect& area, qint64 deadlineMs) override;
    bool blankScreenPossible() override;
    QImage grabRect(const DisplayInfo& display, const QRect& rect) override;
    QImage ownPixelsOf(const WindowInfo& window) override;
    QImage screenPixelsOf(const WindowInfo& window) override;
    WindowCovering coveringOf(const WindowInfo& window) override;

private:
    struct ClientWindow
    {
        WindowInfo info;
        QString bundleId;
        QStringList otherIds;
        QString name;
        bool regular = false;
        // The child of the root that holds the window (its frame under a window manager).
        quint32 topLevel = 0;
    };

    // A child of the root: whether it is shown, and whether it bypasses the window manager.
    struct RootChild
    {
        quint32 window = 0;
        bool viewable = false;
        bool overrideRedirect = false;
    };

    void load();
    // The client windows from bottom to top, and in the order they were mapped.
    QList<quint32> clientStacking(QList<quint32>* mapping = nullptr);
    // The root's children from bottom to top that may show an application's pixels: input-only
    // ones, the helper's own pixel window and the compositing overlay left out. Every list of the
    // windows, and what lies on top of a window, is read from it.
    QList<RootChild> rootChildren();
    // The client windows (front to back) together with the windows shown past the window manager
    // and those shown on the root that the window manager does not list, front to back as the
    // root's children are stacked.
    QList<ClientWindow> withUnmanaged(
        const QList<ClientWindow>& clients, const QList<RootChild>& children);
    // A window as described in this run, by id; described now when it was not yet, when nothing
    // told whose it was (its application may name itself later), or when it changed since (see
    // forget()).
    ClientWindow known(quint32 window, bool bypassesManager);
    // Drops what was told of the window: it was destroyed (its id may come back as another
    // application's window), mapped again, or changed a property that says whose it is.
    void forget(quint32 window);
    // The windows of their own applications shown inside the listed windows that are on screen
    // (XEmbed plugs: tray icons, plug-ins, embedded terminals), each just in front of the window
    // that holds it, described and placed.
    QList<ClientWindow> withEmbedded(const QList<ClientWindow>& windows);
    // The client window a top level shows (itself, or the one in a window manager's frame), as it
    // was described when it was mapped or listed; nothing when that cannot be told any more.
    // Nothing is asked about the windows `destroyed` among the changes being read: their ids may
    // be another application's already.
    std::optional<WindowInfo> clientOfTopLevel(
        quint32 topLevel, const QSet<quint32>& destroyed = {});
    // Whether the window is an application's own window: it has a window manager state, a process
    // or a window class.
    bool isClient(quint32 window);
    // Reads where each window is and whether it shows (geometry, mapping, minimised state,
    // workspace, and whether a compositing manager may blend it) into its `info`. Every request
    // goes out before the first answer is read, so this costs about one round trip however many
    // windows there are.
    void readPlaces(QList<ClientWindow>& clients);
    quint32 atom(const char* name);
    QByteArray property(quint32 window, quint32 atom, quint32 type, quint32 maxLength = 4096);
    QList<quint32> windowList(quint32 window, const char* atomName);
    std::optional<quint32> cardinal(quint32 window, const char* atomName);
    QList<quint32> atomList(quint32 window, const char* atomName);
    ClientWindow describe(quint32 window);
    std::optional<qint64> pidOf(quint32 window);
    std::optional<RunningApplication> applicationOf(qint64 pid);
    const DesktopEntries& entries();
    // The child of the root that holds `window` (its frame under a window manager).
    quint32 topLevelOf(quint32 window);
    // The window's own pixels from the off-screen copy the X server keeps of its top level while
    // a compositing manager redirects it; a null image when there is none.
    QImage ownPixels(quint32 window, quint32 topLevel);
    // The image format of the server's pixels of that depth and visual, or Format_Invalid when
    // they are not plain 32-bit pixels of this machine's byte order.
    QImage::Format pixelFormat(quint8 depth, std::initializer_list<quint32> visualIds);
    // Sets the byte a 24-bit screen leaves unused, which Qt reads as alpha.
    static void makeOpaque(QImage& pixels);
    // The root's pixels in `rect` through a shared memory segment; a null image when the server
    // cannot share memory with this process.
    QImage sharedPixels(const QRect& rect);
    // Starts listening for changes to the root's children, the top levels, and for what is drawn
    // on the screen.
    void watchWindows();
    // Creates what tells when a compositing manager draws: damage reports for the whole screen,
    // and the helper's own pixel window, which it is asked to draw.
    void watchDrawing();
    // The window that owns the compositing manager's selection, or 0.
    quint32 compositorOwner();
    // Notes the changes the server reported since the last call, with the area each touches; with
    // `roundTrip`, every event the server sent before the call is taken.
    void takeChanges(bool roundTrip = true);
    // Whether the frame asked for last was drawn, waiting for it until `deadlineMs` at most.
    bool frameSeenBy(qint64 deadlineMs);
    // Throws ReadingCutShort once the deadline has passed, saying whether the reading was amid
    // the windows' changes.
    void checkDeadline(bool amidChanges = false);
    // Whether the X server made the window for itself rather than for a client: the composite
    // overlay window, which the server makes for a compositing manager in the range of ids it
    // keeps for its own (no application can make a window there). It shows the manager's frame,
    // the other windows composed; it is never an application's window, and it comes and goes as
    // the manager redirects the screen or gives it back.
    bool madeByTheServer(quint32 window) const;
    // Whether the helper's pixel window is redirected: drawn off the screen for a compositing
    // manager, which then draws everything the screen shows.
    bool probeRedirected();

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    int m_screenNumber = 0;
    // One change to a top level, seen `atMs` after the watching began: the area it touches, or
    // nothing when that cannot be told (it may touch any area).
    struct Change
    {
        qint64 atMs = 0;
        std::optional<QRect> area;
        // A top level mapped or unmapped (0 for other changes), and the client it shows.
        quint32 mapped = 0;
        std::optional<WindowInfo> client;
    };
    QElapsedTimer m_watching;
    std::vector<Change> m_changes;
    // Where each top level was last seen (mapped or not): a change touches the place a window
    // leaves as well as the one it goes to.
    QHash<quint32, QRect> m_topLevelPlaces;
    // The window each window was reparented into (a window manager's frame, or a part of one), by
    // that parent: it tells whose a frame is after the frame is gone.
    QHash<quint32, quint32> m_reparentedInto;
    // The client each top level showed when it was mapped or unmapped.
    QHash<quint32, WindowInfo> m_clientOfTopLevel;
    Checkpoint m_checkpoint;
    std::optional<qint64> m_deadline;
    qint64 m_captureBeganMs = 0;
    // Damage reports of the root (every pixel drawn on the screen), the first event number of the
    // extension, and the helper's own pixel window with its place.
    quint32 m_damage = 0;
    quint8 m_damageEvent = 0;
    quint32 m_probe = 0;
    QRect m_probePlace;
    // Whether the server can name a redirected window's pixmap (Composite 0.2).
    bool m_compositeNamesPixmaps = false;
    // The area the last frame was asked for over.
    QRect m_frameArea;
    // A frame asked for, and whether the screen was drawn over the pixel window since.
    bool m_frameWanted = false;
    quint32 m_frameRequest = 0;
    bool m_frameSeen = false;
    quint32 m_compositorAtStart = 0;
    // Who drew the screen when the last frame the capture waited for was asked: the compositing
    // manager's selection owner (0 for none) and whether the windows were redirected to it.
    struct Drawing
    {
        quint32 compositor = 0;
        bool redirected = false;
        bool operator==(const Drawing&) const = default;
    };
    std::optional<Drawing> m_drawingOfLastFrame;
    // Whether a compositing manager ran at any look at it since the desktop began to watch.
    bool m_compositorSeen = false;
    bool m_loaded = false;
    QList<ClientWindow> m_clients; // front to back
    // Every window described in this run, by id.
    QHash<quint32, ClientWindow> m_described;
    QList<RunningApplication> m_applications;
    QHash<QByteArray, quint32> m_atoms;
    std::unique_ptr<DesktopEntries> m_entries;
};

} // namespace Perception
