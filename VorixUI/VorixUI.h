#pragma once

// The view module's namespace and the module's own name. The module's widgets stay global with
// the area in their name (VorixRootView, VorixCard).
namespace VorixUI {

inline constexpr char moduleName[] = "VorixUI";

} // namespace VorixUI
