/*
 * Builds the error replies of the capture helper: functions that return a code for programs, a
 * message that tells what went wrong, and a next step to try. They keep no state between calls, so
 * the display watch can build its replies on a thread of its own. Different causes may share one
 * code, such as capture_failed or capture_withheld, and then the message and the step tell them
 * apart. An application identifier from the request is cleaned and shortened before it enters a
 * message. A CaptureImageError holds a kind and a detail, and reply() turns these into one of the
 * same errors.
 */
#include "Helpers/PerceptionHelper/HelperError.h"

namespace Perception {

HelperError HelperError::targetRequired()
{
    // The strings stand in the same order throughout: code, message, next step. They are told
    // apart by position alone, so two of them swapped would still compile and send the wrong text
    // in each place.
    return { QStringLiteral("target_required"),
        QStringLiteral(
            "local.perception.capture requires an explicit target. Pass `app_bundle_id` (e.g. "
            "'org.mozilla.firefox') or `app_name` to capture a specific app's main window WITHOUT "
            "bringing it to the front, or pass target=screen / region / focused_element. The "
            "previous default 'frontmost_window' was removed (trivane directive 2026-05-07) to "
            "prevent silent capture of whatever the user happens to be looking at."),
        QStringLiteral("pass app_bundle_id='<bundle.id>' (preferred) or app_name='<App Name>' or "
                       "target=screen|region|focused_element") };
}

namespace {

// Identifiers come from the caller; a huge one is not echoed back whole.
constexpr qsizetype echoedIdentifierLength = 200;

// The text with every half of a surrogate pair that stands alone (JSON lets a request carry one
// as an escape) replaced by U+FFFD: no such half may reach the reply, which must be valid UTF-8.
QString wholeCharacters(const QString& text)
{
    // The copy shares its characters with the caller's string until the first replacement writes
    // to it, so the caller's text stays as it was and clean text costs no second buffer.
    QString whole = text;
    // Each replacement puts one UTF-16 unit in the place of one, so the size and the later indexes
    // hold while the loop writes.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole.at(i);
        // A pair is stepped over as a whole, or its low half would be taken for a lone one on the
        // next turn. With D83D DE00 at 1 and 2, i goes from 1 to 2 here and to 3 in the loop head.
        // With D83D D83D DE00 the first unit is replaced and the pair after it is kept. The bounds
        // test comes before at(i + 1), so a high half at the very end counts as lone.
        if (c.isHighSurrogate() && i + 1 < whole.size() && whole.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            whole[i] = QChar::ReplacementCharacter;
    }
    return whole;
}

// Gives the identifier in the form a message may quote: lone surrogates replaced, and beyond 200
// UTF-16 units only the beginning, followed by the full length. The note on the length comes on
// top of the limit, so the result can be somewhat longer than 200.
QString echoed(const QString& identifier)
{
    // Cleaning comes before cutting: after it, a high half at the cut surely has its low half
    // next, so the test below needs to look at one unit only.
    const QString whole = wholeCharacters(identifier);
    // Exactly 200 units still pass unchanged, and so does an empty identifier; 201 are cut. Past
    // this line index 199 surely exists.
    if (whole.size() <= echoedIdentifierLength)
        return whole;
    // Never half a surrogate pair.
    const qsizetype cut = whole.at(echoedIdentifierLength - 1).isHighSurrogate()
        ? echoedIdentifierLength - 1
        : echoedIdentifierLength;
    // For 250 units the first 200 are kept and "250" is reported. If unit 199 is a high half, the
    // cut falls at 199 and the pair is dropped whole. arg() works on the literal alone, before the
    // joining, so a "%1" inside the identifier is left as it is.
    return whole.left(cut) + QStringLiteral("… (%1 characters in all)").arg(identifier.size());
}

} // namespace

// The identifier is joined in with + and not filled into a pattern, so percent signs in it have no
// effect on the message. It must pass through echoed(), as it may hold what the caller sent, of
// whatever length.
HelperError HelperError::targetAppNotRunning(const QString& identifier)
{
    return { QStringLiteral("target_app_not_running"),
        QStringLiteral("No running application matched target identifier ") + echoed(identifier)
            + QStringLiteral(
                ". Pass `app_bundle_id` for an app that's currently running (it can be "
                "backgrounded; capture works without focus), or launch it first."),
        QStringLiteral("app_bundle_id is the window's desktop-file id or either part of its window "
                       "class (any case): run `xprop _GTK_APPLICATION_ID _KDE_NET_WM_DESKTOP_FILE "
                       "WM_CLASS` and click the application's window to see them") };
}

// The code speaks of a permission, but the cause is a display that could not be opened. A
// connection that was made and then ended is displayGone(), and a Wayland session without a
// reachable X server is captureFailedOnWayland().
HelperError HelperError::screenCaptureUnavailable()
{
    return { QStringLiteral("screen_recording_permission_required"),
        QStringLiteral("Vorix needs an X11 display to capture the screen or to find an "
                       "application's windows, and none could be opened. Run Vorix inside an X11 "
                       "session (DISPLAY must name an X server that Vorix may connect to), then "
                       "retry."),
        QStringLiteral("run Vorix in an X11 session and check that DISPLAY (and XAUTHORITY, when "
                       "the server needs it) are set in its environment") };
}

// For a bus that cannot be reached. accessibilitySwitchedOff() has the same code but stands for
// the technologies being off, so a caller that reads only the code cannot tell the two apart.
HelperError HelperError::accessibilityUnavailable()
{
    return { QStringLiteral("accessibility_permission_required"),
        QStringLiteral("Vorix needs the accessibility bus to read the UI structure, and it could "
                       "not be reached. Turn on assistive technologies for your desktop (this "
                       "starts the AT-SPI accessibility bus of at-spi2-core), then retry."),
        QStringLiteral("install at-spi2-core and turn on assistive technologies (GNOME: gsettings "
                       "set org.gnome.desktop.interface toolkit-accessibility true), or start "
                       "/usr/libexec/at-spi-bus-launcher in this session") };
}

// The step ends with restarting the application, which accessibilityUnavailable() does not ask
// for: switching the setting on may not be enough for a program that is already running.
HelperError HelperError::accessibilitySwitchedOff()
{
    return { QStringLiteral("accessibility_permission_required"),
        QStringLiteral("Vorix needs assistive technologies to be switched on to read this "
                       "application's UI structure: they are off, and the application publishes "
                       "no accessibility tree while they are. Turn them on in your desktop's "
                       "accessibility settings, then retry."),
        QStringLiteral("turn on assistive technologies (GNOME: gsettings set "
                       "org.gnome.desktop.interface toolkit-accessibility true; elsewhere: busctl "
                       "--user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b "
                       "true), then restart the application to capture") };
}

// One code for two states that need different steps: true stands for an application that was asked
// and gave no answer in time, false for one that publishes no tree.
HelperError HelperError::accessibilityTreeUnavailable(bool notAnswering)
{
    // A silent application may answer later, so a plain retry is offered; the case below asks for
    // a restart with accessibility on, since asking again would find the same missing tree.
    if (notAnswering)
        return { QStringLiteral("accessibility_tree_unavailable"),
            QStringLiteral("The target application did not answer accessibility requests in time, "
                           "so its UI structure could not be read. It may be busy or hung."),
            QStringLiteral("retry once the application responds again, or ask for an image "
                           "instead of level=ax_only") };
    return { QStringLiteral("accessibility_tree_unavailable"),
        QStringLiteral("The target application publishes no accessibility tree, so its UI "
                       "structure cannot be read. It may not support assistive technologies, or "
                       "it started before they were switched on."),
        QStringLiteral("restart the application with assistive technologies on (Qt: "
                       "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; Chromium and Electron: "
                       "--force-renderer-accessibility), or ask for an image instead of "
                       "level=ax_only") };
}

// Also the reply for a CaptureImageError whose kind has no case in reply(), so its wording has to
// stay general.
HelperError HelperError::captureFailed()
{
    return { QStringLiteral("capture_failed"),
        QStringLiteral("The X server failed to capture the requested surface. This is usually "
                       "transient — retry once."),
        QStringLiteral("retry") };
}

// The reason lands between a colon and a full stop, so it should be a short phrase without an end
// mark of its own. It is inserted unchanged, without the cleaning and cutting of echoed().
HelperError HelperError::invalidRegion(const QString& reason)
{
    // The code is that of captureFailed(), whose advice is to retry; here the step says outright
    // that the same region fails again, so that a caller does not repeat the request unchanged.
    return { QStringLiteral("capture_failed"),
        QStringLiteral("The requested region is invalid: ") + reason
            + QStringLiteral(". A region is x, y, w and h in screen pixels (the coordinates of "
                             "the accessibility tree's frames), with w and h above 0, and must "
                             "overlap the screen."),
        QStringLiteral("pass region={\"x\":…,\"y\":…,\"w\":…,\"h\":…} inside the screen with w and "
                       "h above 0; the same region fails again") };
}

HelperError HelperError::captureFailedOnWayland()
{
    return { QStringLiteral("capture_failed"),
        QStringLiteral("This is a Wayland session without a reachable X server: Wayland allows no "
                       "silent screenshot and does not list other applications' windows, so "
                       "neither the screen nor an application's UI structure can be captured."),
        QStringLiteral("log in to an X11 session, or run Vorix under XWayland with DISPLAY set, "
                       "then retry") };
}

// Here the server did answer but listed no screens, which may pass by itself; hence the advice to
// wait, where screenCaptureUnavailable() asks for a change to the session.
HelperError HelperError::noPrimaryDisplay()
{
    return { QStringLiteral("no_primary_display"),
        QStringLiteral("The X server reported no screens — the display may be in a transient "
                       "state (sleep/resume, monitor disconnect)."),
        QStringLiteral("retry after a brief wait") };
}

HelperError HelperError::targetAppHasNoWindow()
{
    return { QStringLiteral("target_app_has_no_window"),
        QStringLiteral("Resolved target app has no capturable window. The app may be running "
                       "headless (a background service or tray icon only) or have just launched "
                       "and not yet shown a window."),
        QStringLiteral("check that the application shows a window (`xprop -root "
                       "_NET_CLIENT_LIST`) before retrying") };
}

HelperError HelperError::targetWindowMinimized()
{
    return { QStringLiteral("target_window_minimized"),
        QStringLiteral("The target app's main window is minimized; the X server cannot read a "
                       "window that is not shown. Ask the user to restore the window, then "
                       "retry."),
        QStringLiteral("ask the user to restore the window from the taskbar or window list, then "
                       "retry") };
}

// Applies without a compositing manager, when covered pixels are kept nowhere. The step offers
// level=ax_only because the UI structure does not come from the window's pixels.
HelperError HelperError::targetWindowCovered()
{
    return { QStringLiteral("target_window_covered"),
        QStringLiteral("Other windows cover all of the target app's window, and without a "
                       "compositing manager the X server keeps no copy of a covered window, so "
                       "none of its pixels can be read."),
        QStringLiteral("ask the user to bring the window to the front (or run a compositing "
                       "manager), then retry; level=ax_only reads its UI structure without an "
                       "image") };
}

HelperError HelperError::targetWindowOnOtherWorkspace()
{
    return { QStringLiteral("target_window_on_other_workspace"),
        QStringLiteral("The target app's window is on another workspace (virtual desktop); the X "
                       "server cannot read a window that is not shown. Ask the user to switch to "
                       "that workspace or move the window to this one, then retry."),
        QStringLiteral("ask the user to show the window's workspace, then retry; level=ax_only "
                       "reads its UI structure without an image") };
}

// For captures of the screen, where a listed application's window might have slipped into the
// image. targetWindowUnsettled() is the like case for the capture of a single window.
HelperError HelperError::sensitiveWindowMoving()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("A window of an application on the sensitive-applications list kept moving, "
                       "appearing or changing its stacking while the screen was captured, so the "
                       "image could have shown part of it. The image was withheld."),
        QStringLiteral("retry once the window has stopped moving, or capture one application with "
                       "app_bundle_id instead of the whole screen") };
}

