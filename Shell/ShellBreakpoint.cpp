/*
 * Tests the upper limits in rising order, so a width of exactly 1100 gives threeColumnScaled.
 */
#include "ShellBreakpoint.h"

ShellBreakpoint ShellBreakpoints::resolve(double width)
{
    if (width < compactBelow)
        return ShellBreakpoint::single;
    if (width < 1100)
        return ShellBreakpoint::twoPane;
    if (width < 1500)
        return ShellBreakpoint::threeColumnScaled;
    return ShellBreakpoint::threeColumnSpec;
}
