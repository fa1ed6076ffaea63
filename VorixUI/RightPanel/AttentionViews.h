#pragma once

#include "RightPanelModuleRegistry.h"

// The attention views the dashboard plugs in: a row per item that opens the item's detail sheet,
// and the inbox sheet over the dashboard, kept up to date while it is open. Register the record
// once at start-up: `RightPanelModuleRegistry::setAttentionViews(AttentionViews::make())`.
namespace AttentionViews {

RightPanelModuleRegistry::AttentionViews make();

} // namespace AttentionViews
