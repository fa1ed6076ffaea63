#include "DesktopShellLayout.h"

#include "ShellColumnWidths.h"

#include "Support/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace DesktopShellLayout {

Columns columns(double windowWidth, double sidebarWidthOverride)
{
    const ShellColumnWidths widths = ShellColumnWidths::resolve(windowWidth);
    const double sidebar = sidebarWidthOverride >= minimumSidebarWidth
        ? std::min(sidebarWidthOverride, maximumSidebarWidth)
        : widths.sidebar;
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
