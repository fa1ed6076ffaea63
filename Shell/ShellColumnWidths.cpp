/*
 * Fits the three columns to the window by one common factor: 960 gives 0.5, so 137, 435 and 388.
 */
#include "ShellColumnWidths.h"

ShellColumnWidths ShellColumnWidths::resolve(double availableWidth)
{
    namespace Tokens = GeneratedShellTokens;
    if (availableWidth > 0 && availableWidth < Tokens::designWidth) {
        const double factor = availableWidth / Tokens::designWidth;
        return { Tokens::sidebar * factor, Tokens::center * factor, Tokens::rightPanel * factor };
    }
    return figmaSpec();
}
