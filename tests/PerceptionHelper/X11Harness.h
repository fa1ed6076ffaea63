#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include "support/PrivateAccessibilityBus.h"

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace VorixTest {
class PrivateXServer;
}

namespace PerceptionTest {

// What one run of the helper program gave.
struct HelperResult
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
    QJsonObject reply;
    qint64 elapsedMs = 0;
    // How long the last screen capture of a held run took on the helper's own clock, as it told
    // at the capture's end; nothing when no capture ended.
    std::optional<qint64> captureMs;
};

// A private desktop on the test X server: a D-Bus session bus with the AT-SPI accessibility bus
// and registry, openbox as window manager, and the fixture window. Everything it starts is
// stopped again by stop().
class X11Harness
{
public:
    X11Harness();
    ~X11Harness();

    // Starts the desktop on `display`; false with the reason when a part does not come up.
    bool start(const QString& display, QString* failure);
    void stop();

    // Ends the window manager, which gives every window back to the root unframed, or starts it
    // again (it takes them up again).
    void stopWindowManager();
    bool startWindowManager(QString* failure);
    bool windowManagerRunning() const;
    // Switches assistive technologies on or off for the desktop (org.a11y.Status IsEnabled).
    bool setAssistiveTechnologies(bool on);
    // Starts a second application whose window lies over `frame` on top of everything (with the
    // fixture's further cover arguments, such as "--opacity 0.5"), or stops it again.
    bool startCover(const QRect& frame, QString* failure, const QStringList& more = {});
    void stopCover();
    // Starts a compositing manager (xcompmgr, or `program` with its `arguments`), which blends
    // translucent windows with what lies behind them, and waits until it has taken over the
    // screen: it has redirected the windows and drawn a frame since; or stops it again.
    bool startCompositor(QString* failure, const QString& program = QStringLiteral("xcompmgr"),
        const QStringList& arguments = {});
    void stopCompositor();
    // Puts the compositing manager's overlay window (the one it shows its frames in) on top,
    // where the server keeps it, and a pixel window of the harness right above it, as a screen
    // locker or an on-screen display does to show over whatever the manager draws: the server
    // lists the overlay among the root's children only while something lies above it. False,
    // with the reason, unless the root then lists the overlay, mapped, above every other window
    // but that one. stopCompositor() takes the pixel window away again.
    bool showAboveTheOverlay(QString* failure);
    // The compositing manager's process (to stop it with SIGSTOP and go on with SIGCONT), or 0.
    qint64 compositorPid() const;
    // Stops the compositing manager (SIGSTOP) once the screen shows everything done before the
    // call (screenCaughtUp()), at a moment it holds no grab of the X server: one stopped inside a
    // grab would leave every other client, this harness too, waiting for ever. False when no such
    // moment came within `timeoutMs`.
    bool stopCompositorOutsideAGrab(int timeoutMs = 60000);
    // Stops a process (SIGSTOP) and waits until the kernel has it stopped: the signal takes
    // effect only when the process next runs, which on a busy machine can be after it answered
    // what came next. False when it was not stopped within `timeoutMs`.
    static bool stopProcess(qint64 pid, int timeoutMs = 60000);
    // Takes a grab of the X server, as a compositing manager stopped inside one holds it: the
    // server answers no other client until releaseServer().
    void holdServer();
    void releaseServer();
    // Waits until the screen shows a change the harness makes now to a pixel window of its own in
    // the screen's bottom right corner. A compositing manager draws a frame from what it was told
    // before, so from then on the screen is no older than the call: a pixel read after it is not
    // a frame drawn before a window moved, closed or showed. False when that change did not show
    // within `timeoutMs`.
    bool screenCaughtUp(int timeoutMs = 60000);
    // Takes that pixel window off the screen until screenCaughtUp() shows it again: it lies on
    // top of everything, and a compositing manager that hands the screen to a full-screen window
    // (unredirects) only does so while that window is on top.
    void withdrawProbe();
    // Whether the window (its top level) is redirected: drawn off the screen for a compositing
    // manager rather than by the server onto it.
    bool isRedirected(quint32 window);

