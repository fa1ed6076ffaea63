#pragma once

#include <QString>

namespace Vorix {
class UserDefaults;
}

// The desktop shell's column sizing: the window-proportional widths, and the sidebar width the
// user chose by dragging its divider, kept in the user defaults and clamped to 200-480.
namespace DesktopShellLayout {

// The user defaults key of the dragged sidebar width.
inline const QString sidebarWidthOverrideKey = QStringLiteral("vorix.sidebar.widthOverride");
inline constexpr double minimumSidebarWidth = 200;
inline constexpr double maximumSidebarWidth = 480;
// The chat column never gets narrower than this for a dragged sidebar (nor than its own
// window-proportional width, where that is smaller), unless the sidebar is at its minimum.
inline constexpr double minimumChatColumnWidth = 320;

struct Columns
{
    double sidebar = 0;
    double rightPanel = 0;
};

// The sidebar and right panel widths for a window width and a stored override (0: none). An
// override below 200 is ignored; above 480 it is cut to 480, and it never takes the room the chat
// column needs (the window-proportional sidebar width stays the least). The sidebar is never
// narrower than 200, whatever the window: there the chat column gives way. The chat column takes
// the rest.
Columns columns(double windowWidth, double sidebarWidthOverride);

// The stored override, 0 when absent or unreadable.
double storedSidebarWidthOverride(const Vorix::UserDefaults& defaults);
// Stores a dragged width, clamped to 200-480; returns the stored value.
double storeSidebarWidth(Vorix::UserDefaults& defaults, double proposedWidth);

} // namespace DesktopShellLayout
