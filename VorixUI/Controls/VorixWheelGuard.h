#pragma once

// A mouse wheel over a combo box or spin box that does not have keyboard focus scrolls what holds
// it (the settings page, a sheet, the right panel) and changes nothing; once the user has clicked
// or tabbed into the control, the wheel changes its value as usual. The wheel alone never gives
// such a control focus. One filter on the application covers every such control, those made
// later included. GUI thread only.
namespace VorixWheelGuard {

// Installs the filter once; later calls do nothing.
void install();

} // namespace VorixWheelGuard