// Differs from sensitiveWindowMoving() in that the owner of the windows is unknown: they are
// treated as if they could be sensitive, and the image is held back on that doubt.
HelperError HelperError::unknownWindowsAppearing()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("Windows that do not tell which application shows them (menus, tool tips or "
                       "popups) kept appearing and disappearing over the captured area while the "
                       "screen was captured; any of them could have been a sensitive "
                       "application's, so the image was withheld."),
        QStringLiteral("retry once those windows have closed, or capture a region away from "
                       "them") };
}

HelperError HelperError::compositorNotDrawing()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("The compositing manager did not draw the screen while the capture waited "
                       "for it (it may be stopped or far behind), so the screen could still have "
                       "shown windows that had already closed or moved, such as a sensitive "
                       "application's. The image was withheld."),
        QStringLiteral("retry; if it keeps failing, the compositing manager is not drawing: "
                       "restart it") };
}

HelperError HelperError::desktopTooBusy()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("The windows on the screen changed faster than they could be read within "
                       "the capture's time (many windows appearing and going at once), so it could "
                       "not be told that no sensitive application's window shows. The image was "
                       "withheld."),
        QStringLiteral("retry once fewer windows come and go, or capture a region away from "
                       "them") };
}

// Here reading the pixels took too long, while in desktopTooBusy() the set of windows changed too
// fast. So the step proposes a smaller area and not waiting for windows to close.
HelperError HelperError::screenNotReadInTime()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("The screen could not be read within the capture's time (a large screen on "
                       "a busy machine takes long to read), so it could not be told that no "
                       "sensitive application's window shows. The image was withheld."),
        QStringLiteral("retry, or capture a region or one application's window, which read "
                       "faster") };
}

