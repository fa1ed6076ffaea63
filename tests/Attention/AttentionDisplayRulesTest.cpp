/*
 * Checks four stateless mappings with tables: option identifier and label to a chip style, source
 * kind to symbol and label, markdown to a single line of text, and tone with prominence to chip
 * colours. Each table is walked under a SCOPED_TRACE that names the row, with EXPECT instead of
 * ASSERT, so a failing row is identified and the rows after it still run. Expected source labels
 * mostly come from VorixL10n itself, so those rows follow the current language, while the closing
 * check on "Memory" needs English.
 */
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionDisplayRules.h"
#include "VorixUI/RightPanel/AttentionOptionColors.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <gtest/gtest.h>

using namespace AttentionDisplayRules;
using Tone = AttentionOptionTone;

namespace {
// A null symbol becomes nullopt, so a row can expect "no symbol", which is not the same value as
// an empty string.
AttentionOptionStyle style(const char* symbol, Tone tone, bool prominent)
{
    return { symbol ? std::optional<QString>(QString::fromLatin1(symbol)) : std::nullopt, tone,
        prominent };
}
} // namespace

TEST(AttentionDisplayRules, OptionStyleTakesIdentifierThenLabel)
{
    struct Case
    {
        const char* id;
        const char* label;
        AttentionOptionStyle expected;
    };
    // The identifier decides first and the label counts only when the identifier is unknown:
    // "reject" with "Yes" stays negative. The two vocabularies differ, so the same word can give
    // two styles: "later" as an identifier is a clock, as a label a trash symbol, and "Delete" is
    // known only as an identifier. Labels are matched without regard to outer spaces and closing
    // punctuation ("  no. " is a no), but a mere common beginning is not enough ("Nobody" is
    // neutral).
    const Case cases[] = {
        { "YES", "", style("checkmark", Tone::positive, true) },
        // Not trimmed by identifier: falls to the label.
        { " yes", "Nope", style(nullptr, Tone::neutral, false) },
        { " yes", "Yes", style("checkmark", Tone::positive, true) },
        { "x1", "Sure, go ahead!", style("checkmark", Tone::positive, true) },
        { "x1", "OK!", style("checkmark", Tone::positive, true) },
        { "x1", "Got it", style("checkmark", Tone::positive, true) },
        { "got_it", "", style("hand.thumbsup", Tone::neutral, false) },
        { "x1", "No, thanks", style(nullptr, Tone::neutral, false) },
        { "x1", "No thanks", style("xmark", Tone::negative, false) },
        { "x1", "  no. ", style("xmark", Tone::negative, false) },
        { "x1", "Nobody", style(nullptr, Tone::neutral, false) },
        { "x1", "Later", style("trash", Tone::muted, false) },
        { "later", "", style("clock.arrow.circlepath", Tone::muted, false) },
        { "skip", "", style("forward", Tone::muted, false) },
        { "reject", "Yes", style("xmark", Tone::negative, false) },
        { "delete", "", style("trash", Tone::negative, false) },
        { "open_session", "", style("arrow.up.right.square", Tone::accent, true) },
        { "retry", "", style("arrow.clockwise", Tone::accent, true) },
        { "modify", "", style("pencil", Tone::accent, false) },
        { "x1", "Cancel it", style("xmark", Tone::negative, false) },
        { "x1", "Understood.", style("hand.thumbsup", Tone::neutral, false) },
        { "x1", "Delete", style(nullptr, Tone::neutral, false) },
        { "x1", " ?!, ", style(nullptr, Tone::neutral, false) },
        { "", "", style(nullptr, Tone::neutral, false) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.label);
        EXPECT_EQ(optionStyle(QString::fromUtf8(c.id), QString::fromUtf8(c.label)), c.expected);
    }
    // The single lookups report "unknown" as nullopt. It is optionStyle that turns two misses into
    // the neutral style, as the row with the same " ?!, " label shows.
    EXPECT_EQ(optionStyleForLabel(QStringLiteral(" ?!, ")), std::nullopt);
    EXPECT_EQ(optionStyleForID(QStringLiteral("maybe")), std::nullopt);
}

