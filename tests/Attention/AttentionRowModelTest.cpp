/*
 * Checks the functions that turn an attention item into what its row shows and sends: chips,
 * joined option ids, trimmed reply, body preview and menu entries. Each test builds an item with
 * modelItem and passes it, with ticks or text where needed, straight to the function under test.
 * Chips are flattened to strings by describe, so a whole chip list can be compared with one line
 * of a table. No widget is created, so order of calls and event handling play no part.
 */
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionRowModel.h"

#include <gtest/gtest.h>

using namespace AttentionRowModel;
using Type = AttentionItemDisplay::InteractionType;
using Tone = AttentionOptionTone;

namespace {
// Feed id and title are fixed because the tests here vary only type, options and capabilities.
// Without the third argument the item has no capabilities.
AttentionItemDisplay modelItem(
    Type type, QList<std::pair<const char*, const char*>> options, QStringList capabilities = {})
{
    AttentionItemDisplay result;
    result.feedId = QStringLiteral("f1");
    result.title = QStringLiteral("Title");
    result.interactionType = type;
    for (const auto& [id, label] : options)
        result.responseOptions.append({ QString::fromUtf8(id), QString::fromUtf8(label) });
    result.capabilities = capabilities;
    return result;
}

// The chips as "kind:id:symbol:tone:prominent" for compact tables.
QStringList describe(const QList<Chip>& chips)
{
    QStringList out;
    for (const Chip& chip : chips) {
        // Kind and tone are written as their enum numbers, so reordering either enum changes the
        // expected strings. Id and symbol go in through one two-argument call, which fills both in
        // a single pass. The label is left out and needs a check of its own.
        out.append(QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(int(chip.kind))
                       .arg(chip.optionId, chip.style.symbolName.value_or(QStringLiteral("-")))
                       .arg(int(chip.style.tone))
                       .arg(chip.style.isProminent ? 1 : 0));
    }
    return out;
}
} // namespace