HelperError HelperError::blankScreen()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("The screen showed nothing but black, as it does while a compositing "
                       "manager starts or restarts, so the image would not show what is on the "
                       "screen. The image was withheld."),
        QStringLiteral("retry after a moment") };
}

// The watch's fallback when it saw neither the end of the connection nor a recent grab, so the
// message must leave both explanations open. A grab last seen 1500 ms ago gives this reply; one
// seen 400 ms ago gives displayHeld().
HelperError HelperError::displayNotAnswering()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("The X server did not answer within the capture's time, so nothing on the "
                       "screen could be read or vouched for: the machine may be very busy, or "
                       "another program may hold the server (a compositing manager or screen "
                       "locker stopped or hung inside a grab of the server). The image was "
                       "withheld."),
        QStringLiteral("retry; if it keeps failing while the machine is not busy, continue or "
                       "restart the program that may hold the X server (often a stopped "
                       "compositing manager)") };
}

// States as a fact that another program holds the server, so it may be used only where that was
// observed, as the watch does with its second connection.
HelperError HelperError::displayHeld()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("The X server stopped answering while the capture ran: another program "
                       "holds it (a compositing manager or screen locker stopped or hung inside a "
                       "grab of the server), so nothing on the screen could be read or vouched "
                       "for. The image was withheld."),
        QStringLiteral("retry; if it keeps failing, continue or restart the program that holds the "
                       "X server (often a stopped compositing manager)") };
}

