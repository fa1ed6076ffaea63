#pragma once

// The container style of a segmented selector: segments in a muted capsule, or side by side on
// the parent's own background.
enum class VorixSegmentStyle { capsulePill, underlinedPair };
