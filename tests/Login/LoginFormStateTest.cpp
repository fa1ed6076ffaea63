/*
 * Tests the rules a login form applies to its fields: which problems it reports, whether it may be
 * submitted, and how strong the password is. The form is a plain value with public fields, and the
 * answers are worked out from those fields, so the tests fill one in and ask. Reported issues and
 * permission to submit are separate answers: an empty field can block the form without being
 * reported as a problem.
 */
#include "Core/Auth/LoginFormState.h"

#include <gtest/gtest.h>

using Issue = LoginFormState::FieldIssue;
using Mode = LoginFormState::Mode;
using Strength = LoginFormState::PasswordStrength;

namespace {

// The default base URL is a loopback address, which is accepted over plain http. Rows that do not
// mention a URL therefore test only the other fields.
LoginFormState form(Mode mode, QString email, QString password, QString confirm = {},
    QString baseURL = QStringLiteral("http://127.0.0.1:8000"))
{
    LoginFormState state;
    state.mode = mode;
    state.email = std::move(email);
    state.password = std::move(password);
    state.confirmPassword = std::move(confirm);
    state.baseURL = std::move(baseURL);
    return state;
}

} // namespace

// An untouched form shows no problems but cannot be submitted, so an empty issue set must not be
// read as permission.
TEST(LoginFormState, DefaultValue)
{
    const LoginFormState state;
    EXPECT_TRUE(state.issues().isEmpty());
    EXPECT_EQ(state.passwordStrength(), Strength::empty);
    EXPECT_FALSE(state.canSubmit());
}

TEST(LoginFormState, Table)
{
    const QString nbsp = QString(QChar(0x00A0));
    // The limit of 255 applies to the whole address. "@example.com" has 12 characters, so 243
    // letters reach exactly 255, and the row with one more "a" has 256 and is refused.
    const QString longLocal = QString(243, u'a'); // 243 + "@example.com" = 255
    // The two strings look the same but differ in code points: "e" plus a combining accent here, a
    // single "é" below. Used as password and confirmation, they must count as equal.
    const QString decomposed = QStringLiteral("cafe\u0301-password");
    const QString composed = QStringLiteral("caf\u00e9-password");
    const struct
    {
        const char* name;
        LoginFormState state;
        QSet<Issue> issues;
        bool canSubmit;
    } cases[] = {
        { "valid sign-in",
            form(Mode::signIn, QStringLiteral("  Ada@Example.COM \n"), QStringLiteral("x")), {},
            true },
        { "no @", form(Mode::signIn, QStringLiteral("ada.example.com"), QStringLiteral("x")),
            { Issue::emailMalformed }, false },
        { "two @", form(Mode::signIn, QStringLiteral("a@b@example.com"), QStringLiteral("x")),
            { Issue::emailMalformed }, false },
        { "space inside",
            form(Mode::signIn, QStringLiteral("a b@example.com"), QStringLiteral("x")),
            { Issue::emailMalformed }, false },
        { "unicode space inside",
            form(Mode::signIn, QStringLiteral("a") + nbsp + QStringLiteral("b@example.com"),
                QStringLiteral("x")),
            { Issue::emailMalformed }, false },
        { "no dot after @", form(Mode::signIn, QStringLiteral("a@example"), QStringLiteral("x")),
            { Issue::emailMalformed }, false },
        { "unicode white space around",
            form(Mode::signIn, nbsp + QStringLiteral("a@b.co\u2003"), QStringLiteral("x")), {},
            true },
        { "255 characters",
            form(Mode::signIn, longLocal + QStringLiteral("@example.com"), QStringLiteral("x")), {},
            true },
        { "256 characters",
            form(Mode::signIn, longLocal + QStringLiteral("a@example.com"), QStringLiteral("x")),
            { Issue::emailMalformed }, false },
        { "sign-in empty password", form(Mode::signIn, QStringLiteral("a@b.co"), QString()), {},
            false },
        { "sign-up short, empty confirmation",
            form(Mode::signUp, QStringLiteral("a@b.co"), QStringLiteral("abc")),
            { Issue::passwordTooShort }, false },
        { "sign-up short, different confirmation",
            form(Mode::signUp, QStringLiteral("a@b.co"), QStringLiteral("abc"),
                QStringLiteral("abd")),
            { Issue::passwordTooShort, Issue::passwordsDoNotMatch }, false },
        { "sign-in ignores those",
            form(Mode::signIn, QStringLiteral("a@b.co"), QStringLiteral("abc"),
                QStringLiteral("abd")),
            {}, true },
        { "sign-up complete",
            form(Mode::signUp, QStringLiteral("a@b.co"), QStringLiteral("12345678"),
                QStringLiteral("12345678")),
            {}, true },
        { "sign-up canonical equivalence",
            form(Mode::signUp, QStringLiteral("a@b.co"), composed, decomposed), {}, true },
        { "public http host",
            form(Mode::signIn, QStringLiteral("a@b.co"), QStringLiteral("x"), {},
                QStringLiteral("http://8.8.8.8")),
            { Issue::backendUrlInvalid }, false },
        { "private host with /app/",
            form(Mode::signIn, QStringLiteral("a@b.co"), QStringLiteral("x"), {},
                QStringLiteral("http://192.168.1.10:8000/app/")),
            {}, true },
        { "spaces as URL",
            form(Mode::signIn, QStringLiteral("a@b.co"), QStringLiteral("x"), {},
                QStringLiteral("   ")),
            { Issue::backendUrlInvalid }, false },
        { "empty URL blocks without an issue",
            form(Mode::signIn, QStringLiteral("a@b.co"), QStringLiteral("x"), {}, QString()), {},
            false },
    };
    // The issues are compared as sets, so their order does not matter, but an extra issue fails
    // the row just like a missing one.
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.issues(), c.issues) << c.name;
        EXPECT_EQ(c.state.canSubmit(), c.canSubmit) << c.name;
    }
}

