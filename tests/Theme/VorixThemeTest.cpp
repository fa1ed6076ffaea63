/*
 * Checks the path from a token's text to the colour a widget gets. The first tests feed the token
 * parser accepted and refused spellings; the later ones follow a role through its generated token
 * to its colour, its opacity variant and the application palette. A role's enum value is also its
 * index in the generated tables, so the order of both must agree, and several tests pin that order
 * and the table sizes. The last test spot-checks the generated families and lengths.
 */
#include "VorixUI/Theme/GeneratedComponentFamilies.h"
#include "VorixUI/Theme/GeneratedDesignTokens.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VorixTheme::ColorRole;

namespace {

// Components as fractions, where 1 is full strength. Red, green and blue may go above 1, as 300 /
// 255 does in the parser table.
struct Rgba
{
    double red;
    double green;
    double blue;
    double alpha;
};

// The ASSERT in here leaves only this helper, not the calling test, so a caller's loop goes on to
// its next colour. The trace puts the token or role name into each failure message.
void expectColor(const QColor& color, Rgba expected, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(color.isValid());
    float r = 0, g = 0, b = 0, a = 0;
    color.getRgbF(&r, &g, &b, &a);
    // Extended-range colours keep 16-bit floats: three decimal places are what they hold.
    EXPECT_NEAR(r, expected.red, 1e-3);
    EXPECT_NEAR(g, expected.green, 1e-3);
    EXPECT_NEAR(b, expected.blue, 1e-3);
    EXPECT_NEAR(a, expected.alpha, 1e-3);
}

struct ParseCase
{
    const char* token;
    std::optional<Rgba> expected; // nothing: the fallback colour
};

} // namespace

TEST(VorixTheme, ColorTokenParserTable)
{
    const double f = 255.0;
    // In the hash form the whole token must count seven characters, which is why "#abc" and
    // "#1971ffcc" give nothing. What the scanner reads is then one number split into bytes:
    // "#0x1234" is 0x001234, so red is 0, green 0x12 and blue 0x34. In the rgba form empty pieces
    // between commas are dropped, so "25,, 113, 255, 0.18" still has its four components, while
    // three or five are refused.
    const ParseCase cases[] = {
        { "#1971ff", Rgba { 25 / f, 113 / f, 255 / f, 1 } },
        { "#1971FF", Rgba { 25 / f, 113 / f, 255 / f, 1 } },
        { "rgba(25, 113, 255, 0.18)", Rgba { 25 / f, 113 / f, 255 / f, 0.18 } },
        { "rgba(255, 255, 255, 0.04)", Rgba { 1, 1, 1, 0.04 } },
        // The scanner reads the longest hexadecimal run: 0x12345.
        { "#12345g", Rgba { 0x01 / f, 0x23 / f, 0x45 / f, 1 } },
        // Leading white space and a 0x prefix are accepted by the scanner.
        { "# 12345", Rgba { 0x01 / f, 0x23 / f, 0x45 / f, 1 } },
        { "#0x1234", Rgba { 0, 0x12 / f, 0x34 / f, 1 } },
        { "#abc", std::nullopt },
        { "#1971ffcc", std::nullopt },
        { "#gggggg", std::nullopt },
        { "#zzzzzz", std::nullopt },
        { "", std::nullopt },
        { "rgba(25,113,255,0.18)", Rgba { 25 / f, 113 / f, 255 / f, 0.18 } },
        { "rgba(  25 ,\t113 , 255 , 0.18  )", Rgba { 25 / f, 113 / f, 255 / f, 0.18 } },
        { "rgba(25,, 113, 255, 0.18)", Rgba { 25 / f, 113 / f, 255 / f, 0.18 } },
        { "rgba(25, 113, 255)", std::nullopt },
        { "rgba(25, 113, 255, 0.5, 1)", std::nullopt },
        { "rgba(25, 113, 255, 0.18", std::nullopt },
        { "rgba(25, red, 255, 0.18)", std::nullopt },
        { "RGBA(25, 113, 255, 0.18)", std::nullopt },
        { "rgba(25, 113, 255, 1e-1)", Rgba { 25 / f, 113 / f, 255 / f, 0.1 } },
        { "rgba(25, 113, 255, 0x1p-2)", Rgba { 25 / f, 113 / f, 255 / f, 0.25 } },
        { "rgba(+25, 113, 255, 0.5)", Rgba { 25 / f, 113 / f, 255 / f, 0.5 } },
        { "rgba(--25, 113, 255, 0.5)", std::nullopt },
        { "rgba(25, 113, 255,\n0.5)", std::nullopt }, // line breaks are not trimmed
        // Components are not clamped.
        { "rgba(300, 0, 0, 1)", Rgba { 300 / f, 0, 0, 1 } },
    };
    for (const ParseCase& c : cases) {
        const std::optional<QColor> parsed
            = VorixTheme::parseColorToken(QString::fromUtf8(c.token));
        // A refused token is checked through both entry points: parseColorToken reports nothing,
        // and parseColor puts the fallback colour in its place.
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value()) << c.token;
            EXPECT_EQ(
                VorixTheme::parseColor(QString::fromUtf8(c.token)), VorixTheme::fallbackColor())
                << c.token;
            // There is no expected colour to dereference below.
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.token;
        expectColor(*parsed, *c.expected, c.token);
    }
}

