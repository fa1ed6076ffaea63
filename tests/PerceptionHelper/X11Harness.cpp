/*
 * Sets up a small desktop on one X display for tests and runs a helper program against it: private
 * buses, openbox, a fixture window and, on request, a cover, a compositing manager and further
 * applications. start() has to come before the methods that talk to the X server, because it opens
 * the connection m_x and finds the root window they share. Readiness is mostly judged by polling
 * what the server or a process shows, such as a property, a pixel or a process state, up to a time
 * limit. Failures come back as false, 0 or an empty result, in many methods with a text in
 * *failure. Two background threads can disturb windows over connections of their own, and stop()
 * ends them before it ends the processes and the buses.
 */
#include "X11Harness.h"

#include "support/PrivateXServer.h"
#include "support/Screenshot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace PerceptionTest {

using VorixTest::runToCompletion;
using VorixTest::stopChild;

X11Harness::X11Harness() = default;

X11Harness::~X11Harness()
{
    stop();
    // xcb_connect() returns an object even when the connection failed, so a start() that got no
    // further than that still leaves something to free here.
    if (m_x)
        xcb_disconnect(m_x);
}

// Every child process gets its environment from here. It begins as the test's own and is then
// pointed at this harness's display and buses, so a setting of the surrounding desktop reaches a
// child unless it is replaced or removed below.
QProcessEnvironment X11Harness::baseEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_buses.sessionBus());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_buses.runtimeFolder());
    // An inherited address would lead clients straight to the accessibility bus of the surrounding
    // desktop; without it they ask the private session bus for one.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.remove(QStringLiteral("VORIX_PERCEPTION_CONFIG"));
    // With this set, a toolkit could open its windows in a surrounding Wayland session instead of
    // on m_display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QProcessEnvironment X11Harness::helperEnvironment() const { return baseEnvironment(); }

qint64 X11Harness::fixturePid() const { return m_fixture.processId(); }

qint64 X11Harness::coverPid() const { return m_cover.processId(); }

// Asks the session bus which process owns the name org.a11y.Bus. The pid is the last word of the
// answer, so "uint32 1234" gives 1234; a dbus-send that failed gives 0.
qint64 X11Harness::accessibilityLauncherPid()
{
    QProcessEnvironment environment = baseEnvironment();
    // dbus-send finds the bus through DBUS_SESSION_BUS_ADDRESS and needs no display.
    environment.remove(QStringLiteral("DISPLAY"));
    const auto reply = runToCompletion(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
            QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
            QStringLiteral("string:org.a11y.Bus") },
        environment);
    // "uint32 1234"
    return reply ? reply->trimmed().split(' ').last().toLongLong() : 0;
}