TEST(AttentionDisplayRules, SourceSymbolAndLabel)
{
    struct Case
    {
        const char* kind;
        const char* symbol;
        QString label;
    };
    using VorixL10n::Key;
    // Kinds are matched by exact case. "Calendar" misses the entry for "calendar" and takes the
    // fallback symbol, with a label made from the kind itself: underscores become spaces and words
    // are capitalised, so "weekly_review" gives "Weekly Review" and "EMAIL" gives "Email". An
    // empty kind keeps the fallback symbol but has an empty label.
    const Case cases[] = {
        { "calendar", "calendar", VorixL10n::text(Key::attentionSourceCalendar) },
        { "Calendar", "exclamationmark.bubble", QStringLiteral("Calendar") },
        { "email", "envelope", VorixL10n::text(Key::attentionSourceInbox) },
        { "EMAIL", "exclamationmark.bubble", QStringLiteral("Email") },
        { "memory_conflict", "brain", VorixL10n::text(Key::attentionSourceMemory) },
        { "task", "exclamationmark.triangle", VorixL10n::text(Key::attentionSourceBlocker) },
        { "agent", "sparkles", QStringLiteral("Agent") },
        { "planning_ask_user", "questionmark.bubble",
            VorixL10n::text(Key::attentionSourcePlanning) },
        { "weekly_review", "exclamationmark.bubble", QStringLiteral("Weekly Review") },
        { "", "exclamationmark.bubble", QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(sourceSymbol(QString::fromUtf8(c.kind)), QString::fromLatin1(c.symbol));
        EXPECT_EQ(sourceLabel(QString::fromUtf8(c.kind)), c.label);
    }
    // The rows above compare localized text with itself and would pass whatever it says; this
    // fixes the actual wording once.
    EXPECT_EQ(VorixL10n::text(Key::attentionSourceMemory), QStringLiteral("Memory"));
}

TEST(AttentionDisplayRules, PlainTextFlattensMarkdown)
{
    struct Case
    {
        const char* markdown;
        const char* expected;
    };
    // Line breaks and runs of spaces shrink to one space, and list marks go together with their
    // task boxes. A rule of dashes has no item text and stays as it is, while a heading mark alone
    // leaves nothing.
    const Case cases[] = {
        { "## Title\n\n**Bold** and `code`\n- item", "Title Bold and code item" },
        { "C# rocks", "Crocks" },
        { "---", "---" },
        { "# ", "" },
        { "- [x] done\n- [ ] open", "done open" },
        { "  * one\n\n\n* *two*", "one two" },
        { "a   b\n\n\nc", "a b c" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(plainText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.expected));
    }
}

TEST(AttentionDisplayRules, ChipColoursFollowToneAndEmphasis)
{
    using VorixTheme::ColorRole;
    const auto c
        = [](ColorRole role, qreal opacity = 1) { return VorixTheme::color(role, opacity); };
    struct Case
    {
        Tone tone;
        bool prominent;
        AttentionOptionColors expected;
    };
    // Only positive, negative and accent fill the chip when prominent. Without prominence,
    // positive and negative keep their tone in the second colour and, at 0.6 opacity, in the
    // third, whereas accent looks exactly like neutral.
    const Case cases[] = {
        { Tone::neutral, true,
            { c(ColorRole::surface), c(ColorRole::onAccent), c(ColorRole::borderSubtle) } },
        { Tone::neutral, false,
            { c(ColorRole::surface), c(ColorRole::text), c(ColorRole::borderSubtle) } },
        { Tone::muted, false,
            { c(ColorRole::surface), c(ColorRole::textMuted), c(ColorRole::borderSubtle) } },
        { Tone::positive, true,
            { c(ColorRole::success), c(ColorRole::onAccent), c(ColorRole::success) } },
        { Tone::positive, false,
            { c(ColorRole::surface), c(ColorRole::success), c(ColorRole::success, 0.6) } },
        { Tone::negative, true,
            { c(ColorRole::danger), c(ColorRole::onAccent), c(ColorRole::danger) } },
        { Tone::negative, false,
            { c(ColorRole::surface), c(ColorRole::danger), c(ColorRole::danger, 0.6) } },
        { Tone::accent, true,
            { c(ColorRole::accent), c(ColorRole::onAccent), c(ColorRole::accent) } },
        { Tone::accent, false,
            { c(ColorRole::surface), c(ColorRole::text), c(ColorRole::borderSubtle) } },
    };
    for (const Case& k : cases) {
        // Packs both inputs into one number that is unique for each pair: half of it, rounded
        // down, is the tone and the remainder is the prominence, so 7 means tone 3, prominent.
        SCOPED_TRACE(int(k.tone) * 2 + int(k.prominent));
        EXPECT_EQ(AttentionOptionColors::forTone(k.tone, k.prominent), k.expected);
    }
}