TEST(VorixTheme, HexFormCountsUserPerceivedCharacters)
{
    // "#" + five digits + a letter with a combining accent: seven characters as a reader counts
    // them, eight UTF-16 units. It is read like "#12345g".
    const QString token = QStringLiteral("#12345e\u0301");
    // The scanner takes the run 12345e and stops at the accent, so the bytes are 0x12, 0x34 and
    // 0x5e. A length check in UTF-16 units would refuse this token.
    const std::optional<QColor> parsed = VorixTheme::parseColorToken(token);
    ASSERT_TRUE(parsed.has_value());
    expectColor(*parsed, { 0x12 / 255.0, 0x34 / 255.0, 0x5e / 255.0, 1 }, "combining");
}

TEST(VorixTheme, RolesResolveToTheirDarkTokens)
{
    expectColor(VorixTheme::color(ColorRole::accent), { 25 / 255.0, 113 / 255.0, 1, 1 }, "accent");
    expectColor(VorixTheme::color(ColorRole::accentMuted), { 25 / 255.0, 113 / 255.0, 1, 0.18 },
        "accentMuted");
    expectColor(VorixTheme::color(ColorRole::rowHover), { 1, 1, 1, 0.04 }, "rowHover");
    // QColor's == compares the colour spec as well as the components, so this is stricter than
    // expectColor.
    EXPECT_EQ(VorixTheme::color(ColorRole::sidebar), QColor(0x0a, 0x0a, 0x0a));

    // Every role: the token of its own name, a colour that is not the fallback, the same answer
    // on every call.
    for (int i = 0; i < VorixTheme::colorRoleCount; ++i) {
        const auto role = ColorRole(i);
        SCOPED_TRACE(VorixTheme::roleName(role).latin1());
        // Holds only while the enum and the generated table list the roles in the same order; a
        // role inserted in one of them alone shifts the ones after it.
        EXPECT_EQ(VorixTheme::token(role), GeneratedDesignTokens::TokenColor::all[i]);
        const std::optional<QColor> parsed
            = VorixTheme::parseColorToken(QString(VorixTheme::token(role)));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(VorixTheme::color(role), *parsed);
        EXPECT_EQ(VorixTheme::color(role), VorixTheme::color(role));
    }

    // Roles that share a token stay separate roles with the same colour.
    EXPECT_EQ(VorixTheme::color(ColorRole::bg), VorixTheme::color(ColorRole::panel));
    EXPECT_EQ(VorixTheme::color(ColorRole::warning), VorixTheme::color(ColorRole::trivaneAccent));
}

