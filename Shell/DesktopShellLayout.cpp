#include "DesktopShellLayout.h"

#include "ShellColumnWidths.h"

#include "Support/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace DesktopShellLayout {

Columns columns(double windowWidth, double sidebarWidthOverride)
{
    const ShellColumnWidths widths = ShellColumnWidths::resolve(windowWidth);
    if (sidebarWidthOverride < minimumSidebarWidth)
        return { widths.sidebar, widths.rightPanel };
    // A wide stored sidebar in a narrow window would leave the chat column no room at all.
    const double chatMinimum = std::min(minimumChatColumnWidth, widths.center);
    const double room = std::max(widths.sidebar, windowWidth - widths.rightPanel - chatMinimum);
    const double sidebar = std::min({ sidebarWidthOverride, maximumSidebarWidth, room });
    return { sidebar, widths.rightPanel };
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
