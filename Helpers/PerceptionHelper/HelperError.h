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
    static HelperError targetAppNotRunning(const QString& identifier);
    // No X display could be opened, so no pixels can be read.
    static HelperError screenCaptureUnavailable();
    static HelperError accessibilityUnavailable();
    // The bus answers but assistive technologies are switched off, so no application publishes
    // its tree.
    static HelperError accessibilitySwitchedOff();
    // The target application publishes no accessibility tree, and nothing else was captured.
    static HelperError accessibilityTreeUnavailable();
    static HelperError captureFailed();
    // A Wayland session without a reachable X server: no silent screenshot is possible there.
    static HelperError captureFailedOnWayland();
    static HelperError noPrimaryDisplay();
    static HelperError targetAppHasNoWindow();
    static HelperError targetWindowMinimized();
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
        TargetWindowMinimized
    };

    explicit CaptureImageError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    HelperError reply() const;
    const char* what() const noexcept override { return "screen capture failed"; }

private:
    Kind m_kind;
};

} // namespace Perception
