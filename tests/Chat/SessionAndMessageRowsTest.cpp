/*
 * Checks how raw and generated API records become the values a chat list and transcript show.
 * Sessions go through ChatSessionSummary, which settles the color label, sidebar tab and title;
 * messages go through AgentResponseMapper, which settles the role, model name, segments and tool
 * calls. Most tests are tables of input and expected result, and many rows fix which of several
 * sources wins when more than one is present. The two helpers build JSON values and message rows,
 * so that a test spells out only what it varies.
 */
#include "Core/Chat/AgentResponseMapper.h"
#include "Core/Chat/ChatSessionSummary.h"
#include "Core/L10n/VorixL10n.h"

#include "API/Generated/Schemas.h"
#include "API/RawChatMessage.h"
#include "API/RawChatSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The text is wrapped in an array because a JSON document may be limited to an array or object at
// its root, while the tests also need bare values such as 3 or "plain". An empty or unreadable
// text gives an Undefined value.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// The ID, session and time are fixed, so differences between two mapped rows come from the role,
// content and metadata passed in.
RawChatMessage raw(const char* role, const QString& content, QMap<QString, QString> metadata = {})
{
    return RawChatMessage(QStringLiteral("m1"), QStringLiteral("s1"), QString::fromUtf8(role),
        content, QDateTime::fromSecsSinceEpoch(100, Qt::UTC), std::move(metadata));
}

} // namespace

