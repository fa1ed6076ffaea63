#pragma once

#include <QRectF>

#include <optional>

class QScreen;
class QWindow;

namespace Vorix {
class UserDefaults;
}

// Keeps the main window's position and size across launches: the frame of a titled, resizable,
// ordinary window is stored under "vorix.mainWindow.frame.v1" once a move or resize has settled
// (and at quit), never on every step of a drag; the first time such a window is shown in a
// process it is put back at the stored frame (or a fixed default), fitted into its screen. Frames
// are in Qt's global coordinates (origin top left, y downwards) and describe the window's client
// area.
namespace MainWindowStateController {

inline constexpr const char* defaultsKey = "vorix.mainWindow.frame.v1";
inline constexpr double minimumWidth = 320;
inline constexpr double minimumHeight = 240;

// A frame given from the top-left corner of a screen.
struct RecordedDefault
{
    double topLeftX = 0;
    double topLeftY = 0;
    double width = 0;
    double height = 0;

    // The frame in global coordinates for a screen rectangle.
    QRectF frame(const QRectF& screen) const;

    bool operator==(const RecordedDefault&) const = default;
};

// 2216 right of and 30 below the screen's top-left corner, 1624 × 2130.
RecordedDefault recordedDefault();

// Once per process, on the main thread: starts observing every window of the application.
void attachWindow(Vorix::UserDefaults& defaults);
// Stops observing and forgets which windows were restored.
void detachAll();

// Puts the window at the stored frame, or the default frame, fitted into its screen.
void restoreFrame(QWindow* window, Vorix::UserDefaults& defaults);
void recordFrame(Vorix::UserDefaults& defaults, const QRectF& frame);
// The stored frame; none when missing, not four numbers, or smaller than 320 × 240.
std::optional<QRectF> storedFrame(const Vorix::UserDefaults& defaults);
void clearStoredFrame(Vorix::UserDefaults& defaults);

// The frame shrunk to the visible area (the screen without panels) and moved inside it;
// unchanged without one.
QRectF fittedFrame(const std::optional<QRectF>& visibleFrame, const QRectF& frame);
QRectF fittedFrame(const QScreen* screen, const QRectF& frame);

// Titled, resizable, not a dialog, tool window or popup.
bool isQualifyingWindow(const QWindow* window);

} // namespace MainWindowStateController
