// The decisions behind the detail and inbox sheets, without widgets: outcome states, badges, meta
// rows, what Submit sends and how the inbox groups and counts.
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionDetailModel.h"
#include "Core/RightPanel/AttentionInboxModel.h"

#include <gtest/gtest.h>

namespace Detail = AttentionDetailModel;
namespace Inbox = AttentionInboxModel;
using Type = AttentionItemDisplay::InteractionType;

namespace {
// The feed id joins kind and option count, so items of one kind differ when their counts do:
// "memory" with one option gives "f-memory1", with two "f-memory2". Labels are the ids in upper
// case.
AttentionItemDisplay rulesItem(Type type, QStringList optionIds = {}, QString kind = "guidance")
{
    AttentionItemDisplay result;
    result.feedId = QStringLiteral("f-") + kind + QString::number(optionIds.size());
    result.sourceKind = kind;
    result.interactionType = type;
    for (const QString& id : optionIds)
        result.responseOptions.append({ id, id.toUpper() });
    return result;
}
} // namespace

TEST(AttentionDetailModel, OutcomeAndStatusRowFollowTheExactStatus)
{
    // The status is matched by exact case. "handled" has an outcome, while "Handled" has none and
    // is shown as it came. Only "pending" and the empty status give no row, so "Pending" does
    // appear.
    const struct
    {
        const char* status;
        std::optional<Detail::Outcome> outcome;
        std::optional<QString> statusRow;
    } cases[] = {
        { "pending", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        // Known states in words, never the backend's identifier.
        { "acting", Detail::Outcome::acting, "Working…" },
        { "handled", Detail::Outcome::handled, "Handled" },
        { "handler_failed", Detail::Outcome::failed, "Handler failed" },
        { "Handled", std::nullopt, "Handled" },
        { "snoozed", std::nullopt, "snoozed" },
        { "Pending", std::nullopt, "Pending" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Detail::outcome(c.status), c.outcome) << c.status;
        EXPECT_EQ(Detail::statusRow(c.status), c.statusRow) << c.status;
    }
}

TEST(AttentionDetailModel, OutcomeExtrasNeedTheirState)
{
    // The error shows only when two things hold: the status is "handler_failed" and the error text
    // is not empty. Each half is taken away in turn.
    AttentionItemDisplay it = rulesItem(Type::review);
    it.outcomeError = QStringLiteral("boom");
    it.status = QStringLiteral("handled");
    EXPECT_FALSE(Detail::showsOutcomeError(it));
    it.status = QStringLiteral("handler_failed");
    EXPECT_TRUE(Detail::showsOutcomeError(it));
    it.outcomeError = QString();
    EXPECT_FALSE(Detail::showsOutcomeError(it));

    EXPECT_FALSE(Detail::showsOpenInSession(it));
    // An empty session id counts the same as one that was never set, here and for the source
    // session below.
    it.followUpSessionId = QString();
    EXPECT_FALSE(Detail::showsOpenInSession(it));
    it.followUpSessionId = QStringLiteral("s1");
    EXPECT_TRUE(Detail::showsOpenInSession(it));

    EXPECT_EQ(Detail::fromSessionRow(it), std::nullopt);
    it.sourceSessionId = QString();
    EXPECT_EQ(Detail::fromSessionRow(it), std::nullopt);
    it.sourceSessionId = QStringLiteral("abc");
    EXPECT_EQ(Detail::fromSessionRow(it), QStringLiteral("abc"));
}

TEST(AttentionDetailModel, PriorityBadgeThresholds)
{
    using P = Detail::Priority;
    // Both limits belong to the higher level: 0.85 is high and 0.849 raised, 0.7 is raised and
    // 0.69 has no badge. Zero and negative values have none either.
    const std::pair<double, std::optional<P>> cases[]
        = { { 1.0, P::high }, { 0.85, P::high }, { 0.849, P::raised }, { 0.7, P::raised },
              { 0.69, std::nullopt }, { 0, std::nullopt }, { -3, std::nullopt } };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Detail::priority(value), expected) << value;
}

TEST(AttentionDetailModel, AnswerSectionByTypeAndOptions)
{
    using A = Detail::Answer;
    using VorixL10n::Key;
    // Text replies use the composer even with options, and multi-select uses checkboxes even
    // without them. The other types show options if there are some and review if not. The title
    // depends on the type alone: a choice says pick one in both cases.
    const struct
    {
        Type type;
        QStringList options;
        A answer;
        Key title;
    } cases[] = {
        { Type::textReply, { "a" }, A::composer, Key::attentionInteractionYourReply },
        { Type::multiSelect, {}, A::checkboxes, Key::attentionInteractionPickMany },
        { Type::choice, { "a", "b" }, A::options, Key::attentionInteractionPickOne },
        { Type::choice, {}, A::review, Key::attentionInteractionPickOne },
        { Type::binary, {}, A::review, Key::attentionInteractionAnswer },
        { Type::approveReject, { "approve" }, A::options, Key::attentionInteractionDecision },
        { Type::acknowledge, {}, A::review, Key::attentionInteractionAcknowledge },
        { Type::review, { "ok" }, A::options, Key::attentionInteractionReview },
    };
    for (const auto& c : cases) {
        // The type is printed as its enum number, so a failure tells which case it came from.
        EXPECT_EQ(Detail::answer(rulesItem(c.type, c.options)), c.answer) << int(c.type);
        EXPECT_EQ(Detail::sectionTitle(c.type), c.title) << int(c.type);
    }
}