// True means only that the program was launched, not that it is ready for use; each caller adds
// its own check for that. The environment has to be set before start(), since a running process
// keeps the one it began with.
bool X11Harness::startProcess(QProcess& process, const QString& program,
    const QStringList& arguments, const QProcessEnvironment& environment, QString* failure)
{
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(60000)) {
        *failure = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

// The order matters: each step uses what the one before it brought up. A failure returns at once
// and leaves the earlier steps running, to be ended by stop() or the destructor.
bool X11Harness::start(const QString& display, QString* failure)
{
    // Stored before anything is launched, because baseEnvironment() hands it to the children.
    m_display = display;
    m_x = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(m_x)) {
        *failure = QStringLiteral("cannot connect to the X server ") + display;
        return false;
    }
    // The root of the first screen. Windows made by the harness are placed on it, and the screen's
    // pixels and the window manager's properties are read from it.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    // A session bus and accessibility bus of our own, private to this run.
    if (!m_buses.start(failure))
        return false;
    const QProcessEnvironment launcherEnvironment = m_buses.environment();
    const QByteArray accessibilityBus = m_buses.accessibilityBus().toUtf8();
    // The registry must be running before an application announces itself on the bus.
    const bool registryUp = VorixTest::pollUntil(
        [&] {
            // The content of the answer is not looked at: that the registry answers a call for its
            // root's children shows that it is serving.
            return runToCompletion(QStringLiteral("dbus-send"),
                { QStringLiteral("--bus=") + QString::fromUtf8(accessibilityBus),
                    QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.a11y.atspi.Registry"),
                    QStringLiteral("/org/a11y/atspi/accessible/root"),
                    QStringLiteral("org.a11y.atspi.Accessible.GetChildren") },
                launcherEnvironment)
                .has_value();
        },
        60000);
    if (!registryUp) {
        *failure = QStringLiteral("the accessibility registry did not come up");
        return false;
    }

    // A desktop with assistive technologies on, as one where the helper can read trees.
    if (!setAssistiveTechnologies(true)) {
        *failure = QStringLiteral("could not switch assistive technologies on");
        return false;
    }

    // Before the fixture, so that openbox is there to manage the fixture's window when it appears.
    // The wait for an already running fixture inside startWindowManager() is skipped on this first
    // call.
    if (!startWindowManager(failure))
        return false;

    QProcessEnvironment fixtureEnvironment = baseEnvironment();
    fixtureEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Makes Qt publish the accessibility tree without waiting to be told that an assistive
    // technology is present.
    fixtureEnvironment.insert(
        QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (!startWindow(m_fixture, {}, fixtureEnvironment, failure))
        return false;
    // Ready once the helper sees the fixture's tree. Every run must answer, also while waiting.
    QString badRun;
    // Kept from the latest run so that a timeout can say what the helper saw last.
    QByteArray lastAnswer;
    const bool treeReady = VorixTest::pollUntil(
        [&] {
            // The helper itself is the probe, so each round of the poll launches one more process
            // and waits for it to end.
            const HelperResult result = runHelper(
                R"({"app_name":"PerceptionFixture","level":"ax_only"})", helperEnvironment());
            lastAnswer = result.standardOutput.left(300);
            // A broken run is not retried. It sets badRun, which ends the poll at once and keeps a
            // later good run from hiding it.
            if (result.crashed || result.exitCode != 0 || result.reply.isEmpty())
                badRun = QStringLiteral("a helper run gave no reply: ")
                    + QString::fromUtf8(result.standardOutput.left(300));
            // Two outcomes end the wait, so a true result alone does not mean the tree is there
            // and badRun has to be looked at first. A count of 20 is asked for again, 21 is
            // enough, and a reply without the number counts as 0.
            return !badRun.isEmpty()
                || result.reply.value(QStringLiteral("data"))
                       .toObject()
                       .value(QStringLiteral("ax_node_count"))
                       .toInteger()
                > 20;
        },
        60000);
    if (!badRun.isEmpty()) {
        *failure = badRun;
        return false;
    }
    if (!treeReady) {
        *failure = QStringLiteral("the fixture's accessibility tree never appeared; the helper "
                                  "last answered ")
            + QString::fromUtf8(lastAnswer);
        return false;
    }
    return true;
}

// Works for the first start and for a restart after stopWindowManager(). It passes through three
// stages, each proving more than the last: openbox has announced itself, it manages a new window,
// and it lists the fixture's window again if the fixture is running.
bool X11Harness::startWindowManager(QString* failure)
{
    // A window manager, for the client list and the active window. It minimises a window where
    // it is, without sliding its frame away first, as most desktops do: a compositing manager then
    // fades the frame out in place.
    QStringList windowManagerArguments { QStringLiteral("--sm-disable") };
    // The system's configuration is copied with one setting changed. If it cannot be read or the
    // copy cannot be written, openbox starts with its usual configuration instead, and that is not
    // treated as a failure.
    QFile defaults(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (defaults.open(QIODevice::ReadOnly)) {
        const QString config = VorixTest::temporaryFolder() + QStringLiteral("/openbox-rc.xml");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(defaults.readAll().replace(
                "<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>"));
            file.close();
            windowManagerArguments += { QStringLiteral("--config-file"), config };
        }
    }
    if (!startProcess(m_windowManager, QStringLiteral("openbox"), windowManagerArguments,
            baseEnvironment(), failure))
        return false;
    // Running once the window it names as its own has its own name: one that ended leaves the
    // root's property behind.
    const bool managed = VorixTest::pollUntil(
        [&] {
            // The root's property holds a 4-byte window id, and that window has to carry the same
            // id in its own property. If the root names 0x200001, then window 0x200001 must name
            // 0x200001 too; for a window that is gone the second read is empty and the comparison
            // fails.
            const QByteArray check = textProperty(0, "_NET_SUPPORTING_WM_CHECK");
            return check.size() == 4
                && textProperty(*reinterpret_cast<const quint32*>(check.constData()),
                       "_NET_SUPPORTING_WM_CHECK")
                == check;
        },
        60000);
    // Starting, openbox names itself on the root before it takes up windows, and a window shown
    // meanwhile may stay unshown and unmanaged: it runs once it has taken up a window of the
    // harness's own, which asks again now and then.
    if (managed) {
        // Made without override-redirect, so that mapping it is a matter for the window manager,
        // unlike the windows of pixelWindow().
        const xcb_window_t trial = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, trial, m_root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const bool takesUp = VorixTest::pollUntil(
            [&] {
                // Mapping a window that is already mapped changes nothing, so the request can be
                // repeated in each round.
                xcb_map_window(m_x, trial);
                const QByteArray list = textProperty(0, "_NET_CLIENT_LIST");
                // The property is an array of 4-byte window ids, and the bound keeps the read
                // inside it when the list is empty.
                for (qsizetype i = 0; i + 4 <= list.size(); i += 4)
                    if (*reinterpret_cast<const quint32*>(list.constData() + i) == trial)
                        return true;
                return false;
            },
            60000);
        // Removed whether it was taken up or not, since it would otherwise remain as an extra
        // window on the test's desktop.
        destroyWindow(trial);
        if (!takesUp) {
            *failure = QStringLiteral("openbox did not take up a window");
            return false;
        }
    }
    // Started again, it has taken up the fixture's window once it lists it.
    if (managed && m_fixture.state() == QProcess::Running
        && !VorixTest::pollUntil([&] { return windowOf(fixturePid()).has_value(); }, 60000)) {
        *failure = QStringLiteral("openbox did not take up the fixture's window again");
        return false;
    }
    // Without an announced window manager the two checks above were skipped, so that case is
    // reported here, together with what openbox wrote to its error output.
    if (!managed) {
        *failure = QStringLiteral("openbox did not take over the display %1: %2")
                       .arg(m_display, QString::fromUtf8(m_windowManager.readAllStandardError()));
        return false;
    }
    return true;
}

// windowsOf() chooses by this where it looks for windows: the window manager's list, or the root's
// children.
bool X11Harness::windowManagerRunning() const
{
    return m_windowManager.state() == QProcess::Running;
}

// The applications and the fixture keep running without it, and startWindowManager() can bring
// openbox back.
void X11Harness::stopWindowManager() { stopChild(m_windowManager); }

// Sets the IsEnabled property by which applications learn whether assistive technologies are in
// use. dbus-send waits for the reply, so on success the change has been accepted by the time this
// returns.
bool X11Harness::setAssistiveTechnologies(bool on)
{
    QProcessEnvironment environment = baseEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    return runToCompletion(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties.Set"),
            QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
            on ? QStringLiteral("variant:boolean:true") : QStringLiteral("variant:boolean:false") },
        environment)
        .has_value();
}

// The cover is a second instance of the fixture program, given its place as separate arguments: a
// frame at 10,20 of 300 by 200 becomes "--cover 10 20 300 200", followed by `more`. It returns
// once that program has reported itself ready.
bool X11Harness::startCover(const QRect& frame, QString* failure, const QStringList& more)
{
    QProcessEnvironment environment = baseEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return startWindow(m_cover,
        QStringList { QStringLiteral("--cover"), QString::number(frame.x()),
            QString::number(frame.y()), QString::number(frame.width()),
            QString::number(frame.height()) }
            + more,
        environment, failure);
}

// Takes over in three steps that are checked in turn: the selection has an owner, the probe window
// is redirected, and a fresh colour reaches the screen. The polls also end when the compositor's
// process does, so a crash is reported promptly instead of after the full minute.
bool X11Harness::startCompositor(
    QString* failure, const QString& program, const QStringList& arguments)
{
    if (!startProcess(m_compositor, program, arguments, baseEnvironment(), failure))
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S0 once it has taken over.
    const bool running = VorixTest::pollUntil(
        [&] {
            // The reply is null if the request failed, which counts as no owner yet.
            std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
                xcb_get_selection_owner_reply(
                    m_x, xcb_get_selection_owner(m_x, atom("_NET_WM_CM_S0")), nullptr),
                &std::free);
            return (owner && owner->owner != XCB_NONE) || m_compositor.state() != QProcess::Running;
        },
        60000);
    // It owns the selection before it redirects the windows: until then the X server still draws
    // them on the screen itself, and a window closed or moved shows so at once whether the
    // compositor runs or not. Only a redirected window has a pixmap of its own.
    free(xcb_composite_query_version_reply(m_x, xcb_composite_query_version(m_x, 0, 2), nullptr));
    // Shown, also after withdrawProbe(): only a window shown has a pixmap to name.
    const xcb_window_t window = probe();
    xcb_map_window(m_x, window);
    // Skipped when the first wait timed out, so that a compositor that never took the selection
    // does not cost a second minute.
    const bool redirected = running
        && VorixTest::pollUntil(
            [&] {
                const xcb_pixmap_t pixmap = xcb_generate_id(m_x);
                // The checked request is needed here: xcb_request_check() waits for the server's
                // verdict and returns null on success, while an unchecked error would only turn up
                // later among the events.
                xcb_generic_error_t* error = xcb_request_check(
                    m_x, xcb_composite_name_window_pixmap_checked(m_x, window, pixmap));
                // After an error no pixmap exists under that id, so there is something to free
                // only on success.
                if (!error)
                    xcb_free_pixmap(m_x, pixmap);
                free(error);
                return !error || m_compositor.state() != QProcess::Running;
            },
            60000);
    // The process state is tested again because both polls also return true when the compositor
    // has ended. The colour test comes last, as it can tell something about the compositor only
    // once the windows are redirected.
    if (!redirected || m_compositor.state() != QProcess::Running || !screenCaughtUp()) {
        *failure = program + QStringLiteral(" did not take over the screen: ")
            + QString::fromUtf8(m_compositor.readAllStandardError());
        return false;
    }
    return true;
}

