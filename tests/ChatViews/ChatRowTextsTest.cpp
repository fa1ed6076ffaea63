// The rules the painted chat rows derive their texts and looks from.
#include "VorixUI/Chat/ChatRowTexts.h"

#include <gtest/gtest.h>

using namespace ChatRowTexts;
using VorixTheme::ColorRole;

// Checks the functions that turn chat data into the words, symbols and colours of painted rows.
// The tests pass values straight in and compare the text or struct that comes back, with no widget
// and no event loop, so they share no state and do not depend on running in a given order. Most
// walk a table of inputs and expected results, which is the place to add a case when a rule
// changes. An expected std::nullopt means that there is nothing to show, which is not the same as
// an empty string.
TEST(ChatRowTexts, ModelVendorFollowsTheNameInOrder)
{
    // The table fixes precedence as well as matches: "claude vs gpt" holds two known names and
    // must go to the vendor of gpt, so that check has to come before the one for claude. A title
    // that matches nothing, or an empty one, gives std::nullopt rather than a default vendor.
    const struct
    {
        const char* title;
        std::optional<QString> vendor;
    } cases[] = {
        { "GPT-4.1", QStringLiteral("OpenAI") },
        { "Claude Sonnet 4", QStringLiteral("Anthropic") },
        { "sonnet", QStringLiteral("Anthropic") },
        { "Gemini 2.5 Pro", QStringLiteral("Google") },
        { "Llama 3 70B", QStringLiteral("Meta") },
        { "Mistral Large", QStringLiteral("Mistral") },
        // Tests run in order, and match inside longer words.
        { "claude vs gpt", QStringLiteral("OpenAI") },
        { "Qwen 3 Coder", std::nullopt },
        { "Pro4", QStringLiteral("OpenAI") },
        { "DeepSeek R1", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelVendor(QString::fromUtf8(c.title)), c.vendor) << c.title;
}

TEST(ChatRowTexts, TaskStatusLookCoversEveryStatus)
{
    const struct
    {
        TaskReportStatus status;
        const char* symbol;
        ColorRole role;
        const char* label;
    } cases[] = {
        { TaskReportStatus::inProgress, "hourglass", ColorRole::accent, "In Progress" },
        { TaskReportStatus::complete, "checkmark.circle", ColorRole::success, "Complete" },
        { TaskReportStatus::failed, "exclamationmark.triangle", ColorRole::danger, "Failed" },
        { TaskReportStatus::cancelled, "xmark.octagon", ColorRole::danger, "Cancelled" },
        { TaskReportStatus::timeout, "clock.badge.exclamationmark", ColorRole::warning,
            "Timed Out" },
        { TaskReportStatus::expired, "hourglass.tophalf.filled", ColorRole::warning, "Expired" },
        { TaskReportStatus::unknown, "questionmark.circle", ColorRole::textMuted, "Unknown" },
    };
    for (const auto& c : cases) {
        const TaskStatusLook look = taskStatusLook(c.status);
        EXPECT_EQ(look.symbol, QLatin1String(c.symbol));
        EXPECT_EQ(look.role, c.role) << c.symbol;
        // look.label is a localization key, so it is turned into words before it is compared with
        // the English text in the table.
        EXPECT_EQ(VorixL10n::text(look.label), QLatin1String(c.label));
    }
}

TEST(ChatRowTexts, TaskSummaryNamesRoundsFromOneWithDurationAndOpenWithTags)
{
    // Rounds are named from one upward, so zero and a negative count give no text. There is no
    // singular form: a count of 1 reads "1 rounds".
    EXPECT_EQ(taskRoundsText(0), std::nullopt);
    EXPECT_EQ(taskRoundsText(-2), std::nullopt);
    EXPECT_EQ(taskRoundsText(1), QStringLiteral("1 rounds"));

    TaskReportData report;
    report.title = QStringLiteral("Refactor parser");
    report.status = TaskReportStatus::inProgress;
    report.roundCount = 3;
    report.durationLabel = QStringLiteral("2m");
    report.summary = QStringLiteral("Split the tokenizer");
    report.tags = { QStringLiteral("alpha") };
    // The parts come in a fixed order, title, status, rounds, duration, summary, joined by a comma
    // and a space. Tags are left out unless the second argument asks for them, and then each gets
    // a # in front.
    EXPECT_EQ(taskAccessibleSummary(report),
        QStringLiteral("Refactor parser, In Progress, 3 rounds, 2m, Split the tokenizer"));
    EXPECT_EQ(taskAccessibleSummary(report, true),
        QStringLiteral("Refactor parser, In Progress, 3 rounds, 2m, Split the tokenizer, #alpha"));

    // With just a title and a status set, the missing parts must leave no stray commas and no "0
    // rounds".
    TaskReportData done;
    done.title = QStringLiteral("Build index");
    done.status = TaskReportStatus::complete;
    EXPECT_EQ(taskAccessibleSummary(done), QStringLiteral("Build index, Complete"));
}

TEST(ChatRowTexts, LiveActivityPrefersToolThenProgressThenPhase)
{
    const std::optional<QString> none;
    // A string that is present but empty must count as absent. With both tool and progress empty,
    // the thinking phase still falls through to its own words and bar.
    const std::optional<QString> empty = QString();
    const std::optional<QString> tool = QStringLiteral("Reading file");
    const std::optional<QString> stage = QStringLiteral("Planning");
    const struct
    {
        StreamingPhase phase;
        std::optional<QString> tool, progress;
        const char* text;
        // The bar goes with the thinking phase alone, when neither a tool nor a progress text
        // replaces its words. Idle reads "Thinking…" too but shows no bar, so the bar cannot be
        // derived from the text.
        bool bar;
    } cases[] = {
        { StreamingPhase::thinking, none, none, "Thinking…", true },
        { StreamingPhase::thinking, empty, empty, "Thinking…", true },
        { StreamingPhase::thinking, none, stage, "Planning", false },
        { StreamingPhase::streaming, none, none, "Streaming…", false },
        { StreamingPhase::idle, none, none, "Thinking…", false },
        { StreamingPhase::streaming, tool, stage, "Reading file", false },
        { StreamingPhase::thinking, tool, none, "Reading file", false },
    };
    for (const auto& c : cases) {
        const LiveActivityLine line = liveActivity(c.phase, c.tool, c.progress);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.showsBar, c.bar) << c.text;
    }
}

