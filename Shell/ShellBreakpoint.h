#pragma once

// The four width classes of the shell, by the window content's width in logical pixels.
enum class ShellBreakpoint { single, twoPane, threeColumnScaled, threeColumnSpec };

namespace ShellBreakpoints {
// Below 700 single, below 1100 two panes, below 1500 three scaled columns, else the design's.
// Lower bounds are inclusive.
ShellBreakpoint resolve(double width);
// The width below which the window shows the compact shell.
inline constexpr double compactBelow = 700;
} // namespace ShellBreakpoints
