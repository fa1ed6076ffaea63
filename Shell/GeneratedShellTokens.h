#pragma once

// The design tool's column widths of the desktop shell; they add up to the design width of 1920
// logical pixels.
namespace GeneratedShellTokens {
inline constexpr double sidebar = 274;
inline constexpr double center = 870;
inline constexpr double rightPanel = 776;
inline constexpr double designWidth = sidebar + center + rightPanel;
} // namespace GeneratedShellTokens
