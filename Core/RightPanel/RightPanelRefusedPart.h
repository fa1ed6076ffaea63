#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QList>

#include <optional>

// The parts of the panel that a refresh reads with an optional read: one whose read fails holds up
// nothing else, and the rest of the refresh goes on. In the refresh's order.
enum class RightPanelOptionalPart {
    heartbeatEvents,
    heartbeatStatus,
    heartbeatTasks,
    activeSessionCount,
    nodes,
    cronJobs,
    attention,
    // The credits: balance, spending cap and plans, read together.
    usage,
};

// An optional part whose read failed in the last refresh (an answer refused for its size, an error
// status, a lost connection...): the part holds what an earlier refresh loaded for it, or, when
// none ever did, nothing; either way the views that show it say so and why, never an empty list
// or a zero as though it were the account's.
struct RightPanelRefusedPart
{
    RightPanelOptionalPart part = RightPanelOptionalPart::cronJobs;
    bool keepsEarlierData = false;
    // Why the read failed; empty when that is not known.
    UserErrorMessage reason;

    bool operator==(const RightPanelRefusedPart&) const = default;
};

namespace RightPanelRefusals {
// The refusal of `part` among `refused` (a snapshot's refusedForSize), when there is one.
std::optional<RightPanelRefusedPart> of(
    const QList<RightPanelRefusedPart>& refused, RightPanelOptionalPart part);
// `part` is refused and none of it ever loaded: an empty list of it says nothing about the
// account, and a view of it shows no empty state.
bool neverLoaded(const QList<RightPanelRefusedPart>& refused, RightPanelOptionalPart part);
} // namespace RightPanelRefusals
