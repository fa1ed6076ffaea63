#pragma once

#include "GeneratedShellTokens.h"

// The widths of the desktop shell's three columns, in logical pixels.
struct ShellColumnWidths
{
    double sidebar = GeneratedShellTokens::sidebar;
    double center = GeneratedShellTokens::center;
    double rightPanel = GeneratedShellTokens::rightPanel;

    // The design widths.
    static ShellColumnWidths figmaSpec() { return {}; }
    // Below the design width every column scales by width / 1920 (no rounding and no minimum,
    // so the three add up to the window); otherwise, and for a width of 0 or less, the design
    // widths.
    static ShellColumnWidths resolve(double availableWidth);
    // The room a detached surface takes: centre plus right panel.
    double sessionDetachedContent() const { return center + rightPanel; }

    bool operator==(const ShellColumnWidths&) const = default;
};
