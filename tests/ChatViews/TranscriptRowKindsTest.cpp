// The painted row kinds of the assistant's turn: what they read as and how they are sized.
#include "TranscriptFixtures.h"

#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"

#include "support/Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ChatViewsTest;

namespace {

// A fixed instant in UTC instead of the machine's clock, so whatever a row derives from the
// present time reads the same on each run and in each time zone.
QDateTime rowKindsNow() { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); }

TranscriptRowContext rowKindsContext()
{
    TranscriptRowContext value;
    // The function itself is handed over, not its result, so the context holds a clock rather than
    // a time stamp.
    value.now = rowKindsNow;
    return value;
}

// The one entry the builder makes of a message, or the entry of the given kind among several.
ChatTranscriptEntry entryOf(
    const QList<ChatMessageDisplay>& messages, ChatTranscriptItem::Kind kind)
{
    // The first match wins and is returned as a copy, since the list lives only as long as the
    // loop. Of two task reports just one would come back, so the test of sizes collects its
    // reports itself.
    for (const ChatTranscriptEntry& entry : ChatTranscriptBuilder::entries(messages))
        if (entry.item.kind() == kind)
            return entry;
    // The ASSERT macros can't be used in a function that returns a value, so a missing kind is
    // recorded as a failure and an entry is returned all the same. That fallback needs messages
    // that yield at least one entry.
    ADD_FAILURE() << "no entry of the kind";
    return ChatTranscriptBuilder::entries(messages).first();
}

QList<ChatMessageDisplay> rowKindsCards()
{
    // The values are raw and the expected names show them rendered: in_progress reads "In
    // Progress", timeout reads "Timed Out", a cooldown of 300 seconds reads "~5 min" (300 / 60).
    // The second report leaves out rounds, duration and summary, so just its title and status are
    // expected.
    return {
        M("u1", ChatRole::user, 1).body(QStringLiteral("Clean up the build machines.")),
        M("r1", ChatRole::assistant, 2)
            .meta("type", QStringLiteral("task_report"))
            .meta("title", QStringLiteral("Refactor parser"))
            .meta("status", QStringLiteral("in_progress"))
            .meta("round_count", QStringLiteral("3"))
            .meta("duration", QStringLiteral("4m 12s"))
            .meta("session_id", QStringLiteral("sub-1"))
            .meta("summary", QStringLiteral("Split the tokenizer")),
        M("r2", ChatRole::assistant, 3)
            .meta("type", QStringLiteral("task_report"))
            .meta("title", QStringLiteral("Build index"))
            .meta("status", QStringLiteral("timeout")),
        M("b1", ChatRole::system, 4)
            .meta("type", QStringLiteral("continuation_burst_failed"))
            .meta("error_type", QStringLiteral("RateLimitError"))
            .meta("consecutive_failures", QStringLiteral("3"))
            .meta("cooldown_seconds", QStringLiteral("300"))
            .body(QStringLiteral("The provider refused three requests in a row.")),
        M("t1", ChatRole::tool, 5).turn("T1").call("fs.read").call("shell.run").call("fs.write"),
        M("h1", ChatRole::tool, 6).turn("T1").hidden(),
        M("a1", ChatRole::assistant, 7)
            .turn("T1")
            .streaming(StreamingPhase::thinking)
            .segments({ ThinkingSegment { QStringLiteral("Checking disk usage first."),
                std::nullopt, QStringLiteral("generic") } }),
    };
}

} // namespace

TEST(TranscriptRowKinds, RowsReadAsTheirTexts)
{
    const QList<ChatMessageDisplay> messages = rowKindsCards();
    const QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries(messages);
    QStringList names;
    for (const ChatTranscriptEntry& entry : entries)
        names.append(TranscriptRowLayout::accessibleName(entry, rowKindsContext()));
    // No expected text contains a line break, so none can match across the names of two
    // neighbouring rows. The search ignores order and lets other rows, such as the user's message,
    // stand in between.
    const QString all = names.join(u'\n');
    for (const char* expected : {
             "Refactor parser, In Progress, 3 rounds, 4m 12s, Split the tokenizer",
             "Build index, Timed Out",
             "Continuation burst failed, 3× in a row, Retry in ~5 min, RateLimitError: The "
             "provider refused three requests in a row.",
             "3 tool calls, Read fs, Run shell, Write fs",
             "1 hidden messages",
             "Thinking…",
         })
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << all.toStdString();
}

TEST(TranscriptRowKinds, SizesFollowTheirKinds)
{
    using Kind = ChatTranscriptItem::Kind;
    const QList<ChatMessageDisplay> messages = rowKindsCards();
    const int width = 900;
    const qreal inner = width - 2 * TranscriptRowLayout::sideInset;

    const auto hidden = TranscriptRowLayout::make(
        entryOf(messages, Kind::hiddenIndicator), width, rowKindsContext());
    EXPECT_EQ(hidden->height(), 28);
    EXPECT_EQ(hidden->contentRect().width(), inner) << "the pill stretches across the row";

    // Cards keep to the leading column however wide the list is.
    for (Kind kind : { Kind::taskReportCard, Kind::continuationBurstFailedNotice, Kind::toolGroup,
             Kind::assistantThinkingSegment }) {
        // A list of 1400 is more than twice the 670 allowed below, so a card that stretched with
        // its row would fail.
        const auto layout
            = TranscriptRowLayout::make(entryOf(messages, kind), 1400, rowKindsContext());
        EXPECT_LE(layout->contentRect().width(), 670) << int(kind);
        EXPECT_GT(layout->height(), 0) << int(kind);
    }

    // A report in progress carries the progress bar under its header; a finished one does not.
    QList<ChatTranscriptEntry> reports;
    for (const ChatTranscriptEntry& entry : ChatTranscriptBuilder::entries(messages))
        if (entry.item.kind() == Kind::taskReportCard)
            reports.append(entry);
    // Fatal on purpose, because both elements are indexed next.
    ASSERT_EQ(reports.size(), 2);
    const auto running = TranscriptRowLayout::make(reports[0], width, rowKindsContext());
    const auto finished = TranscriptRowLayout::make(reports[1], width, rowKindsContext());
    // Both reports are laid out at the same width, so the difference comes from their content. It
    // has to exceed 16 + 8 = 24.
    EXPECT_GT(running->height(), finished->height() + 16 + 8)
        << "summary line and progress bar add to the running report";
}

TEST(TranscriptRowKinds, ScreenshotOfTheAssistantTurnAndCards)
{
    TranscriptView view;
    view.resize(760, 900);
    // The fixed clock goes in before the entries, so the picture doesn't depend on when the test
    // runs.
    view.setRowContext(rowKindsContext());
    view.setEntries(ChatTranscriptBuilder::entries(rowKindsCards()));
    view.show();
    // Runs the event loop for a moment, so pending layout and paint events are handled before the
    // picture is taken.
    QTest::qWait(30);
    const QString path = VorixTest::saveScreenshot(&view, QStringLiteral("chat-row-kinds"));
    // Only the saving is checked; the picture isn't compared with another.
    EXPECT_FALSE(path.isEmpty());
}