// Wakes the process before ending it, since a test may have frozen it with SIGSTOP. The pid is
// tested first because it is 0 when nothing runs, and kill() with 0 would signal the test's own
// process group.
void X11Harness::stopCompositor()
{
    // The pixel window was placed for this compositor's overlay. Setting the id back to 0 makes
    // the next showAboveTheOverlay() create a new one.
    if (m_aboveOverlay) {
        destroyWindow(m_aboveOverlay);
        m_aboveOverlay = 0;
    }
    // A stopped process would not end on SIGTERM.
    if (m_compositor.processId() > 0)
        ::kill(pid_t(m_compositor.processId()), SIGCONT);
    stopChild(m_compositor);
}

qint64 X11Harness::compositorPid() const { return m_compositor.processId(); }

// Creates and maps a window of one pixel in the given colour. The requests may still be waiting in
// the connection's buffer on return, so a caller that depends on the window being there has to
// flush or make a round trip.
quint32 X11Harness::pixelWindow(QPoint place, quint32 colour)
{
    // Shown past the window manager and saying whose it is: a reader of the windows takes it for
    // no application's popup.
    const xcb_window_t window = xcb_generate_id(m_x);
    // X reads the values in the order of the mask's bits, lowest first: the background pixel, then
    // override-redirect.
    const quint32 values[] = { colour, 1u }; // override-redirect
    xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, m_root, int16_t(place.x()),
        int16_t(place.y()), 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // The test's own pid, so windowsOf() does not count the window among those of a started
    // application.
    const quint32 pid = quint32(::getpid());
    xcb_change_property(
        m_x, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // WM_CLASS holds two strings, each ended by a null byte. sizeof includes the literal's closing
    // null, so 2 times 22, or 44 bytes, are sent and both strings are terminated.
    static const char windowClass[] = "vorix-perception-test\0Vorix-perception-test";
    xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        sizeof windowClass, windowClass);
    // Opaque by its own word, which a compositing manager's rules for inactive windows leave as
    // it is.
    const quint32 opaque = 0xffffffffu;
    xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_OPACITY"),
        XCB_ATOM_CARDINAL, 32, 1, &opaque);
    xcb_map_window(m_x, window);
    return window;
}

// Made on first use and kept for later calls. It sits in the bottom right corner, at 1279,799 on a
// screen of 1280 by 800, where it hides a single pixel. It may be unmapped after withdrawProbe(),
// so callers that need it shown map it again.
quint32 X11Harness::probe()
{
    if (!m_probe) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_probePlace = QPoint(screen->width_in_pixels - 1, screen->height_in_pixels - 1);
        m_probe = pixelWindow(m_probePlace, 0u);
    }
    return m_probe;
}

// Puts the overlay window on top of the root's children and a pixel window directly above it, then
// asks the server whether that is how they are stacked. Fails if the overlay is not mapped, as
// when no compositing manager is holding it.
bool X11Harness::showAboveTheOverlay(QString* failure)
{
    std::unique_ptr<xcb_composite_get_overlay_window_reply_t, decltype(&std::free)> reply(
        xcb_composite_get_overlay_window_reply(
            m_x, xcb_composite_get_overlay_window(m_x, m_root), nullptr),
        &std::free);
    // The compositing manager holds the window too, so it stays mapped.
    xcb_composite_release_overlay_window(m_x, m_root);
    const xcb_window_t overlay = reply ? reply->overlay_win : XCB_NONE;
    if (overlay == XCB_NONE) {
        *failure = QStringLiteral("the server made no overlay window");
        return false;
    }
    // Reused by later calls. It takes the bottom left corner, away from the probe in the bottom
    // right one.
    if (!m_aboveOverlay) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_aboveOverlay = pixelWindow(QPoint(0, screen->height_in_pixels - 1), 0x808080u);
    }
    // The overlay on top, where the server keeps it (a window it maps or raises goes below it
    // until one is put above it), and the pixel window right above it.
    const quint32 top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_x, overlay, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    // Again in the order of the mask's bits: the sibling, then the position relative to it.
    const quint32 aboveIt[] = { overlay, XCB_STACK_MODE_ABOVE };
    xcb_configure_window(
        m_x, m_aboveOverlay, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, aboveIt);
    // The server handles one connection's requests in order, so this answer already reflects the
    // restacking above.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr), &std::free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, overlay), nullptr),
        &std::free);
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    // Bottom to top: the overlay, then the pixel window, on top of everything else.
    const bool listed
        = count >= 2 && children[count - 2] == overlay && children[count - 1] == m_aboveOverlay;
    // With five children, the overlay has to be at index 3 and the pixel window at index 4. The
    // text then tells a wrong order from an overlay that is in place but not shown.
    if (!listed || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        *failure = listed ? QStringLiteral("the overlay window is not mapped")
                          : QStringLiteral("the root does not list the overlay window on top");
        return false;
    }
    return true;
}