TEST(AttentionRowModel, ChipsFollowTheInteractionType)
{
    struct Case
    {
        const char* name;
        AttentionItemDisplay item;
        QStringList expected;
    };
    // A pair of options is shown with the positive one last: yes, no becomes no (xmark, tone 3,
    // plain), then yes (checkmark, tone 2, prominent). For approve/reject the ids decide, so
    // listing reject first gives the same order of chips. Three binary options lose the pairing
    // and keep their own order.
    const Case cases[] = {
        { "binary without keywords: second plain, first prominent, both accent",
            modelItem(Type::binary, { { "opt_a", "Go ahead" }, { "opt_b", "Hold on" } }),
            { "0:opt_b:-:4:0", "0:opt_a:-:4:1" } },
        { "binary yes/no: no first", modelItem(Type::binary, { { "yes", "Yes" }, { "no", "No" } }),
            { "0:no:xmark:3:0", "0:yes:checkmark:2:1" } },
        { "approve/reject in reverse order",
            modelItem(Type::approveReject, { { "reject", "Reject" }, { "approve", "Approve" } }),
            { "0:reject:xmark:3:0", "0:approve:checkmark:2:1" } },
        { "approve/reject without those ids: second first",
            modelItem(Type::approveReject, { { "a", "A" }, { "b", "B" } }),
            { "0:b:-:0:0", "0:a:-:0:0" } },
        { "approve/reject: approve stands for both",
            modelItem(Type::approveReject, { { "maybe", "Maybe" }, { "approve", "Approve" } }),
            { "0:approve:checkmark:2:1", "0:approve:checkmark:2:1" } },
        { "binary with three options: one chip each",
            modelItem(Type::binary, { { "a", "A" }, { "b", "B" }, { "c", "C" } }),
            { "0:a:-:0:0", "0:b:-:0:0", "0:c:-:0:0" } },
        { "choice without options: open and review", modelItem(Type::choice, {}),
            { "2::arrow.up.right.square:4:1" } },
        { "text reply: none", modelItem(Type::textReply, { { "a", "A" } }), {} },
        { "multi-select without options: none", modelItem(Type::multiSelect, {}), {} },
        { "multi-select: b ticked", modelItem(Type::multiSelect, { { "a", "A" }, { "b", "B" } }),
            { "1:a:square:0:0", "1:b:checkmark.square.fill:4:0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets "b" as ticked, yet only multi-select may react to it: the "b" chips of
        // the other types stay without a symbol.
        EXPECT_EQ(describe(chips(c.item, { QStringLiteral("b") })), c.expected);
    }
    // Compared through the text table rather than a literal, so the check holds in whatever
    // language is active.
    EXPECT_EQ(chips(modelItem(Type::review, {}), {}).at(0).label,
        VorixL10n::text(VorixL10n::Key::attentionActionOpenReview));
}

TEST(AttentionRowModel, ReplyAndSelections)
{
    const AttentionItemDisplay multi
        = modelItem(Type::multiSelect, { { "a", "A" }, { "b", "B" }, { "c", "C" } });
    // Joined in the options' order, unknown ids left out.
    EXPECT_EQ(joinedSelectedOptionIDs(multi, { "b", "a", "zz" }), QStringLiteral("a,b"));
    // With no known id left the result is nullopt, not an empty string.
    EXPECT_EQ(joinedSelectedOptionIDs(multi, { "zz" }), std::nullopt);
    // Only multi-select joins ticks; a choice item gives nullopt even for an id it does offer.
    EXPECT_EQ(
        joinedSelectedOptionIDs(modelItem(Type::choice, { { "a", "A" } }), { "a" }), std::nullopt);

    EXPECT_EQ(trimmedReply(QStringLiteral("  hello \n")), QStringLiteral("hello"));
    EXPECT_EQ(trimmedReply(QStringLiteral(" \n\t")), std::nullopt);

    // A multi-select can be sent with a tick and no text. The last argument blocks sending even
    // when both text and a tick are present.
    EXPECT_FALSE(canSendInlineReply(multi, QString(), {}, false));
    EXPECT_TRUE(canSendInlineReply(multi, QString(), { "a" }, false));
    EXPECT_FALSE(canSendInlineReply(multi, QStringLiteral("x"), { "a" }, true));
    const AttentionItemDisplay text = modelItem(Type::textReply, {});
    // A text reply needs text that survives trimming; a tick does not make up for blanks.
    EXPECT_TRUE(canSendInlineReply(text, QStringLiteral(" hi "), {}, false));
    EXPECT_FALSE(canSendInlineReply(text, QStringLiteral("  "), { "a" }, false));
}

TEST(AttentionRowModel, BodyPreviewCutsLongTextByCharacters)
{
    EXPECT_EQ(bodyPreview(std::nullopt), std::nullopt);
    EXPECT_EQ(bodyPreview(QStringLiteral(" \n ")), std::nullopt);
    // Markdown marks are dropped and the blank line between paragraphs shrinks to one space.
    EXPECT_EQ(bodyPreview(QStringLiteral("## Hi\n\n**there**")), QStringLiteral("Hi there"));

    // The limit is 200 characters with the dots included: 200 pass unchanged, while 201 are cut to
    // 197 plus three dots, which is 200 again.
    const QString exact(200, QLatin1Char('a'));
    EXPECT_EQ(bodyPreview(exact), exact);
    const QString longer(201, QLatin1Char('a'));
    EXPECT_EQ(bodyPreview(longer), QString(197, QLatin1Char('a')) + QStringLiteral("..."));

    // An emoji is one character even though it takes two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString emojis;
    for (int i = 0; i < 200; ++i)
        emojis += emoji;
    EXPECT_EQ(bodyPreview(emojis), emojis);
    // QString::left counts UTF-16 units, so 197 emojis are 394 units. A cut by units could split a
    // surrogate pair.
    EXPECT_EQ(bodyPreview(emojis + emoji), emojis.left(197 * 2) + QStringLiteral("..."));
}

TEST(AttentionRowModel, MenuFollowsCapabilities)
{
    using Kind = MenuEntry::Kind;
    const QList<MenuEntry> snoozes = { { Kind::snooze, 15 }, { Kind::snooze, 60 },
        { Kind::snooze, 240 }, { Kind::snooze, 1440 } };
    EXPECT_EQ(
        menuEntries(modelItem(Type::choice, {}, {})), (QList<MenuEntry> { { Kind::viewFull, 0 } }));
    // Capabilities match by exact case: "Dismiss" is ignored, and the menu falls back to the full
    // view entry as it does with no capabilities.
    EXPECT_EQ(menuEntries(modelItem(Type::choice, {}, { "Dismiss" })),
        (QList<MenuEntry> { { Kind::viewFull, 0 } }));
    EXPECT_EQ(menuEntries(modelItem(Type::choice, {}, { "dismiss" })),
        (QList<MenuEntry> { { Kind::dismiss, 0 } }));
    EXPECT_EQ(menuEntries(modelItem(Type::choice, {}, { "snooze" })), snoozes);
    // Snoozes come first and dismiss last, whichever order the capabilities are in. The divider
    // appears only when both groups are there.
    const QList<MenuEntry> both
        = snoozes + QList<MenuEntry> { { Kind::divider, 0 }, { Kind::dismiss, 0 } };
    EXPECT_EQ(menuEntries(modelItem(Type::choice, {}, { "dismiss", "snooze" })), both);
}
