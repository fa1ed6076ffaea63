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
// The chat column never gets narrower than this, at any window width.
inline constexpr double minimumChatColumnWidth = 320;
// The line between the chat column and the right panel.
inline constexpr double rightPanelBorderWidth = 1;

struct Columns
{
    double sidebar = 0;
    double rightPanel = 0;
    // Whether the right panel has room beside the others at all; when not, it is left out and
    // the chat column takes its place.
    bool rightPanelFits = true;
};

// What the columns are asked to hold: the window, the stored dragged sidebar width (0: none),
// whether the sidebar and the right panel are shown, and the narrowest the right panel shows its
// content without cutting it off.
struct Request
{
    double windowWidth = 0;
    double sidebarWidthOverride = 0;
    bool sidebarShown = true;
    bool rightPanelShown = true;
    double rightPanelMinimum = 0;
};

// The sidebar and right panel widths. The sidebar takes its window-proportional width or the
// dragged one (an override below 200 is ignored, above 480 cut to 480), never less than 200; the
// right panel its window-proportional width, never less than its content needs. Where the three
// do not fit with a chat column of 320, the right panel gives way first, down to what its content
// needs, then the sidebar, down to 200; where even that leaves the right panel too little, it is
// left out and the sidebar keeps what the chat column can spare, as it does while the right panel
// is hidden (the right panel's width is then the one it slides with). The chat column takes the
// rest.
Columns columns(const Request& request);

// The stored override, 0 when absent or unreadable.
double storedSidebarWidthOverride(const Vorix::UserDefaults& defaults);
// Stores a dragged width, clamped to 200-480; returns the stored value.
double storeSidebarWidth(Vorix::UserDefaults& defaults, double proposedWidth);

} // namespace DesktopShellLayout