TEST(VorixTheme, RoleNamesMatchTheTokenTables)
{
    // Spot checks of the order, at both ends and in the middle.
    EXPECT_EQ(VorixTheme::roleName(ColorRole::bg), QLatin1String("bg"));
    EXPECT_EQ(VorixTheme::roleName(ColorRole::textMuted), QLatin1String("textMuted"));
    // These numbers are positions in the generated tables; 34 is the last index of their 35
    // entries. Adding a token means updating the counts below, and the positions if it goes in
    // before them.
    EXPECT_EQ(int(ColorRole::textMuted), 15);
    EXPECT_EQ(int(ColorRole::trivaneAccentMuted), 34);
    EXPECT_EQ(GeneratedDesignTokens::TokenColor::accent, QLatin1String("#1971ff"));
    EXPECT_EQ(GeneratedDesignTokens::TokenColorLight::warningMuted,
        QLatin1String("rgba(234, 88, 12, 0.10)"));
    EXPECT_EQ(GeneratedDesignTokens::TokenColorLight::all.size(), 35u);
    EXPECT_EQ(GeneratedDesignTokens::tokenColorNames.size(), 35u);

    // A set drops repeats, so 35 entries here mean that no two tokens share a name.
    QSet<QString> names;
    for (QLatin1String name : GeneratedDesignTokens::tokenColorNames)
        names.insert(QString(name));
    EXPECT_EQ(names.size(), 35);
}

TEST(VorixTheme, EveryPaletteTokenIsReadable)
{
    for (QLatin1String token : GeneratedDesignTokens::TokenColor::all)
        EXPECT_TRUE(VorixTheme::parseColorToken(QString(token)).has_value()) << token.latin1();
    // The light tokens are parsed only here, since the role tests compare with the dark table.
    for (QLatin1String token : GeneratedDesignTokens::TokenColorLight::all)
        EXPECT_TRUE(VorixTheme::parseColorToken(QString(token)).has_value()) << token.latin1();
}

TEST(VorixTheme, OpacityVariantMultipliesTheRoleOpacity)
{
    EXPECT_NEAR(VorixTheme::color(ColorRole::accent, 0.4).alphaF(), 0.4, 1e-3);
    // The given opacity scales the role's own: 0.18 * 0.5 = 0.09. Replacing it would give 0.5,
    // which the opaque accent above could not show.
    EXPECT_NEAR(VorixTheme::color(ColorRole::accentMuted, 0.5).alphaF(), 0.09, 1e-3);
}

TEST(VorixTheme, PaletteIsBuiltFromRoles)
{
    const QPalette palette = VorixTheme::palette();
    EXPECT_EQ(palette.color(QPalette::Window), VorixTheme::color(ColorRole::bg));
    EXPECT_EQ(palette.color(QPalette::WindowText), VorixTheme::color(ColorRole::text));
    EXPECT_EQ(palette.color(QPalette::Highlight), VorixTheme::color(ColorRole::accent));
    // The disabled group needs its own entry to differ from normal text.
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text),
        VorixTheme::color(ColorRole::textDisabled));
}

TEST(GeneratedDesignTokens, ComponentFamiliesAndLengths)
{
    const QSet<QString>& ids = GeneratedComponentFamilies::componentFamilyIDs();
    EXPECT_EQ(ids.size(), 14);
    EXPECT_TRUE(ids.contains(QStringLiteral("settings.surface")));
    EXPECT_EQ(GeneratedDesignTokens::Size::messageMax, 670);
    EXPECT_EQ(GeneratedDesignTokens::Radius::pill, 999);
    EXPECT_EQ(GeneratedDesignTokens::Space::space8, 32);
    EXPECT_EQ(GeneratedDesignTokens::Typography::caption, QLatin1String("12px"));
}
