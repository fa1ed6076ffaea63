#pragma once

#include <QLatin1String>

#include <array>

// The design system's constants: colour tokens in a dark and a light palette, corner radii,
// spacing steps, layout sizes and typography, as the design tool exports them. Plain constants,
// fixed at build time. The theme reads the dark palette; views use the lengths as fixed numbers.
// The light palette and the typography texts are kept with the set although nothing reads them.
//
// Lengths are in logical pixels. Colour values are tokens in the notation the theme parses:
// "#rrggbb" or "rgba(r, g, b, a)".
namespace GeneratedDesignTokens {

namespace TokenColor {
#define VORIX_COLOR_TOKEN(name, dark, light) inline constexpr QLatin1String name { dark };
#include "VorixUI/Theme/ColorTokenList.h"
#undef VORIX_COLOR_TOKEN

// Every dark token, in the order of the colour roles.
inline constexpr std::array all {
#define VORIX_COLOR_TOKEN(name, dark, light) QLatin1String { dark },
#include "VorixUI/Theme/ColorTokenList.h"
#undef VORIX_COLOR_TOKEN
};
} // namespace TokenColor

namespace TokenColorLight {
#define VORIX_COLOR_TOKEN(name, dark, light) inline constexpr QLatin1String name { light };
#include "VorixUI/Theme/ColorTokenList.h"
#undef VORIX_COLOR_TOKEN

inline constexpr std::array all {
#define VORIX_COLOR_TOKEN(name, dark, light) QLatin1String { light },
#include "VorixUI/Theme/ColorTokenList.h"
#undef VORIX_COLOR_TOKEN
};
} // namespace TokenColorLight

// The member names of both palettes, in order.
inline constexpr std::array tokenColorNames {
#define VORIX_COLOR_TOKEN(name, dark, light) QLatin1String { #name },
#include "VorixUI/Theme/ColorTokenList.h"
#undef VORIX_COLOR_TOKEN
};

namespace Radius {
inline constexpr double panel = 18;
inline constexpr double card = 14;
inline constexpr double control = 14;
inline constexpr double controlSmall = 8;
inline constexpr double small = 6;
inline constexpr double pill = 999;
} // namespace Radius

namespace Space {
inline constexpr double space1 = 4;
inline constexpr double space2 = 8;
inline constexpr double space3 = 12;
inline constexpr double space4 = 16;
inline constexpr double space5 = 20;
inline constexpr double space6 = 24;
inline constexpr double space7 = 28;
inline constexpr double space8 = 32;
} // namespace Space

namespace Size {
inline constexpr double topBar = 72;
inline constexpr double rightPanelHeader = 73;
inline constexpr double composer = 120;
inline constexpr double composerInner = 96;
inline constexpr double composerInputHeight = 36;
inline constexpr double settingsSubnav = 280;
inline constexpr double settingsContent = 1302;
inline constexpr double settingsRow = 44;
inline constexpr double controlHeight = 36;
inline constexpr double controlHeightSmall = 28;
inline constexpr double tabHeight = 32;
inline constexpr double sidebarRow = 36;
inline constexpr double sidebarSessionsHeader = 48;
inline constexpr double sidebarFooter = 72;
inline constexpr double badge = 22;
inline constexpr double icon = 16;
inline constexpr double iconSmall = 14;
inline constexpr double popoverWidth = 320;
inline constexpr double messageMax = 670;
inline constexpr double userBubbleMax = 480;
inline constexpr double userBubbleMin = 88;
inline constexpr double cardMinHeight = 88;
inline constexpr double modelSelectorHeight = 42;
inline constexpr double sendButtonWidth = 66;
} // namespace Size

// Style-sheet texts, kept as texts ("12px" is the four-character text). Each size is followed by
// its line height; lineTight and lineBody are unitless factors.
namespace Typography {
inline constexpr QLatin1String familySans {
    "'Inter', 'PingFang SC', 'Roboto', ui-sans-serif, system-ui, -apple-system, "
    "BlinkMacSystemFont, 'Segoe UI', sans-serif"
};
inline constexpr QLatin1String familyMono {
    "'JetBrains Mono', 'SF Mono', ui-monospace, SFMono-Regular, Menlo, Consolas, monospace"
};
inline constexpr QLatin1String caption { "12px" };
inline constexpr QLatin1String captionLine { "16px" };
inline constexpr QLatin1String small { "13px" };
inline constexpr QLatin1String smallLine { "20px" };
inline constexpr QLatin1String body { "14px" };
inline constexpr QLatin1String bodyLine { "22px" };
inline constexpr QLatin1String bodyLarge { "16px" };
inline constexpr QLatin1String bodyLargeLine { "24px" };
inline constexpr QLatin1String title { "20px" };
inline constexpr QLatin1String titleLine { "24px" };
inline constexpr QLatin1String display { "36px" };
inline constexpr QLatin1String displayLine { "44px" };
inline constexpr QLatin1String lineTight { "1.2" };
inline constexpr QLatin1String lineBody { "1.45" };
} // namespace Typography

} // namespace GeneratedDesignTokens
