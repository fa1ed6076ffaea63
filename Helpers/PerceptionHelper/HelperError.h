#pragma once

#include <QString>

#include <exception>

namespace Perception {

// One coded failure of a run, as it goes into the error reply: a snake_case code, a message for
// a person and an actionable hint.
struct HelperError
{
    QString code;
    QString message;
    QString hint;
    bool operator==(const HelperError&) const = default;

    static HelperError targetRequired();
    // Names the identifier the caller gave, cut to its first characters when it is long.
    static HelperError targetAppNotRunning(const QString& identifier);
    // No X display could be opened, so no pixels can be read.
    static HelperError screenCaptureUnavailable();
    static HelperError accessibilityUnavailable();
    // The bus answers but assistive technologies are switched off, so no application publishes
    // its tree.
    static HelperError accessibilitySwitchedOff();
    // The target application publishes no accessibility tree (or, with `notAnswering`, did not
    // answer in time), and nothing else was captured.
    static HelperError accessibilityTreeUnavailable(bool notAnswering = false);
    static HelperError captureFailed();
    // The request's region cannot be captured; `reason` says why. Retrying it unchanged fails
    // again.
    static HelperError invalidRegion(const QString& reason);
    // A Wayland session without a reachable X server: no silent screenshot is possible there.
    static HelperError captureFailedOnWayland();
    static HelperError noPrimaryDisplay();
    static HelperError targetAppHasNoWindow();
    static HelperError targetWindowMinimized();
    // Other windows cover all of the target window and no separate copy of it exists.
    static HelperError targetWindowCovered();
    // The target window is on a workspace that is not shown.
    static HelperError targetWindowOnOtherWorkspace();
    // A sensitive application's windows kept moving while the screen was captured, so no image
    // could be made that surely hides them.
    static HelperError sensitiveWindowMoving();
    // Windows whose application could not be told (menus, tool tips, popups that say nothing of
    // their owner) kept appearing and disappearing over the captured area, so no image could be
    // made that surely shows none of a sensitive application's.
    static HelperError unknownWindowsAppearing();
    // Other windows kept moving or restacking over the target window while it was captured, so
    // no image could be made that surely shows none of them.
    static HelperError targetWindowUnsettled();
    // A compositing manager runs and did not draw the screen while the capture waited for it
    // (stopped, or far behind), so the screen could still show windows closed or moved before.
    static HelperError compositorNotDrawing();
    // The windows changed faster than they could be read within the capture's time.
    static HelperError desktopTooBusy();
    // The screen could not be read within the capture's time while nothing kept changing (a
    // large screen on a busy machine).
    static HelperError screenNotReadInTime();
    // The screen showed nothing but black, as while a compositing manager starts.
    static HelperError blankScreen();
    // The X server did not answer within the capture's time, so nothing on the screen could be
    // read or vouched for; why was not seen: a very busy machine, or another client holding it.
    static HelperError displayNotAnswering();
    // The X server stopped answering the helper while it answered others: another client holds
    // it (a compositing manager stopped inside a grab of the server).
    static HelperError displayHeld();
    // The connection to the X server ended while the capture ran (the server ended or was
    // restarted), so nothing on the screen could be read.
    static HelperError displayGone();
    // The helper ended before it could answer, with the X server still there: nothing was
    // captured, and why is not known.
    static HelperError helperEndedEarly();
};

// The failures of a screenshot, each mapped to one error reply.
class CaptureImageError : public std::exception
{
public:
    enum class Kind {
        CaptureFailed,
        CaptureFailedOnWayland,
        NoPrimaryDisplay,
        TargetAppHasNoWindow,
        TargetWindowMinimized,
        TargetWindowCovered,
        TargetWindowOnOtherWorkspace,
        SensitiveWindowMoving,
        UnknownWindowsAppearing,
        TargetWindowUnsettled,
        CompositorNotDrawing,
        DesktopTooBusy,
        ScreenNotReadInTime,
        BlankScreen,
        InvalidRegion
    };

    explicit CaptureImageError(Kind kind, QString detail = QString())
        : m_kind(kind)
        , m_detail(std::move(detail))
    {
    }
    Kind kind() const { return m_kind; }
    // What was wrong with the region, for InvalidRegion.
    const QString& detail() const { return m_detail; }
    HelperError reply() const;
    const char* what() const noexcept override { return "screen capture failed"; }

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace Perception