// White space inside an address makes it malformed, so validity has to be judged after trimming.
// The raw value here has Unicode and ASCII white space around it and still passes.
TEST(LoginFormState, EmailIsTrimmedAndLowerCased)
{
    const auto state = form(
        Mode::signIn, QStringLiteral("\u2003 Ada@Example.COM \n"), QStringLiteral("Pass Word"));
    EXPECT_EQ(state.normalizedEmail(), QStringLiteral("ada@example.com"));
    EXPECT_TRUE(state.isEmailValid());
}

TEST(LoginFormState, StrengthCountsGraphemes)
{
    const QString emoji = QStringLiteral("\U0001F600");
    // Three emoji and two joiners make one visible character that takes 8 UTF-16 units. Seven of
    // them are 56 units but only 7 graphemes, one short of the limit of 8.
    const QString family
        = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one grapheme
    // No characters is empty, 1 to 7 weak, 8 to 13 fair, and 14 or more strong. Eight emoji take
    // 16 UTF-16 units, so a count by QString::size() would call them strong; counted as graphemes
    // they are fair. The same holds for eight times "e" with a combining accent.
    const struct
    {
        QString password;
        Strength expected;
    } cases[] = {
        { QString(), Strength::empty },
        { QStringLiteral("a"), Strength::weak },
        { QString(7, u'a'), Strength::weak },
        { QString(8, u'a'), Strength::fair },
        { QString(13, u'a'), Strength::fair },
        { QString(14, u'a'), Strength::strong },
        { emoji.repeated(8), Strength::fair },
        { family.repeated(7), Strength::weak },
        { QStringLiteral("e\u0301").repeated(8), Strength::fair },
    };
    for (const auto& c : cases) {
        LoginFormState state;
        state.password = c.password;
        EXPECT_EQ(state.passwordStrength(), c.expected) << c.password.toStdString();
    }
    // Eight emoji pass the sign-up length rule; seven family emoji (21 code points) do not.
    auto state = form(Mode::signUp, QStringLiteral("a@b.co"), emoji.repeated(8), emoji.repeated(8));
    EXPECT_TRUE(state.canSubmit());
    state = form(Mode::signUp, QStringLiteral("a@b.co"), family.repeated(7), family.repeated(7));
    // The confirmation is equal to the password, so length is the only issue left.
    EXPECT_EQ(state.issues(), QSet<Issue> { Issue::passwordTooShort });
}

// Equality covers the display flags, so a change to one makes two forms unequal even though the
// validation results stay the same.
TEST(LoginFormState, DisplayFlagsChangeEqualityOnly)
{
    // The password is too short for sign-up, so the comparison of issues below is between sets
    // that hold something, not two empty ones.
    const auto base = form(Mode::signUp, QStringLiteral("a@b.co"), QStringLiteral("abc"));
    auto toggled = base;
    toggled.isPasswordVisible = true;
    toggled.isAdvancedExpanded = true;
    EXPECT_FALSE(base == toggled);
    EXPECT_EQ(base.issues(), toggled.issues());
    EXPECT_EQ(base.canSubmit(), toggled.canSubmit());
    EXPECT_EQ(base.passwordStrength(), toggled.passwordStrength());
    // Equality treats canonically equivalent passwords as the same, in line with the confirmation
    // check. A plain QString comparison would tell "e" plus accent from the single "é".
    auto nfd = base;
    nfd.password = QStringLiteral("e\u0301");
    auto nfc = base;
    nfc.password = QStringLiteral("\u00e9");
    EXPECT_TRUE(nfd == nfc);
}