TEST(AttentionDetailModel, SubmitSendsTickedOptionsInOptionOrder)
{
    const AttentionItemDisplay multi = rulesItem(Type::multiSelect, { "a", "b", "c" });
    // No ticks at all gives nullopt, which is not the same as the empty string expected when all
    // ticks are outdated.
    EXPECT_EQ(Detail::joinedSelectedOptionIDs(multi, {}), std::nullopt);
    EXPECT_EQ(Detail::joinedSelectedOptionIDs(multi, { "c", "b" }), QStringLiteral("b,c"));
    // Ticks the item no longer offers are dropped; with none left the answer names no option.
    EXPECT_EQ(Detail::joinedSelectedOptionIDs(multi, { "gone", "a" }), QStringLiteral("a"));
    // AttentionRowModel's function of the same name returns nullopt for this input, so the two
    // cannot replace each other.
    EXPECT_EQ(Detail::joinedSelectedOptionIDs(multi, { "gone" }), QString());
    EXPECT_EQ(
        Detail::joinedSelectedOptionIDs(rulesItem(Type::choice, { "a" }), { "a" }), std::nullopt);

    // A note of blanks alone does not count, so without ticks there is nothing to submit.
    EXPECT_FALSE(Detail::canSubmitSelections({}, QString()));
    EXPECT_FALSE(Detail::canSubmitSelections({}, QStringLiteral(" \n\t ")));
    EXPECT_TRUE(Detail::canSubmitSelections({}, QStringLiteral("note")));
    // Only ticks and note are passed in, not the item, so an outdated tick still allows
    // submitting. Joined as above, it then sends an empty string of ids.
    EXPECT_TRUE(Detail::canSubmitSelections({ "gone" }, QString()));

    // The count is added only when something is ticked; zero leaves the plain word.
    EXPECT_EQ(Detail::submitTitle(0), QStringLiteral("Submit"));
    EXPECT_EQ(Detail::submitTitle(2), QStringLiteral("Submit \u00B7 2"));
}

TEST(AttentionDetailModel, NoteLengthCountsTrimmedCharacters)
{
    // An empty or blank note has no length at all, rather than 0. Otherwise the trimmed text is
    // counted in visible characters: the last string below has four code points in six UTF-16
    // units, yet counts as 2.
    EXPECT_EQ(Detail::noteLength(QString()), std::nullopt);
    EXPECT_EQ(Detail::noteLength(QStringLiteral(" \n ")), std::nullopt);
    EXPECT_EQ(Detail::noteLength(QStringLiteral("  hello \n")), 5);
    // An emoji with a skin tone and an accent written as two code points are one character each.
    EXPECT_EQ(Detail::noteLength(QStringLiteral("\U0001F44D\U0001F3FDe\u0301")), 2);
}

TEST(AttentionInboxModel, GroupsByExactKindInFirstSeenOrder)
{
    // The second "memory" item comes after a "guidance" one, to show that groups collect items
    // that are not neighbours. The kinds also cover upper case and an empty string.
    const QList<AttentionItemDisplay> items = { rulesItem(Type::choice, { "1" }, "memory"),
        rulesItem(Type::choice, {}, "guidance"), rulesItem(Type::binary, { "1", "2" }, "memory"),
        rulesItem(Type::review, {}, "memory_conflict"), rulesItem(Type::review, {}, "EMAIL"),
        rulesItem(Type::review, {}, "agent"), rulesItem(Type::review, {}, "") };
    // Groups are keyed by the raw kind and not by the label: "memory" and "memory_conflict" both
    // read Memory but stay apart. "EMAIL" keeps its kind and gets the label Email, and an empty
    // kind forms a group with an empty label.
    const QList<Inbox::Group> groups = Inbox::groups(items);
    QStringList shown;
    // Written as kind=label:count, so an empty kind with one item reads "=:1".
    for (const Inbox::Group& group : groups)
        shown << group.kind + "=" + group.label + ":" + QString::number(group.items.size());
    EXPECT_EQ(shown,
        QStringList({ "memory=Memory:2", "guidance=Guidance:1", "memory_conflict=Memory:1",
            "EMAIL=Email:1", "agent=Agent:1", "=:1" }));
    // Items keep their feed order inside a group.
    EXPECT_EQ(groups[0].items[0], items[0]);
    // The item at index 2 is second in its group, as the guidance item between the two went
    // elsewhere.
    EXPECT_EQ(groups[0].items[1], items[2]);
    EXPECT_TRUE(Inbox::groups({}).isEmpty());
}

TEST(AttentionInboxModel, QueuedCountIsWhatWaitsBeyondTheLoadedItems)
{
    // The result is pending minus loaded, never below zero: 7 and 5 give 2, 4 and 5 give 0. A
    // negative pending count also gives 0. The smallest qint64 minus 3 would overflow, so a plain
    // subtraction clamped afterwards is not enough; the largest minus 1 still fits and must come
    // out exact.
    const struct
    {
        qint64 pending;
        qsizetype loaded;
        qint64 queued;
    } cases[] = { { 0, 0, 0 }, { 3, 0, 3 }, { 7, 5, 2 }, { 5, 5, 0 }, { 4, 5, 0 }, { -1, 2, 0 },
        { std::numeric_limits<qint64>::min(), 3, 0 },
        { std::numeric_limits<qint64>::max(), 1, std::numeric_limits<qint64>::max() - 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(Inbox::queuedCount(c.pending, c.loaded), c.queued)
            << c.pending << "/" << c.loaded;
}
