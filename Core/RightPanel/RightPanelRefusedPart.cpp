/*
 * Finds a part's refusal by scanning the list, the first match winning, and answers from it
 * whether the part ever loaded.
 */
#include "RightPanelRefusedPart.h"

namespace RightPanelRefusals {

std::optional<RightPanelRefusedPart> of(
    const QList<RightPanelRefusedPart>& refused, RightPanelOptionalPart part)
{
    for (const RightPanelRefusedPart& one : refused) {
        if (one.part == part)
            return one;
    }
    return std::nullopt;
}

bool neverLoaded(const QList<RightPanelRefusedPart>& refused, RightPanelOptionalPart part)
{
    const std::optional<RightPanelRefusedPart> refusal = of(refused, part);
    // A part that was not refused gives false.
    return refusal && !refusal->keepsEarlierData;
}

} // namespace RightPanelRefusals