TEST(ChatRowTexts, BurstFailedChipsReadTheMetadataLeniently)
{
    const struct
    {
        // A null pointer leaves the key out of the metadata, while "" puts the key in with an
        // empty value. Neither may produce a chip.
        const char* failures;
        const char* cooldown;
        // The failure chip starts at 2, and the retry text needs a cooldown above zero. Seconds
        // are shown up to 59, then whole minutes rounded down: 60 and 119 both read "~1 min", and
        // 3600 reads "~60 min". A leading plus sign is accepted, but a space around the digits or
        // a number too large to hold counts as no value.
        std::optional<QString> failureChip, retry;
    } cases[] = {
        { nullptr, nullptr, std::nullopt, std::nullopt },
        { "1", "0", std::nullopt, std::nullopt },
        { "2", "-5", QStringLiteral("2× in a row"), std::nullopt },
        { "abc", "soon", std::nullopt, std::nullopt },
        { "+3", "59", QStringLiteral("3× in a row"), QStringLiteral("Retry in 59s") },
        { "4", "60", QStringLiteral("4× in a row"), QStringLiteral("Retry in ~1 min") },
        { "", "119", std::nullopt, QStringLiteral("Retry in ~1 min") },
        { "2", "3600", QStringLiteral("2× in a row"), QStringLiteral("Retry in ~60 min") },
        { " 2", "45 ", std::nullopt, std::nullopt },
        { "99999999999999999999", "1", std::nullopt, QStringLiteral("Retry in 1s") },
    };
    for (const auto& c : cases) {
        QMap<QString, QString> metadata;
        if (c.failures)
            metadata.insert(QStringLiteral("consecutive_failures"), QString::fromUtf8(c.failures));
        if (c.cooldown)
            metadata.insert(QStringLiteral("cooldown_seconds"), QString::fromUtf8(c.cooldown));
        const BurstFailedFacts facts = burstFailedFacts(metadata, QStringLiteral("body"));
        EXPECT_EQ(failureChipText(facts.consecutiveFailures), c.failureChip) << c.failures;
        EXPECT_EQ(retryText(facts.cooldownSeconds), c.retry) << c.cooldown;
    }

    // Without metadata the type falls back to "UnknownError" and the message to the body passed as
    // second argument.
    const BurstFailedFacts bare = burstFailedFacts({}, QStringLiteral("Upstream timed out"));
    EXPECT_EQ(bare.errorType, QStringLiteral("UnknownError"));
    EXPECT_EQ(bare.errorMessage, QStringLiteral("Upstream timed out"));
    // The error_message key is present here but empty, and the body must still take its place, so
    // a test for the key alone is not enough.
    const BurstFailedFacts full
        = burstFailedFacts({ { QStringLiteral("error_type"), QStringLiteral("RateLimit") },
                               { QStringLiteral("error_message"), QString() } },
            QStringLiteral("fallback"));
    EXPECT_EQ(full.errorType, QStringLiteral("RateLimit"));
    EXPECT_EQ(full.errorMessage, QStringLiteral("fallback"));
}

TEST(ChatRowTexts, PlainCopyCutCountsUserPerceivedCharacters)
{
    // A text of exactly the limit, 50000 characters, is copied whole and without a notice. One
    // character more brings the cut and the notice, which names both the limit and the full count.
    const QString exact(plainCopyLimit, u'a');
    EXPECT_EQ(plainCopyCut(exact).shown, exact);
    EXPECT_EQ(plainCopyCut(exact).notice, std::nullopt);

    const PlainCopyCut over = plainCopyCut(exact + u'b');
    EXPECT_EQ(over.shown, exact);
    EXPECT_EQ(
        over.notice, QStringLiteral("...truncated. Showing first 50000 of 50001 characters."));

    const PlainCopyCut empty = plainCopyCut(QString());
    EXPECT_TRUE(empty.shown.isEmpty());
    EXPECT_EQ(empty.notice, std::nullopt);

    // A family emoji is several code points joined; cutting must never split one.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Each family takes 8 UTF-16 units, so the four make 32, yet the limit of 3 and the counts in
    // the notice are in families. Counting units or code points would cut inside the first one.
    const PlainCopyCut emoji = plainCopyCut(family.repeated(4), 3);
    EXPECT_EQ(emoji.shown, family.repeated(3));
    EXPECT_EQ(emoji.notice, QStringLiteral("...truncated. Showing first 3 of 4 characters."));
}