    // Draws onto the compositing manager's output window over `rect` what the screen shows there
    // now, as a frame it composed before its last news and drew late would: the screen looks the
    // same, but the X server reports it drawn anew.
    void redrawTheCompositorsLastFrame(const QRect& rect);
    // Starts another application of the fixture program (arguments as its "--app" form) that
    // publishes its accessibility tree or not, with `environment` ("NAME=value") added to its
    // own, and waits until its windows are mapped; its process id, or 0 with the reason.
    qint64 startApplication(const QStringList& arguments, bool publishesTree, QString* failure,
        const QStringList& environment = {});
    void stopApplications();
    // Starts the application (as startApplication()) so that the X server gives it the client
    // slot, and so the window ids, of the application that had `window`, which must have closed:
    // the server gives a new client the lowest free slot, so every lower free one is held by a
    // connection of the harness meanwhile. Its process id, or 0 with the reason.
    qint64 startApplicationReusingIdsOf(
        quint32 window, const QStringList& arguments, QString* failure);
    // A plain window of one colour made a child of `host` at `place` (in the host's coordinates)
    // and mapped, with the window class `windowClass` (none when empty) as an application
    // embedded in another's window shows it (an XEmbed plug); destroyWindow() removes it again.
    quint32 embedWindow(
        quint32 host, const QRect& place, QColor colour, const QByteArray& windowClass);
    void destroyWindow(quint32 window);
    // The top-level window of the process with that title (any title when empty), as the window
    // manager lists it (without one, the root's mapped children).
    std::optional<quint32> windowOf(qint64 pid, const QString& title = QString());
    // All top-level windows of the process that the window manager lists (without one, its
    // mapped children of the root).
    QList<quint32> windowsOf(qint64 pid);
    // Asks the window manager to activate the window and waits until it is the active one.
    bool activate(quint32 window);
    // Asks the window manager to make the window full screen (no decorations, the whole screen)
    // and waits until it covers the screen.
    bool makeFullScreen(quint32 window);
    // Asks the window manager to move the window to that workspace (counted from 0) and waits
    // until it is there.
    bool moveToWorkspace(quint32 window, quint32 workspace);
    // The child of the root that holds the window (its frame under a window manager), or 0.
    quint32 topLevelOf(quint32 window);
    // Whether the window and all that holds it are mapped.
    bool isViewable(quint32 window);
    // The colour of one pixel of the screen, read by the test itself rather than the helper.
    QColor screenPixel(QPoint at);
    // The screen's pixels in `rect`, read by the test itself: what a capture shows that paints
    // nothing over.
    QImage grabScreen(const QRect& rect);
    // The window's area, and the area with the window manager's decorations, on the root window.
    QRect frameOf(quint32 window);
    QRect decoratedFrameOf(quint32 window);
    // Sets and removes a window opacity of 0.5 on the window's top level again and again, at
    // random intervals of 40 to 250 ms (translucent for the shorter ones), as a tool such as
    // transset would; or stops doing so.
    void startOpacityFlips(quint32 window);
    void stopOpacityFlips();
    // Asks the window manager to roll the window up to its title bar (shade it) and waits until
    // it says so.
    bool shade(quint32 window);
    // Sets the window's _NET_WM_STATE to the states named, as a window manager does.
    void setStates(quint32 window, const QList<QByteArray>& states);
    // Shows windows at `place` past the window manager that say nothing of whose they are (no
    // process, class or group), hundreds of times a second, each gone again at once; or stops.
    void startPopupFlashes(const QRect& place);
    void stopPopupFlashes();
    // Shows `count` such windows at `place` one after the other as fast as the X server takes
    // them, each gone again at once, and returns once the server has taken them all; or fewer,
    // those it took in `atMostMs` (give or take a thousand).
    void flashPopups(const QRect& place, int count, int atMostMs = INT_MAX);
    // A text property of a window (the root window when 0); an empty value deletes it. WM_CLASS
    // takes its two halves each ended by a NUL.
    QByteArray textProperty(quint32 window, const char* name);
    void setTextProperty(quint32 window, const char* name, const QByteArray& value);

    // The environment the helper runs in on this desktop.
    QProcessEnvironment helperEnvironment() const;
    qint64 fixturePid() const;
    qint64 coverPid() const;
    // The process that answers for the accessibility bus launcher (org.a11y.Bus) on the session
    // bus, or 0.
    qint64 accessibilityLauncherPid();

    // Runs the helper program once with the request on standard input.
    static HelperResult runHelper(
        const QByteArray& request, const QProcessEnvironment& environment);
    // The same with the helper held at each of its checkpoints ("reading", "grab", "grabbed"):
    // `atCheckpoint` gets the step and how often it was reached (from 1), and the helper goes on
    // once it returns. The result has the capture's own time.
    static HelperResult runHeldHelper(const QByteArray& request,
        const QProcessEnvironment& environment,
        const std::function<void(const QByteArray& step, int count)>& atCheckpoint);
    // Runs the helper program (its test build: `environment` may give its time limit) on an X
    // server of its own that takes every connection and answers none, as a server another client
    // holds from before the helper starts looks to it. `mostAtOnce` gets the most connections the
    // helper had open to it at the same time.
    static HelperResult runOnASilentServer(
        const QByteArray& request, QProcessEnvironment environment, int* mostAtOnce);
    // Runs the shipped helper program on `server` and kills the server (SIGKILL) `afterMs`
    // after the helper started, as an X session that ends or crashes under it.
    static HelperResult runWhileTheServerEnds(const QByteArray& request,
        QProcessEnvironment environment, VorixTest::PrivateXServer& server, int afterMs);

private:
    bool startProcess(QProcess& process, const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, QString* failure);
    // Starts the fixture program and waits until its window is shown.
    bool startWindow(QProcess& process, const QStringList& arguments,
        const QProcessEnvironment& environment, QString* failure);

    QProcessEnvironment baseEnvironment() const;

    QString m_display;
    VorixTest::PrivateAccessibilityBus m_buses;
    QProcess m_windowManager;
    QProcess m_fixture;
    QProcess m_cover;
    QProcess m_compositor;
    std::vector<std::unique_ptr<QProcess>> m_applications;
    xcb_connection_t* m_x = nullptr;
    quint32 m_root = 0;
    // The pixel window screenCaughtUp() changes, its place, and how often it was changed.
    quint32 m_probe = 0;
    QPoint m_probePlace;
    quint32 m_probeChanges = 0;
    // The pixel window, made and shown when first asked for.
    quint32 probe();
    // A window of one pixel of `colour` at `place`, shown past the window manager and saying
    // that it is the harness's.
    quint32 pixelWindow(QPoint place, quint32 colour);
    // The pixel window showAboveTheOverlay() put above the overlay, or 0.
    quint32 m_aboveOverlay = 0;
    std::thread m_flipper;
    std::atomic<bool> m_flipping { false };
    std::thread m_flasher;
    std::atomic<bool> m_flashing { false };
    quint32 atom(const char* name);
    // Sends the window manager a client message about `window` (EWMH: two data words).
    void askWindowManager(quint32 window, const char* message, quint32 first, quint32 second);
};

} // namespace PerceptionTest
