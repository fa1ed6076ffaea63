#pragma once

#include <QColor>
#include <QLatin1String>
#include <QStringView>

#include <optional>

class QPalette;

// The colours of every view. A view never names a colour value: it asks for the colour of a role
// (a background, a border, a text strength, an accent or a status colour). Each role stands for
// one token of the dark palette of the design tokens; there is one palette, the dark one,
// whatever the desktop's appearance.
namespace VorixTheme {

enum class ColorRole {
#define VORIX_COLOR_TOKEN(name, dark, light) name,
#include "VorixUI/Theme/ColorTokenList.h"
#undef VORIX_COLOR_TOKEN
};

inline constexpr int colorRoleCount = 35;

// The colour of a role. Every token is parsed once, at the first call; later calls are an index
// into a table. Called from the GUI thread (the first call is safe from any thread).
QColor color(ColorRole role);

// The role's colour with its opacity multiplied by `opacity` (borders "at opacity 0.4").
QColor color(ColorRole role, qreal opacity);

// The role's token text, as the dark palette holds it.
QLatin1String token(ColorRole role);

// The role's name as written in code ("textMuted").
QLatin1String roleName(ColorRole role);

// Reads a colour token: "#" and six hexadecimal digits, or "rgba(r, g, b, a)" with components on
// the scale 0-255 and the opacity on 0-1. Returns nothing for a text in neither form.
//
// The reader deliberately keeps the leniencies of the platform scanner the tokens were first
// read with, so that a token accepted once is accepted everywhere: in the hexadecimal form the
// digits are the longest hexadecimal run after optional white space and an optional "0x" ("#12345g"
// reads as 0x12345); in the rgba form empty pieces between commas are dropped and white space
// around each number is trimmed. Components are not clamped (300 gives 300/255, kept as an
// extended-range colour); an opacity outside 0-1 is clamped because a colour cannot hold it.
std::optional<QColor> parseColorToken(QStringView token);

// parseColorToken, with fallbackColor() for a text in neither form.
QColor parseColor(QStringView token);

// The colour of a token that cannot be read: the primary label colour of the dark appearance.
QColor fallbackColor();

// The application palette for the Fusion style, built from the roles.
QPalette palette();

} // namespace VorixTheme