// Changes one pixel and waits until the screen shows it. With a compositor running, that pixel
// gets to the screen only through a frame drawn after this call, so true means that the compositor
// has caught up with it.
bool X11Harness::screenCaughtUp(int timeoutMs)
{
    probe();
    // A colour it did not have before, drawn anew.
    ++m_probeChanges;
    // Only the green byte varies, from 0x40 to 0xbf, so it never carries into red. The first
    // change gives 0x304190, the 127th 0x30bf90, and the 128th is back at 0x304090. Two calls in a
    // row thus never use the same colour, and an old frame cannot pass for a new one.
    const quint32 colour = 0x304090u + ((m_probeChanges % 128u) << 8);
    xcb_change_window_attributes(m_x, m_probe, XCB_CW_BACK_PIXEL, &colour);
    const quint32 above = XCB_STACK_MODE_ABOVE;
    // Raised each time, since a window shown since the last call may lie over the corner and hide
    // the pixel.
    xcb_configure_window(m_x, m_probe, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_map_window(m_x, m_probe);
    // A new background does not repaint a window that is already shown; clearing the area is what
    // draws it.
    xcb_clear_area(m_x, 0, m_probe, 0, 0, 1, 1);
    xcb_flush(m_x);
    return VorixTest::pollUntil(
        [&] { return screenPixel(m_probePlace) == QColor::fromRgb(colour); }, timeoutMs);
}

// Hides the probe without destroying it, for tests in which it must not be on the screen. The next
// screenCaughtUp() shows it again.
void X11Harness::withdrawProbe()
{
    if (!m_probe)
        return;
    xcb_unmap_window(m_x, m_probe);
    // A round trip: the request has no interest in itself, but its reply arrives only after the
    // server has carried out what was sent before it. The same idiom is used throughout.
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

// Tests the top-level window, because under a window manager the redirected one is the frame
// around the application's window, not that window itself. A window that no longer exists gives
// false.
bool X11Harness::isRedirected(quint32 window)
{
    // Only a redirected window has a pixmap of its own to name.
    const xcb_pixmap_t pixmap = xcb_generate_id(m_x);
    xcb_generic_error_t* error = xcb_request_check(
        m_x, xcb_composite_name_window_pixmap_checked(m_x, topLevelOf(window), pixmap));
    if (!error)
        xcb_free_pixmap(m_x, pixmap);
    std::free(error);
    return !error;
}

// From here to releaseServer() the server serves this connection alone, so other clients that wait
// for an answer stand still. The round trip makes sure the grab is in force on return.
void X11Harness::holdServer()
{
    xcb_grab_server(m_x);
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

// The round trip makes sure that other clients are being served again when this returns.
void X11Harness::releaseServer()
{
    xcb_ungrab_server(m_x);
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

namespace {

// Whether the kernel has the process stopped by a signal: the state after the command's name in
// /proc/PID/stat.
bool processStopped(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The name stands in parentheses and may contain some itself, so the last one is searched for:
    // in "42 (a) b) T 1" it is at index 8 and the state at index 10. Without any parenthesis the
    // index comes out as 1, which the next line rejects.
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state > 1 && state < line.size() && line.at(state) == 'T';
}

} // namespace

// Returns true only once the process is seen to be stopped, since a successful kill() merely means
// that the signal was sent. A pid of 0 or less is refused because kill() would take it for a
// process group. The process stays stopped until something sends it SIGCONT.
bool X11Harness::stopProcess(qint64 pid, int timeoutMs)
{
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    return VorixTest::pollUntil([pid] { return processStopped(pid_t(pid)); }, timeoutMs);
}

// Freezes the compositor at a moment when it does not hold a server grab. Frozen inside one, it
// would block the X server for the other clients, the test included. Each round stops the process,
// tests whether the server still answers, and lets it run again if not.
bool X11Harness::stopCompositorOutsideAGrab(int timeoutMs)
{
    const pid_t pid = pid_t(m_compositor.processId());
    if (pid <= 0)
        return false;
    // Begins with a compositor that is keeping up, so that the frozen screen shows the windows as
    // they were at this call.
    if (!screenCaughtUp(timeoutMs))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        ::kill(pid, SIGSTOP);
        // The signal takes effect when the process next runs in the kernel, which on a busy
        // machine can be after it drew another frame: only a process the kernel says is stopped
        // draws nothing more.
        if (!VorixTest::pollUntil([pid] { return processStopped(pid); }, timeoutMs))
            return false;
        // A round trip the server answers while the compositor stands still: it holds no grab.
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(m_x);
        // The loop below only looks for replies without sending anything, so the request has to be
        // pushed out here.
        xcb_flush(m_x);
        pollfd ready { xcb_get_file_descriptor(m_x), POLLIN, 0 };
        void* reply = nullptr;
        QElapsedTimer asked;
        asked.start();
        // Waits in steps of 100 ms and for no more than 2 seconds. A blocking wait for the reply
        // would never return if the compositor was stopped while holding the grab.
        while (!reply && asked.elapsed() < 2000) {
            ::poll(&ready, 1, 100);
            xcb_poll_for_reply(m_x, cookie.sequence, &reply, nullptr);
        }
        if (reply) {
            std::free(reply);
            return true;
        }
        // Stopped inside a grab: let it end the grab, then stop it again.
        ::kill(pid, SIGCONT);
        // The reply is still owed and comes once the grab has ended. Collecting it here leaves
        // nothing outstanding for the next round.
        std::free(xcb_get_input_focus_reply(m_x, cookie, nullptr));
    }
    return false;
}

// Launches the fixture program and waits until it prints "ready". The output read here is
// consumed, so callers will not find it again.
bool X11Harness::startWindow(QProcess& process, const QStringList& arguments,
    const QProcessEnvironment& environment, QString* failure)
{
    if (!startProcess(
            process, QStringLiteral(VORIX_PERCEPTION_FIXTURE), arguments, environment, failure))
        return false;
    if (!VorixTest::pollUntil(
            [&] {
                // The poll ends on "ready" or when the process ends, and the state test after it
                // tells the two apart.
                process.waitForReadyRead(100);
                return process.readAllStandardOutput().contains("ready")
                    || process.state() != QProcess::Running;
            },
            60000)
        || process.state() != QProcess::Running) {
        *failure = QStringLiteral("the fixture window did not start: ")
            + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

void X11Harness::stopCover() { stopChild(m_cover); }

// Starts one more instance of the fixture program and returns its pid, or 0 on failure. The
// process is added to m_applications before it is known to work, so one that failed is still ended
// by stopApplications().
qint64 X11Harness::startApplication(const QStringList& arguments, bool publishesTree,
    QString* failure, const QStringList& extraEnvironment)
{
    QProcessEnvironment environment = baseEnvironment();
    // Entries have the form NAME=value and are split at the first equals sign: "A=b=c" sets A to
    // "b=c". The settings that follow are applied later and therefore win over such an entry.
    for (const QString& entry : extraEnvironment)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An inherited value could make the application publish a tree even though the caller asked
    // for none.
    environment.remove(QStringLiteral("QT_ACCESSIBILITY"));
    if (publishesTree)
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    // A QProcess can be neither copied nor moved, so the list holds pointers, and the reference
    // taken next stays valid when the list grows.
    m_applications.push_back(std::make_unique<QProcess>());
    QProcess& process = *m_applications.back();
    if (!startWindow(process, arguments, environment, failure))
        return 0;
    const qint64 pid = process.processId();
    // Mapped and managed: every window is in the window manager's list.
    const qsizetype windows
        = arguments.count(QStringLiteral("--window")) + arguments.count(QStringLiteral("--dialog"));
    // The number has to match exactly: two --window arguments and one --dialog wait until three
    // windows carry the pid, so neither a missing window nor an extra one passes.
    const bool mapped
        = VorixTest::pollUntil([&] { return windowsOf(pid).size() == windows; }, 60000);
    if (!mapped) {
        *failure = QStringLiteral("the application's windows were not mapped");
        return 0;
    }
    return pid;
}

// Starts an application in the client slot that a closed one had, so its windows can get the same
// ids again. Lower free slots are filled with idle connections first; this counts on the server
// giving a new client the lowest free one.
qint64 X11Harness::startApplicationReusingIdsOf(
    quint32 window, const QStringList& arguments, QString* failure)
{
    const xcb_setup_t* setup = xcb_get_setup(m_x);
    // A window id is the client's base plus a number within the mask. With a mask of 0x1fffff,
    // window 0x600007 belongs to base 0x600000.
    const quint32 base = window & ~setup->resource_id_mask;
    std::vector<xcb_connection_t*> held;
    const auto release = [&held] {
        for (xcb_connection_t* connection : held)
            xcb_disconnect(connection);
        held.clear();
    };
    bool free = false;
    for (int tries = 0; tries < 256 && !free; ++tries) {
        xcb_connection_t* connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            break;
        }
        const quint32 got = xcb_get_setup(connection)->resource_id_base;
        // If 0x200000 and 0x400000 are free below a base of 0x600000, the first two connections
        // are held to occupy them and the third receives 0x600000. That one is closed again to
        // leave the slot open for the application.
        if (got < base) {
            held.push_back(connection);
            continue;
        }
        xcb_disconnect(connection);
        // A higher base means that the wanted slot is in use by another client, and further tries
        // would not free it.
        if (got != base)
            break;
        free = true;
    }
    if (!free) {
        release();
        *failure = QStringLiteral("the closed application's client slot was not free");
        return 0;
    }
    // The held connections must stay open during the start, or the application would land in one
    // of the lower slots.
    const qint64 pid = startApplication(arguments, false, failure);
    release();
    return pid;
}

// Puts a plain coloured child into another client's window; `place` is relative to that host. The
// window belongs to the harness's connection and stays until destroyWindow() removes it or its
// host is destroyed.
quint32 X11Harness::embedWindow(
    quint32 host, const QRect& place, QColor colour, const QByteArray& windowClass)
{
    const xcb_window_t window = xcb_generate_id(m_x);
    // Drops the alpha byte that QColor adds, leaving the 24 bits of the colour.
    const quint32 values[] = { colour.rgb() & 0xffffffu };
    xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, host, int16_t(place.x()),
        int16_t(place.y()), uint16_t(place.width()), uint16_t(place.height()), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    // The bytes go out as they are, so the caller supplies the null bytes that separate and end
    // the two names.
    if (!windowClass.isEmpty())
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
            8, uint32_t(windowClass.size()), windowClass.constData());
    xcb_map_window(m_x, window);
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    return window;
}

// The window is gone from the server on return. Its child windows go with it.
void X11Harness::destroyWindow(quint32 window)
{
    xcb_destroy_window(m_x, window);
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

void X11Harness::stopApplications()
{
    // Each process is ended before its object is deleted, since deleting the QProcess of a running
    // program kills that program.
    for (auto& process : m_applications)
        stopChild(*process);
    m_applications.clear();
}

// Costs a round trip on each call, as nothing is cached. The name is created if the server does
// not know it yet; 0 means that no reply came.
quint32 X11Harness::atom(const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

// Returns the raw bytes of a property of whatever type, with window 0 standing for the root. Ids
// and numbers arrive as 4 bytes each in this machine's byte order, so callers test the size before
// they read one. A missing property and a closed window both give an empty array.
QByteArray X11Harness::textProperty(quint32 window, const char* name)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(m_x,
            xcb_get_property(m_x, 0, window ? window : m_root, atom(name),
                XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

void X11Harness::setTextProperty(quint32 window, const char* name, const QByteArray& value)
{
    const xcb_window_t target = window ? window : m_root;
    // An empty value removes the property instead of setting it to an empty text.
    if (value.isEmpty()) {
        xcb_delete_property(m_x, target, atom(name));
    } else {
        // RESOURCE_MANAGER is a plain STRING; the toolkits' ids are UTF8_STRING.
        const quint32 type
            = qstrcmp(name, "RESOURCE_MANAGER") == 0 || qstrcmp(name, "WM_CLASS") == 0
            ? quint32(XCB_ATOM_STRING)
            : atom("UTF8_STRING");
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, target, atom(name), type, 8,
            uint32_t(value.size()), value.constData());
    }
    // A round trip, so the change is made before anyone reads it.
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

// Finds windows by the pid they state in _NET_WM_PID; windows that state none are left out.
// Callers usually poll this, since a window appears here only after it has been mapped or taken
// up.
QList<quint32> X11Harness::windowsOf(qint64 pid)
{
    QList<quint32> windows;
    // Without a window manager the root's mapped children are the applications' windows.
    QByteArray list;
    if (windowManagerRunning()) {
        list = textProperty(0, "_NET_CLIENT_LIST");
    } else {
        // The children's ids are packed 4 bytes each like the property, so that one loop below can
        // read either source. With no window manager there is no frame around a window, which is
        // why the direct children are the ones to look at.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr), &std::free);
        if (tree)
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                if (const xcb_window_t child = xcb_query_tree_children(tree.get())[i];
                    isViewable(child))
                    list.append(reinterpret_cast<const char*>(&child), 4);
    }
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
        const quint32 window = *reinterpret_cast<const quint32*>(list.constData() + i);
        const QByteArray owner = textProperty(window, "_NET_WM_PID");
        if (owner.size() == 4 && *reinterpret_cast<const quint32*>(owner.constData()) == pid)
            windows.append(window);
    }
    return windows;
}

// The first match wins, and an empty title accepts the first window of the process. Both name
// properties are compared because an application may set just one of them.
std::optional<quint32> X11Harness::windowOf(qint64 pid, const QString& title)
{
    for (const quint32 window : windowsOf(pid))
        if (title.isEmpty() || QString::fromUtf8(textProperty(window, "_NET_WM_NAME")) == title
            || QString::fromUtf8(textProperty(window, "WM_NAME")) == title)
            return window;
    return std::nullopt;
}

// Sends the kind of request that pagers and taskbars use: a message about the window, delivered to
// the root, where the window manager listens. Nothing reports whether it was granted, so callers
// poll for the effect.
void X11Harness::askWindowManager(
    quint32 window, const char* message, quint32 first, quint32 second)
{
    // Zeroed first, so the data fields that are not set below go out as 0.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    xcb_send_event(m_x, 0, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
    xcb_flush(m_x);
}

bool X11Harness::activate(quint32 window)
{
    // As a pager asks it (source 2), which the window manager grants without focus-stealing rules.
    askWindowManager(window, "_NET_ACTIVE_WINDOW", 2, 0);
    return VorixTest::pollUntil(
        [&] {
            const QByteArray active = textProperty(0, "_NET_ACTIVE_WINDOW");
            return active.size() == 4
                && *reinterpret_cast<const quint32*>(active.constData()) == window;
        },
        60000);
}

// Both the window and its outermost frame have to cover the screen. On a screen of 1280 by 800
// each must be 0,0 1280x800, so a title bar still standing around the window keeps the wait going.
bool X11Harness::makeFullScreen(quint32 window)
{
    askWindowManager(window, "_NET_WM_STATE", 1, atom("_NET_WM_STATE_FULLSCREEN")); // 1: add
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    return VorixTest::pollUntil(
        [&] { return frameOf(window) == whole && decoratedFrameOf(window) == whole; }, 60000);
}

// Workspaces count from 0, and the 2 marks the request as a pager's. Waiting for the property
// alone would not do, since the window may be hidden or shown slightly later.
bool X11Harness::moveToWorkspace(quint32 window, quint32 workspace)
{
    askWindowManager(window, "_NET_WM_DESKTOP", workspace, 2);
    // There, and shown or not as its workspace is.
    return VorixTest::pollUntil(
        [&] {
            const QByteArray desktop = textProperty(window, "_NET_WM_DESKTOP");
            const QByteArray current = textProperty(0, "_NET_CURRENT_DESKTOP");
            if (desktop.size() != 4 || current.size() != 4
                || *reinterpret_cast<const quint32*>(desktop.constData()) != workspace)
                return false;
            // Moved to workspace 1 while 0 is current, the window must no longer be viewable;
            // moved to the current one, it must be.
            return isViewable(window)
                == (*reinterpret_cast<const quint32*>(current.constData()) == workspace);
        },
        60000);
}

// Viewable means that the window and its ancestors are mapped, so a window inside a hidden frame
// counts as not shown, and so does one that no longer exists.
bool X11Harness::isViewable(quint32 window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

namespace {

using ScreenImage = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>;

// The screen's pixels over `rect` (the root window's, which show what a compositing manager drew).
ScreenImage screenImage(xcb_connection_t* x, xcb_window_t root, const QRect& rect)
{
    // The result is null when the server refuses, as it does for a rectangle that reaches beyond
    // the screen; callers have to test for that. The plane mask ~0u asks for whole pixels.
    return ScreenImage(
        xcb_get_image_reply(x,
            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(rect.x()), int16_t(rect.y()),
                uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr),
        &std::free);
}

} // namespace

QColor X11Harness::screenPixel(QPoint at)
{
    const ScreenImage image = screenImage(m_x, m_root, QRect(at, QSize(1, 1)));
    // The invalid colour returned here equals no real one, so a failed read simply lets
    // screenCaughtUp() go on polling.
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return {};
    // Xvfb's 24-bit screen in 32-bit pixels of this machine's byte order.
    const quint32 pixel = *reinterpret_cast<const quint32*>(xcb_get_image_data(image.get()));
    // The top byte is padding and is masked off: 0xff304190 becomes 0x304190.
    return QColor::fromRgb(pixel & 0xffffff);
}

// Copies what the screen shows over `rect` back into the overlay window at the same place. The
// picture stays as it was, yet the server carries out a drawing like the compositor's own.
void X11Harness::redrawTheCompositorsLastFrame(const QRect& rect)
{
    std::unique_ptr<xcb_composite_get_overlay_window_reply_t, decltype(&std::free)> overlay(
        xcb_composite_get_overlay_window_reply(
            m_x, xcb_composite_get_overlay_window(m_x, m_root), nullptr),
        &std::free);
    const ScreenImage image = screenImage(m_x, m_root, rect);
    if (!overlay || !image)
        return;
    const xcb_gcontext_t gc = xcb_generate_id(m_x);
    xcb_create_gc(m_x, gc, overlay->overlay_win, 0, nullptr);
    xcb_put_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, overlay->overlay_win, gc, uint16_t(rect.width()),
        uint16_t(rect.height()), int16_t(rect.x()), int16_t(rect.y()), 0, image->depth,
        uint32_t(xcb_get_image_data_length(image.get())), xcb_get_image_data(image.get()));
    xcb_free_gc(m_x, gc);
    // The compositing manager holds the window too, so it stays mapped.
    xcb_composite_release_overlay_window(m_x, m_root);
    free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

// Gives an empty image if the read failed or is too short; 100 by 50 pixels need 20000 bytes. The
// QImage first refers to the reply's memory, which is freed on return, so the copy is what makes
// the result usable afterwards.
QImage X11Harness::grabScreen(const QRect& rect)
{
    const ScreenImage image = screenImage(m_x, m_root, rect);
    if (!image
        || xcb_get_image_data_length(image.get()) < qsizetype(rect.width()) * rect.height() * 4)
        return {};
    // Xvfb's 24-bit screen in 32-bit pixels of this machine's byte order.
    return QImage(xcb_get_image_data(image.get()), rect.width(), rect.height(), rect.width() * 4,
        QImage::Format_RGB32)
        .copy();
}

QRect X11Harness::frameOf(quint32 window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr), &std::free);
    // The position in the geometry is relative to the parent, which under a window manager is its
    // frame. Translating the window's own 0,0 gives its place on the screen instead.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(
            m_x, xcb_translate_coordinates(m_x, window, m_root, 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// Climbs from parent to parent until the next one is the root; a window inside a frame leads to
// that frame. The result is 0 if a window on the way has gone, if the root itself was given, or
// after 16 steps, which keeps the climb finite.
quint32 X11Harness::topLevelOf(quint32 window)
{
    for (int hops = 0; hops < 16; ++hops) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, window), nullptr), &std::free);
        if (!tree)
            return 0;
        if (tree->parent == m_root)
            return window;
        window = tree->parent;
    }
    return 0;
}

// Includes the title bar and borders that the window manager adds, unlike frameOf(). Without a
// window manager the two agree for a top-level window.
QRect X11Harness::decoratedFrameOf(quint32 window)
{
    const quint32 topLevel = topLevelOf(window);
    return topLevel ? frameOf(topLevel) : QRect();
}

// Makes the window's frame translucent and opaque in turn until stopOpacityFlips(). An earlier run
// is ended first, because there is one thread and one flag. The property afterwards stays as the
// last turn left it.
void X11Harness::startOpacityFlips(quint32 window)
{
    stopOpacityFlips();
    // Both are looked up here, on the test's connection, and passed to the thread by value, so the
    // thread has no need of m_x.
    const quint32 topLevel = topLevelOf(window);
    const quint32 opacity = atom("_NET_WM_WINDOW_OPACITY");
    // Set before the thread exists, or its loop could find the flag still false and end at once.
    m_flipping = true;
    m_flipper = std::thread([this, topLevel, opacity, display = m_display.toLocal8Bit()] {
        // A connection of its own: the test's is used meanwhile.
        xcb_connection_t* x = xcb_connect(display.constData(), nullptr);
        for (bool translucent = true; m_flipping && !xcb_connection_has_error(x);
             translucent = !translucent) {
            if (translucent) {
                // About half of 0xffffffff, which stands for fully opaque.
                const quint32 half = 0x7fffffff;
                xcb_change_property(
                    x, XCB_PROP_MODE_REPLACE, topLevel, opacity, XCB_ATOM_CARDINAL, 32, 1, &half);
            } else {
                xcb_delete_property(x, topLevel, opacity);
            }
            xcb_flush(x);
            // Translucent for short moments and opaque for longer ones, 40 to 250 ms in all: a
            // capture that judged the window by its property at a few instants would mostly see
            // it opaque, and leave what shows through it a moment later unpainted.
            const int pauseMs = translucent ? QRandomGenerator::global()->bounded(40, 101)
                                            : QRandomGenerator::global()->bounded(100, 251);
            // Sleeps in short steps and looks at the flag in between, so that the join in
            // stopOpacityFlips() does not have to wait out a whole pause.
            for (int slept = 0; slept < pauseMs && m_flipping; slept += 10)
                QThread::msleep(10);
        }
        xcb_disconnect(x);
    });
}

bool X11Harness::shade(quint32 window)
{
    const quint32 shaded = atom("_NET_WM_STATE_SHADED");
    askWindowManager(window, "_NET_WM_STATE", 1, shaded); // 1: add
    return VorixTest::pollUntil(
        [&] {
            // The property is a list in which other states may stand as well, so the atom is
            // searched for rather than compared with the whole value.
            const QByteArray states = textProperty(window, "_NET_WM_STATE");
            for (qsizetype i = 0; i + 4 <= states.size(); i += 4)
                if (*reinterpret_cast<const quint32*>(states.constData() + i) == shaded)
                    return true;
            return false;
        },
        60000);
}

// Writes the property directly instead of asking the window manager as shade() does, so it changes
// what readers are told and not by itself how the window is shown. The given list replaces the
// former one, and an empty list leaves no states.
void X11Harness::setStates(quint32 window, const QList<QByteArray>& states)
{
    QList<quint32> atoms;
    for (const QByteArray& state : states)
        atoms.append(atom(state.constData()));
    xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
        32, uint32_t(atoms.size()), atoms.constData());
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

// Makes a popup appear and vanish about every 3 ms until stopPopupFlashes(). Creation, mapping and
// destruction are sent together, so each window exists for only a moment. The popups state no pid,
// unlike the windows of pixelWindow().
void X11Harness::startPopupFlashes(const QRect& place)
{
    stopPopupFlashes();
    m_flashing = true;
    m_flasher = std::thread([this, place, display = m_display.toLocal8Bit()] {
        // A connection of its own: the test's is used meanwhile.
        xcb_connection_t* x = xcb_connect(display.constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        while (m_flashing && !xcb_connection_has_error(x)) {
            const xcb_window_t popup = xcb_generate_id(x);
            const quint32 values[] = { 0x808080u, 1u }; // grey, override-redirect
            xcb_create_window(x, XCB_COPY_FROM_PARENT, popup, root, int16_t(place.x()),
                int16_t(place.y()), uint16_t(place.width()), uint16_t(place.height()), 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(x, popup);
            xcb_destroy_window(x, popup);
            xcb_flush(x);
            QThread::msleep(3);
        }
        xcb_disconnect(x);
    });
}

// The same flashes on the caller's thread, without pauses and limited by number and time. The
// clock is read only when i is a multiple of 1000: 2500 popups have it read at 0, 1000 and 2000,
// so the time limit can be passed by up to one such batch, and a limit of 0 makes none.
void X11Harness::flashPopups(const QRect& place, int count, int atMostMs)
{
    QElapsedTimer flashing;
    flashing.start();
    for (int i = 0; i < count && (i % 1000 != 0 || flashing.elapsed() < atMostMs); ++i) {
        const xcb_window_t popup = xcb_generate_id(m_x);
        const quint32 values[] = { 0x808080u, 1u }; // grey, override-redirect
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, popup, m_root, int16_t(place.x()),
            int16_t(place.y()), uint16_t(place.width()), uint16_t(place.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_x, popup);
        xcb_destroy_window(m_x, popup);
        // A round trip now and then: the server takes the requests as they come.
        if (i % 1000 == 999)
            std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    }
    // Covers the popups since the last full thousand, so the server has handled them all on
    // return.
    std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
}

// Clears the flag first, since the join waits for a loop that ends only when it sees that.
// Harmless if no thread was started.
void X11Harness::stopPopupFlashes()
{
    m_flashing = false;
    if (m_flasher.joinable())
        m_flasher.join();
}

void X11Harness::stopOpacityFlips()
{
    m_flipping = false;
    if (m_flipper.joinable())
        m_flipper.join();
}

// The threads go first, while their display is still in use, and the buses last, since the
// processes are clients of them. The connection m_x stays open for the destructor to close.
void X11Harness::stop()
{
    stopOpacityFlips();
    stopPopupFlashes();
    // The fixture may have been frozen by stopProcess(), and a stopped process does not act on a
    // request to end until it is continued.
    if (m_fixture.processId() > 0)
        ::kill(pid_t(m_fixture.processId()), SIGCONT);
    stopApplications();
    stopChild(m_cover);
    stopChild(m_compositor);
    stopChild(m_fixture);
    stopChild(m_windowManager);
    m_buses.stop();
}

namespace {

// What a finished helper run gave.
HelperResult resultOf(QProcess& process, const QElapsedTimer& clock)
{
    HelperResult result;
    // A helper that does not end within 30 seconds is killed. That makes its exit status abnormal,
    // so a hang is reported as crashed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    // Counted from where the caller started the clock, so launching the program is included.
    result.elapsedMs = clock.elapsed();
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // Output that is not a JSON object gives an empty reply, which callers can take as the sign
    // that no answer came.
    result.reply = QJsonDocument::fromJson(result.standardOutput).object();
    return result;
}

// Starts a helper program with the request on its standard input.
bool startHelper(QProcess& process, const QString& program, const QByteArray& request,
    const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.start(program, {});
    if (!process.waitForStarted(60000))
        return false;
    process.write(request);
    // Closes the helper's input once the request has been written, so a helper that reads to the
    // end of its input gets there.
    process.closeWriteChannel();
    return true;
}

// A descriptor that is closed when it goes.
struct Descriptor
{
    // -1 means that nothing is open. The structure owns the descriptor and has to be passed by
    // reference, because a copy would close it a second time.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Makes `listener` a Unix socket listening at `path`; whether it could (when not, it is left
// unopened and a path that is taken is left as it is).
bool listenAt(Descriptor& listener, const QByteArray& path, int backlog)
{
    listener.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener.fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // One byte less than the field holds is copied into a zeroed structure, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const bool bound
        = ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The socket's file is removed only if bind() created it; if bind() failed, a file at that
    // path belongs to someone else.
    if (!bound || ::listen(listener.fd, backlog) != 0) {
        if (bound)
            ::unlink(path.constData());
        ::close(listener.fd);
        // Keeps the destructor from closing the number again and lets the caller try another path
        // with the same object.
        listener.fd = -1;
    }
    return listener.fd >= 0;
}

} // namespace

// A helper that could not be launched gives a default result with an empty reply. Otherwise this
// waits until the helper has ended.
HelperResult X11Harness::runHelper(
    const QByteArray& request, const QProcessEnvironment& environment)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    if (!startHelper(process, QStringLiteral(VORIX_PERCEPTION_HELPER), request, environment))
        return {};
    return resultOf(process, clock);
}

// Runs the helper against a socket that accepts connections as an X server would but never
// answers. *mostAtOnce receives the largest number of connections seen open at one time.
HelperResult X11Harness::runOnASilentServer(
    const QByteArray& request, QProcessEnvironment environment, int* mostAtOnce)
{
    *mostAtOnce = 0;
    // A display number no server of this machine uses.
    QByteArray path;
    int display = 7000;
    Descriptor listener;
    // A number is passed over if its socket file exists or listening there fails. If the whole
    // range is taken, the listener stays unopened and an empty result is returned.
    for (; display < 8000; ++display) {
        path = "/tmp/.X11-unix/X" + QByteArray::number(display);
        if (!QFileInfo::exists(QFile::decodeName(path)) && listenAt(listener, path, 8))
            break;
    }
    if (listener.fd < 0)
        return {};
    // Only the socket made here is removed: another server's is never touched.
    const auto removeSocket = qScopeGuard([&path] { ::unlink(path.constData()); });
    // Display :7000, for instance, leads a client on this machine to the socket
    // /tmp/.X11-unix/X7000.
    environment.insert(QStringLiteral("DISPLAY"), u':' + QString::number(display));
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    if (!startHelper(process, QStringLiteral(VORIX_PERCEPTION_HELD_HELPER), request, environment))
        return {};
    // Until the helper ends: take its connections, count those still open (a closed one reads
    // as its end), and read its output meanwhile so it never blocks on a full pipe.
    std::vector<int> open;
    const auto closeAll = qScopeGuard([&open] {
        for (const int fd : open)
            ::close(fd);
    });
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        // Rebuilt in each round: entry 0 is the listener and entry i is open[i - 1], an offset
        // that the loop below depends on.
        std::vector<pollfd> watched { { listener.fd, POLLIN, 0 } };
        for (const int fd : open)
            watched.push_back({ fd, POLLIN, 0 });
        if (::poll(watched.data(), nfds_t(watched.size()), 20) > 0) {
            // Runs backwards, because erasing an element shifts the later ones and would break
            // their match with the entries of `watched`.
            for (std::size_t i = watched.size(); i-- > 1;) {
                char buffer[256];
                // What the helper sends is read and thrown away; only the end of the stream or an
                // error closes the connection here.
                if (watched[i].revents && ::read(watched[i].fd, buffer, sizeof buffer) <= 0) {
                    ::close(watched[i].fd);
                    open.erase(open.begin() + qsizetype(i - 1));
                }
            }
            // Taken after the closed connections have been removed, so one that replaces another
            // is not counted beside it.
            if (watched[0].revents & POLLIN) {
                const int connection = ::accept(listener.fd, nullptr, nullptr);
                if (connection >= 0)
                    open.push_back(connection);
            }
            *mostAtOnce = std::max(*mostAtOnce, int(open.size()));
        }
        // Besides fetching output, this lets QProcess notice that the helper has ended, which the
        // loop's condition relies on.
        process.waitForReadyRead(1);
    }
    return resultOf(process, clock);
}

// Ends the helper's X server `afterMs` after launch, or sooner if the helper finishes first. The
// wait is kept at 1 ms or more, because QProcess takes -1 as a wait without limit.
HelperResult X11Harness::runWhileTheServerEnds(const QByteArray& request,
    QProcessEnvironment environment, VorixTest::PrivateXServer& server, int afterMs)
{
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    if (!startHelper(process, QStringLiteral(VORIX_PERCEPTION_HELPER), request, environment))
        return {};
    // The moment is the test's to choose, not a wait for something to happen.
    while (clock.elapsed() < afterMs && process.state() != QProcess::NotRunning)
        process.waitForFinished(int(std::max<qint64>(1, afterMs - clock.elapsed())));
    // The server dies while the helper may still be working; server.stop() follows only after the
    // helper's result has been collected.
    server.killKeepingDisplay();
    HelperResult result = resultOf(process, clock);
    server.stop();
    return result;
}

// Runs a helper that pauses at checkpoints. It connects to the socket named in its environment and
// sends one line per checkpoint; `atCheckpoint` then runs while the helper waits, and a newline
// sent back lets it go on.
HelperResult X11Harness::runHeldHelper(const QByteArray& request,
    const QProcessEnvironment& environment,
    const std::function<void(const QByteArray& step, int count)>& atCheckpoint)
{
    // One fixed path serves each run. A socket file left by an earlier run is removed first, since
    // bind() fails on a path that exists.
    const QByteArray path = QFile::encodeName(VorixTest::temporaryFolder()) + "/hold";
    ::unlink(path.constData());
    Descriptor listener;
    if (!listenAt(listener, path, 1))
        return {};
    QProcessEnvironment held = environment;
    held.insert(QStringLiteral("VORIX_PERCEPTION_HOLD"), QFile::decodeName(path));
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    if (!startHelper(process, QStringLiteral(VORIX_PERCEPTION_HELD_HELPER), request, held))
        return {};
    // Until the helper ends: take its connection, answer each checkpoint once the test has
    // acted, and read its output meanwhile so it never blocks on a full pipe.
    Descriptor connection;
    // Turns false when the helper closes its side or cannot be answered. The loop then goes on
    // only to drain the output until the process ends.
    bool connected = true;
    QByteArray pending;
    QHash<QByteArray, int> reached;
    std::optional<qint64> captureMs;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        // Watches the listener until the helper has connected, and from then on that one
        // connection.
        pollfd watched { connection.fd >= 0 ? connection.fd : listener.fd, POLLIN, 0 };
        if (connected && ::poll(&watched, 1, 20) > 0) {
            char buffer[256];
            ssize_t count = 0;
            if (connection.fd < 0)
                connection.fd = ::accept(listener.fd, nullptr, nullptr);
            else if ((count = ::read(connection.fd, buffer, sizeof buffer)) <= 0)
                connected = false; // the helper is done with its checkpoints
            // In the round that accepts the connection, count is still 0 and nothing is added; the
            // lower limit does the same for a failed read.
            pending.append(buffer, qsizetype(std::max<ssize_t>(count, 0)));
            // One read may bring several lines or part of one. Complete lines are handled in
            // order, and a remainder waits in `pending` for the next read.
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                const QByteArray step = pending.left(end);
                pending.remove(0, end + 1);
                // "captured after N ms"
                static const QByteArray captured("captured after ");
                // From "captured after 12 ms" the number 12 is kept as the capture time, and the
                // line is then passed on like other checkpoints.
                if (step.startsWith(captured))
                    captureMs = step.mid(captured.size()).split(' ').first().toLongLong();
                // The count starts at 1 and is kept per text, so the callback can tell the second
                // arrival at a step from the first. The answer must not be sent before it returns,
                // or the helper would run on while the test is still changing the desktop.
                atCheckpoint(step, ++reached[step]);
                if (::write(connection.fd, "\n", 1) != 1)
                    connected = false;
            }
        }
        process.waitForReadyRead(connected ? 1 : 20);
    }
    HelperResult result = resultOf(process, clock);
    // Added last, because resultOf() builds a new result; it stays unset if no such line came.
    result.captureMs = captureMs;
    return result;
}

} // namespace PerceptionTest
