#include "DesktopShellLayout.h"

#include "ShellColumnWidths.h"

#include "Support/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace DesktopShellLayout {

Columns columns(double windowWidth, double sidebarWidthOverride)
{
    const ShellColumnWidths widths = ShellColumnWidths::resolve(windowWidth);
    double sidebar = widths.sidebar;
    if (sidebarWidthOverride >= minimumSidebarWidth) {
        // A wide stored sidebar in a narrow window would leave the chat column no room at all.
        const double chatMinimum = std::min(minimumChatColumnWidth, widths.center);
        const double room = std::max(widths.sidebar, windowWidth - widths.rightPanel - chatMinimum);
        sidebar = std::min({ sidebarWidthOverride, maximumSidebarWidth, room });
    }
    // The sidebar's tabs and rows need their narrowest width (below about 1400 pixels the
    // window-proportional width is less): the chat column gives way instead.
    return { std::max(sidebar, minimumSidebarWidth), widths.rightPanel };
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