// Case is ignored and spaces and tabs around the name are dropped, but a line feed is not:
// "\tGRAY" is gray while "red\n" is no label. An unknown name, an empty text and an absent one all
// give no label.
TEST(SessionColorLabel, LenientParsing)
{
    const struct
    {
        std::optional<QString> text;
        std::optional<SessionColorLabel> expected;
    } cases[] = {
        { QStringLiteral(" Blue "), SessionColorLabel::blue },
        { QStringLiteral("\tGRAY"), SessionColorLabel::gray },
        { QStringLiteral("red\n"), std::nullopt },
        { QStringLiteral("teal"), std::nullopt },
        { QStringLiteral(""), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSessionColorLabel(c.text), c.expected) << qPrintable(c.text.value_or("-"));
    // The JSON form is strict where the text form is lenient. What toJson writes must read back,
    // but "Blue" with a capital, accepted by parseSessionColorLabel, is refused here.
    for (SessionColorLabel label : allSessionColorLabels())
        EXPECT_EQ(sessionColorLabelFromJson(toJson(label)), label);
    EXPECT_EQ(sessionColorLabelFromJson(QJsonValue(QStringLiteral("Blue"))), std::nullopt);
}

// The tab is decided by status first and type second. The session starts as an archived cron
// session and lands in the archived tab; once active, its type cron puts it in the agent tab, and
// topic moves it to my.
TEST(ChatSessionSummary, FromRawSessionAndTabs)
{
    RawChatSession session { QStringLiteral("s1") };
    session.colorLabel = QStringLiteral(" Blue ");
    session.parentSessionId = QStringLiteral("p");
    session.type = QStringLiteral("cron");
    session.status = QStringLiteral("archived");
    session.roundCount = 4;
    ChatSessionSummary summary = ChatSessionSummary::fromRawSession(session);
    EXPECT_EQ(summary.colorLabel, SessionColorLabel::blue);
    EXPECT_EQ(summary.roundCount, 4);
    EXPECT_EQ(summary.sidebarTab(), SidebarSessionTab::archived);
    summary.status = QStringLiteral("active");
    EXPECT_EQ(summary.sidebarTab(), SidebarSessionTab::agent);
    summary.type = QStringLiteral("topic");
    EXPECT_EQ(summary.sidebarTab(), SidebarSessionTab::my);
    // Types are compared with case, so "Cron" is not an agent session.
    summary.type = QStringLiteral("Cron");
    EXPECT_FALSE(summary.isAgentSession());
    EXPECT_FALSE(summary.isRunning());
    EXPECT_EQ(summary.lastActivityAt(), summary.updatedAt);
}

// A title is tried first, trimmed, and counts as missing when nothing is left. Then the type main
// gives its own fallback, even with 5 rounds. Next a round count above zero gives the rounds
// label, so a cron session with 1 round shows that and not the cron fallback. Last comes the
// fallback by type, with the new chat text for an absent or unknown type; a count of -2 is treated
// like 0.
TEST(ChatSessionSummary, DisplayTitle)
{
    using VorixL10n::Key;
    const auto text = [](Key key) { return VorixL10n::text(key); };
    // Builds the expected label through the same lookup as the table's other texts, so the rows
    // hold in whichever language is current.
    const auto rounds = [](const char* count) {
        return VorixL10n::text(
            Key::chatSessionRoundsLabel, { { u"count", QString::fromLatin1(count) } });
    };
    const struct
    {
        std::optional<QString> title;
        std::optional<QString> type;
        qint64 rounds;
        QString expected;
    } cases[] = {
        { QStringLiteral("  Plan \n"), QStringLiteral("main"), 0, QStringLiteral("Plan") },
        { QStringLiteral("  "), QStringLiteral("main"), 5, text(Key::chatMainSessionFallback) },
        { std::nullopt, QStringLiteral("topic"), 3, rounds("3") },
        { std::nullopt, QStringLiteral("cron"), 1, rounds("1") },
        { std::nullopt, QStringLiteral("cron"), 0, text(Key::chatCronSessionFallback) },
        { std::nullopt, QStringLiteral("agent_task"), 0, text(Key::chatAgentSessionFallback) },
        { std::nullopt, std::nullopt, 0, text(Key::chatNewChatFallback) },
        { QString(), QStringLiteral("other"), -2, text(Key::chatNewChatFallback) },
    };
    for (const auto& c : cases) {
        ChatSessionSummary summary;
        summary.title = c.title;
        summary.type = c.type;
        summary.roundCount = c.rounds;
        EXPECT_EQ(summary.displayTitle(), c.expected);
    }
    // The rows above compare two texts from the same lookup and would agree even if the count were
    // never filled in. These checks pin the number itself and the full English wording.
    EXPECT_TRUE(rounds("3").contains(QLatin1Char('3')));
    EXPECT_EQ(
        VorixL10n::text(Key::chatSessionRoundsLabel, VorixLocale::enUS, { { u"count", u"3" } }),
        QStringLiteral("Chat (3 rounds)"));
}

TEST(AgentResponseMapper, RolesHiddenAndModelName)
{
    // Role names are matched without regard to case, tool_call and tool both become the tool role,
    // and a name that is not known, the empty one included, becomes system.
    const struct
    {
        const char* role;
        ChatRole expected;
    } roles[] = { { "Assistant", ChatRole::assistant }, { "tool_call", ChatRole::tool },
        { "TOOL_CALL", ChatRole::tool }, { "tool", ChatRole::tool }, { "user", ChatRole::user },
        { "developer", ChatRole::system }, { "", ChatRole::system } };
    for (const auto& c : roles)
        EXPECT_EQ(AgentResponseMapper::chatRole(QString::fromUtf8(c.role)), c.expected) << c.role;

    // Only the exact text "true" hides a message here; "TRUE" leaves it visible.
    EXPECT_TRUE(
        AgentResponseMapper::displayMessage(raw("user", "x", { { "hidden", "true" } })).isHidden);
    EXPECT_FALSE(
        AgentResponseMapper::displayMessage(raw("user", "x", { { "hidden", "TRUE" } })).isHidden);

    // The model named inside the routing JSON wins over the plain model_used entry: with m1 in the
    // first and m2 in the second, the result is m1. Routing that is not JSON, or that names an
    // empty model, falls through to the plain entry. When that is missing or empty as well, there
    // is no name.
    const struct
    {
        QMap<QString, QString> metadata;
        std::optional<QString> expected;
    } models[] = {
        { { { "routing", R"({"model_used":"m1"})" }, { "model_used", "m2" } },
            QStringLiteral("m1") },
        { { { "routing", "not json" }, { "model_used", "m2" } }, QStringLiteral("m2") },
        { { { "routing", R"({"model_used":""})" }, { "model_used", "m2" } }, QStringLiteral("m2") },
        { { { "routing", R"(["m1"])" } }, std::nullopt },
        { { { "model_used", "" } }, std::nullopt },
    };
    for (const auto& c : models)
        EXPECT_EQ(AgentResponseMapper::modelName(c.metadata), c.expected);
}

TEST(AgentResponseMapper, AssistantSegmentsFromRows)
{
    // reasoning_content is present but blank, and thinking_content is not used in its place, so
    // the row yields its text and no thinking segment.
    const RawChatMessage blank = raw(
        "assistant", "answer", { { "reasoning_content", " " }, { "thinking_content", "deep" } });
    EXPECT_EQ(AgentResponseMapper::displayMessage(blank).segments,
        QList<AssistantSegment> { TextSegment { "answer" } });

    // With thinking_content alone, the thinking segment comes before the answer. Both keep their
    // surrounding spaces: blankness is tested, but nothing is trimmed.
    const RawChatMessage reasoned
        = raw("assistant", " answer ", { { "thinking_content", " deep " } });
    EXPECT_EQ(AgentResponseMapper::displayMessage(reasoned).segments,
        (QList<AssistantSegment> {
            ThinkingSegment { " deep ", std::nullopt, "generic" }, TextSegment { " answer " } }));

    // A blank assistant body gives no segment list at all, not an empty one, and a user row has
    // none even with text.
    EXPECT_EQ(AgentResponseMapper::displayMessage(raw("assistant", "  ")).segments, std::nullopt);
    EXPECT_EQ(AgentResponseMapper::displayMessage(raw("user", "text")).segments, std::nullopt);

    // Content blocks that came with the row become the segments in place of ones built from the
    // body, while the body is still carried over unchanged.
    RawChatMessage withBlocks = raw("assistant", "ignored");
    withBlocks.contentBlocks = QList<AssistantSegment> { TextSegment { "from blocks" } };
    withBlocks.requestID = QStringLiteral("msg_7");
    withBlocks.assistantTurnID = QStringLiteral("T");
    const ChatMessageDisplay display = AgentResponseMapper::displayMessage(withBlocks);
    EXPECT_EQ(display.segments, withBlocks.contentBlocks);
    EXPECT_EQ(display.body, QStringLiteral("ignored"));
    EXPECT_EQ(display.requestID, QStringLiteral("msg_7"));
    EXPECT_EQ(display.assistantTurnID, QStringLiteral("T"));
    EXPECT_FALSE(display.isStreaming);
    EXPECT_EQ(display.streamingPhase, StreamingPhase::idle);
}

TEST(AgentResponseMapper, ToolCalls)
{
    // The first call gives its arguments as "args" with recursive before path, and the summary
    // lists them by sorted key. The second has no tool name and uses the key "arguments": its name
    // becomes "unknown" and its array of two is summed up as "[2]".
    const ChatMessageDisplay display = AgentResponseMapper::displayMessage(
        raw("tool_call", R"([{"tool":"fs__read","args":{"recursive":true,"path":"/tmp/a"}},
                                 {"arguments":[1,2]}])"));
    ASSERT_EQ(display.toolCalls.size(), 2);
    const ToolCallDisplay& call = display.toolCalls[0];
    EXPECT_EQ(call.name, QStringLiteral("fs.read"));
    EXPECT_EQ(call.status, QStringLiteral("called"));
    EXPECT_EQ(call.summary, QStringLiteral("path=/tmp/a \u00B7 recursive=true"));
    EXPECT_EQ(call.argsSummary, call.summary);
    // Slashes must stay unescaped so that paths remain readable. The content is then compared as
    // parsed objects, which leaves key order and spacing free.
    EXPECT_FALSE(call.argsJSON.contains(QStringLiteral("\\/")));
    EXPECT_EQ(QJsonDocument::fromJson(call.argsJSON.toUtf8()).object(),
        json(R"({"path":"/tmp/a","recursive":true})").toObject());
    // The row gives no ID for a call, so each gets a UUID of its own in upper case.
    EXPECT_FALSE(QUuid::fromString(call.id).isNull());
    EXPECT_EQ(call.id, call.id.toUpper());
    EXPECT_NE(call.id, display.toolCalls[1].id);
    EXPECT_EQ(display.toolCalls[1].name, QStringLiteral("unknown"));
    EXPECT_EQ(display.toolCalls[1].summary, QStringLiteral("[2]"));

    // The body has to be an array made up of objects: one stray 3 discards the valid call beside
    // it too. The last check shows that a body which would parse under tool_call gives nothing
    // under the role "tool".
    for (const char* body : { R"({"tool":"x"})", R"([{"tool":"x"}, 3])", "not json", "[]" })
        EXPECT_TRUE(AgentResponseMapper::parseToolCalls(body, "tool_call").isEmpty()) << body;
    EXPECT_TRUE(AgentResponseMapper::parseToolCalls(R"([{"tool":"x"}])", "tool").isEmpty());
}

TEST(AgentResponseMapper, ArgumentSummaries)
{
    // The limit is 40: forty letters pass unchanged, while 41 are cut to 37 and three dots, which
    // makes 40 again.
    const QString forty(40, QLatin1Char('a'));
    const QString fortyOne(41, QLatin1Char('b'));
    const struct
    {
        QJsonValue value;
        QString expected;
    } cases[] = {
        { QJsonValue(QJsonValue::Undefined), QString() },
        { QJsonValue(forty), forty },
        { QJsonValue(fortyOne), QString(37, QLatin1Char('b')) + QStringLiteral("...") },
        { QJsonValue(false), QStringLiteral("false") },
        { json("3"), QStringLiteral("3") },
        { json("2.5"), QStringLiteral("2.5") },
        { json("[]"), QStringLiteral("[]") },
        { json("[1,2,3]"), QStringLiteral("[3]") },
        { json("{}"), QString() },
        { json(R"({"b":{},"a":{"x":1,"y":2},"c":""})"), QStringLiteral("a={2} \u00B7 b={}") },
        { json(R"("plain")"), QStringLiteral("plain") },
    };
    // In the object row the keys come out sorted, nested objects shrink to their member count, so
    // {"x":1,"y":2} is "{2}", and "c" is dropped because its text is empty. Arrays shrink to their
    // length in the same way.
    for (const auto& c : cases)
        EXPECT_EQ(AgentResponseMapper::argumentsSummary(c.value), c.expected);
    // An empty object as one value reads "{}", whereas as the whole set of arguments, in the table
    // above, it reads as an empty text.
    EXPECT_EQ(AgentResponseMapper::argumentValueSummary(json("{}")), QStringLiteral("{}"));
    EXPECT_EQ(AgentResponseMapper::argumentsJSON(json(R"("text")")), QString());
    EXPECT_EQ(AgentResponseMapper::argumentsJSON(QJsonValue(QJsonValue::Undefined)), QString());

    // The cut counts characters: 20 emoji are 40 code units and stay whole; 21 are cut.
    QString emoji;
    // Each emoji takes two code units, so left(40) holds exactly 20 of them and splits none.
    for (int i = 0; i < 21; ++i)
        emoji += QStringLiteral("\U0001F600");
    EXPECT_EQ(AgentResponseMapper::argumentValueSummary(emoji.left(40)), emoji.left(40));
    // Twenty-one emoji are 42 code units, yet fewer than the 37 characters a cut keeps, so all of
    // them remain and only the dots are added.
    EXPECT_EQ(AgentResponseMapper::argumentValueSummary(emoji), emoji + QStringLiteral("..."));
}

TEST(AgentResponseMapper, NonStreamedReply)
{
    // An absent text gives an empty body, and an empty model name counts as none. The message
    // still gets a valid time and an ID of its own, which differs from that of the next reply.
    const ChatMessageDisplay empty = AgentResponseMapper::assistantMessage(std::nullopt, QString());
    EXPECT_EQ(empty.role, ChatRole::assistant);
    EXPECT_TRUE(empty.body.isEmpty());
    EXPECT_EQ(empty.modelName, std::nullopt);
    EXPECT_EQ(empty.segments, std::nullopt);
    EXPECT_TRUE(empty.createdAt.isValid());
    const ChatMessageDisplay reply
        = AgentResponseMapper::assistantMessage(QStringLiteral("hi"), QStringLiteral("m"));
    EXPECT_EQ(reply.body, QStringLiteral("hi"));
    EXPECT_EQ(reply.modelName, QStringLiteral("m"));
    EXPECT_NE(reply.id, empty.id);
}

TEST(ChatSessionSummary, FromGeneratedSession)
{
    VorixAPI::Components::Schemas::ChatSessionResponse response;
    response.id = QStringLiteral("s1");
    response.createdAt = QDateTime::fromSecsSinceEpoch(10, Qt::UTC);
    response.updatedAt = QDateTime::fromSecsSinceEpoch(20, Qt::UTC);
    response._type = QStringLiteral("topic");
    // An activity count is given in the response but must not reach the summary: the expected
    // value leaves it at its default, and the last check names the 0 outright.
    response.activityCount = 9;
    response.tags = QList<VorixAPI::Components::Schemas::TagBrief> {};
    const ChatSessionSummary summary = ChatSessionSummary::fromSessionResponse(response);
    ChatSessionSummary expected;
    expected.id = QStringLiteral("s1");
    expected.createdAt = response.createdAt;
    expected.updatedAt = response.updatedAt;
    expected.type = QStringLiteral("topic");
    // Comparing whole values also catches a field that is filled in without being listed in the
    // expected summary.
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(summary.activityCount, 0);
}

TEST(AgentResponseMapper, GeneratedReply)
{
    VorixAPI::Components::Schemas::AgentMessageResponse response;
    // A model name that is present but empty is treated as none, as for a reply without streaming.
    // The token total set next must leave no trace in the metadata checked at the end.
    response.modelUsed = QString();
    response.totalTokens = 12;
    const ChatMessageDisplay empty = AgentResponseMapper::assistantMessage(response);
    EXPECT_TRUE(empty.body.isEmpty());
    EXPECT_EQ(empty.modelName, std::nullopt);
    response.message = QStringLiteral("answer");
    response.modelUsed = QStringLiteral("m");
    const ChatMessageDisplay reply = AgentResponseMapper::assistantMessage(response);
    EXPECT_EQ(reply.body, QStringLiteral("answer"));
    EXPECT_EQ(reply.modelName, QStringLiteral("m"));
    EXPECT_TRUE(reply.metadata.isEmpty());
    EXPECT_TRUE(reply.toolCalls.isEmpty());
}