// Besides being built when the watch finds the connection ended, this is turned into bytes ahead
// of time by answerHoweverTheProcessEnds(), because a signal handler must not allocate. Its text
// therefore cannot carry details of the failure itself.
HelperError HelperError::displayGone()
{
    return { QStringLiteral("capture_failed"),
        QStringLiteral("The connection to the X server ended while the capture ran (the server "
                       "ended or was restarted), so nothing on the screen could be read."),
        QStringLiteral("retry once the X session is running again") };
}

// Also prepared in advance, and written when the process ends without a reply while the server
// does not show as gone. The handler does not pass on which signal came, so the message names no
// cause.
HelperError HelperError::helperEndedEarly()
{
    return { QStringLiteral("capture_failed"),
        QStringLiteral("The capture ended before it could finish, and nothing was captured."),
        QStringLiteral("retry") };
}

HelperError HelperError::targetWindowUnsettled()
{
    return { QStringLiteral("capture_withheld"),
        QStringLiteral("Other windows kept moving or changing their stacking over the target "
                       "window while it was captured, so the image could have shown parts of "
                       "them. The image was withheld."),
        QStringLiteral("retry once the windows over the target have stopped moving, or ask the "
                       "user to bring the target window to the front") };
}

// Maps the kind of a failed capture to its full reply, one function for each case. A new kind
// needs its own case here, or it is reported as a general capture failure.
HelperError CaptureImageError::reply() const
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind that was forgotten.
    switch (m_kind) {
    case Kind::CaptureFailed:
        return HelperError::captureFailed();
    case Kind::CaptureFailedOnWayland:
        return HelperError::captureFailedOnWayland();
    case Kind::NoPrimaryDisplay:
        return HelperError::noPrimaryDisplay();
    case Kind::TargetAppHasNoWindow:
        return HelperError::targetAppHasNoWindow();
    case Kind::TargetWindowMinimized:
        return HelperError::targetWindowMinimized();
    case Kind::TargetWindowCovered:
        return HelperError::targetWindowCovered();
    case Kind::TargetWindowOnOtherWorkspace:
        return HelperError::targetWindowOnOtherWorkspace();
    case Kind::SensitiveWindowMoving:
        return HelperError::sensitiveWindowMoving();
    case Kind::UnknownWindowsAppearing:
        return HelperError::unknownWindowsAppearing();
    case Kind::CompositorNotDrawing:
        return HelperError::compositorNotDrawing();
    case Kind::DesktopTooBusy:
        return HelperError::desktopTooBusy();
    case Kind::ScreenNotReadInTime:
        return HelperError::screenNotReadInTime();
    case Kind::BlankScreen:
        return HelperError::blankScreen();
    case Kind::TargetWindowUnsettled:
        return HelperError::targetWindowUnsettled();
    case Kind::InvalidRegion:
        // The one case that uses m_detail; with the other kinds a detail does not reach the reply.
        return HelperError::invalidRegion(m_detail);
    }
    // Reached only when m_kind matches none of the cases, since each of them returns; it keeps the
    // function from ending without a value.
    return HelperError::captureFailed();
}

} // namespace Perception
