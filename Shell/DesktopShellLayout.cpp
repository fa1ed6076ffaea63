#include "DesktopShellLayout.h"

#include "ShellColumnWidths.h"

#include "Support/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace DesktopShellLayout {

Columns columns(const Request& request)
{
    const double window = request.windowWidth;
    const ShellColumnWidths widths = ShellColumnWidths::resolve(window);
    const double wantedSidebar = std::max(minimumSidebarWidth,
        request.sidebarWidthOverride >= minimumSidebarWidth
            ? std::min(request.sidebarWidthOverride, maximumSidebarWidth)
            : widths.sidebar);
    // What the side columns may take together, the chat column keeping its minimum.
    const double room = window - minimumChatColumnWidth - rightPanelBorderWidth;
    const double sidebarRoom = request.sidebarShown ? wantedSidebar : 0;
    double rightPanel = std::max(widths.rightPanel, request.rightPanelMinimum);
    // The right panel gives way first, down to what its content needs.
    rightPanel = std::max(request.rightPanelMinimum, std::min(rightPanel, room - sidebarRoom));
    double sidebar = wantedSidebar;
    if (request.sidebarShown && sidebar + rightPanel > room) {
        // Then the sidebar, down to its own minimum.
        sidebar = std::max(minimumSidebarWidth, room - rightPanel);
    }
    const double sidebarTaken = request.sidebarShown ? sidebar : 0;
    // A hair of slack for rounding: the sidebar may have been given exactly the rest.
    const bool fits = sidebarTaken + rightPanel <= room + 1e-6 && rightPanel > 0;
    if (fits && request.rightPanelShown)
        return { sidebar, rightPanel, true };
    // Without the right panel (hidden, or it would cut off its content) a dragged sidebar keeps
    // what the chat column can spare.
    const double chatRoom = window - minimumChatColumnWidth;
    return { std::max(minimumSidebarWidth, std::min(wantedSidebar, chatRoom)),
        fits ? rightPanel : 0, fits };
}

double storedSidebarWidthOverride(const Vorix::UserDefaults& defaults)
{
    const std::optional<double> stored = defaults.number(sidebarWidthOverrideKey);
    return stored && std::isfinite(*stored) ? *stored : 0;
}

double storeSidebarWidth(Vorix::UserDefaults& defaults, double proposedWidth)
{
    const double width = std::isfinite(proposedWidth)
        ? std::clamp(proposedWidth, minimumSidebarWidth, maximumSidebarWidth)
        : minimumSidebarWidth;
    defaults.setValue(sidebarWidthOverrideKey, width);
    return width;
}

} // namespace DesktopShellLayout
