#pragma once

// The client module: its namespace holds the generated API and the hand-written frame around it,
// and the module's own name.
namespace VorixAPI {

inline constexpr char moduleName[] = "VorixAPI";

} // namespace VorixAPI
