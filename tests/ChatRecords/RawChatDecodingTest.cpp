/*
 * Checks how JSON rows for chat messages, sessions and session summaries turn into typed records,
 * and which odd inputs are rejected, defaulted or replaced by a placeholder. JSON literals go
 * through a parsing helper into the decoders along with a fixed clock, so a timestamp that falls
 * back to "now" has a known value. Where a decoder reports bad content, a scoped log handler must
 * be in place before the call so the report can be compared word for word. The later tests cover
 * the records' own constructors, the text form of JSON values, and conversion from the generated
 * API response type.
 */
#include "API/Generated/Schemas.h"
#include "API/MessageJSONStringifier.h"
#include "API/RawChatDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A literal that fails to parse, or is not an object, records a failure with its text but does not
// stop the test: the caller then gets an empty object, so later expectations may fail as a
// consequence.
QJsonObject object(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// Lies in November 2023, while the valid timestamps in the rows below are from 2025, so a value
// that fell back to the clock cannot be mistaken for one that was read.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
const RawJsonReading::Clock kClock = [] { return kNow; };

// The text must be one the parser accepts, because the result is dereferenced unchecked. Expected
// values built here come from RawJsonReading's own parser, so the epoch numbers in TimestampRule
// are what pin the parsing independently.
QDateTime utc(const char* text)
{
    return *RawJsonReading::parseTimestamp(QString::fromLatin1(text));
}

// Collects the error entries of the raw client's log while alive.
class LogCapture
{
public:
    LogCapture()
    {
        // The list is static and outlives each instance, so entries from an earlier capture have
        // to be dropped here.
        s_entries.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // Puts back the handler that was active before. Captures share one list, so a nested one would
    // clear what the outer one had gathered.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& entries() const { return s_entries; }

private:
    // Static because Qt takes a plain function pointer, which carries no instance; that is also
    // why the entries are static.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Only critical messages of this one category are kept. Everything else is swallowed while
        // the capture lives, not passed on to the previous handler. Building a QByteArray makes
        // the comparison one of text rather than of pointers.
        if (type == QtCriticalMsg
            && QByteArray(context.category) == "com.vorix.api.vorix-api.streaming")
            s_entries.append(text);
    }
    static inline QStringList s_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The id and role must be present as strings, though empty ones pass. The fallback session applies
// when session_id is missing or not a string (the number 4), but an empty string counts as given
// and is kept.
TEST(RawChatMessageDecoding, RequiredMembersAndSessionFallback)
{
    const struct
    {
        const char* json;
        bool decodes;
        // Not compared for rows that must fail to decode.
        const char* sessionID;
    } cases[] = {
        { R"({})", false, "" },
        { R"({"role":"user","content":"hi"})", false, "" },
        { R"({"id":"m1","content":"hi"})", false, "" },
        { R"({"id":1,"role":"user","content":"hi"})", false, "" },
        { R"({"id":"m1","role":null,"content":"hi"})", false, "" },
        { R"({"id":"","role":"","content":"hi"})", true, "fallback" },
        { R"({"id":"m1","role":"user","content":"hi"})", true, "fallback" },
        { R"({"id":"m1","role":"user","content":"hi","session_id":""})", true, "" },
        { R"({"id":"m1","role":"user","content":"hi","session_id":"s9"})", true, "s9" },
        { R"({"id":"m1","role":"user","content":"hi","session_id":4})", true, "fallback" },
    };
    for (const auto& c : cases) {
        const auto message = ChatSessionEventParser::decodeRawChatMessage(
            object(c.json), QStringLiteral("fallback"), kClock);
        // Compares only whether a value came back; a mismatch ends the test at that row, and the
        // check below keeps rejected rows from being dereferenced.
        ASSERT_EQ(message.has_value(), c.decodes) << c.json;
        if (message) {
            EXPECT_EQ(message->sessionID, QString::fromLatin1(c.sessionID)) << c.json;
        }
    }
}

TEST(RawChatMessageDecoding, ReadsEveryMember)
{
    const auto message = ChatSessionEventParser::decodeRawChatMessage(object(R"({
        "id":"m1","role":"assistant","content":"hi","created_at":"2025-03-01T10:00:00.250Z",
        "metadata":{"n":1,"b":true,"z":null,"o":{"k":"v"},"s":"text","d":2.5},
        "tags":[{"name":"x","tag_id":7}],
        "trace_id":"tr","assistant_turn_id":"turn","request_id":"msg_1",
        "content_blocks":[{"type":"text","text":"hi"}]})"),
        QStringLiteral("s1"), kClock);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, QStringLiteral("m1"));
    EXPECT_EQ(message->role, QStringLiteral("assistant"));
    EXPECT_EQ(message->content, QStringLiteral("hi"));
    EXPECT_EQ(message->contentDescriptor, ChatMessageContent::string(QStringLiteral("hi")));
    EXPECT_EQ(message->createdAt, utc("2025-03-01T10:00:00.250Z"));
    // Metadata values all become text: null turns into an empty string, a nested object into
    // compact JSON, and 2.5 into "2.5". Tag values follow suit, so the number 7 becomes "7".
    const QMap<QString, QString> metadata = { { "n", "1" }, { "b", "true" }, { "z", "" },
        { "o", R"({"k":"v"})" }, { "s", "text" }, { "d", "2.5" } };
    EXPECT_EQ(message->metadata, metadata);
    EXPECT_EQ(
        message->tags, (QList<QMap<QString, QString>> { { { "name", "x" }, { "tag_id", "7" } } }));
    EXPECT_EQ(message->traceID, QStringLiteral("tr"));
    EXPECT_EQ(message->assistantTurnID, QStringLiteral("turn"));
    EXPECT_EQ(message->requestID, QStringLiteral("msg_1"));
    // The content_blocks member is decoded into assistant segments, separately from content, whose
    // plain string alone decides the descriptor checked above.
    EXPECT_EQ(
        message->contentBlocks, QList<AssistantSegment> { TextSegment { QStringLiteral("hi") } });
}

// Only id and role can make a row fail. A wrong type in an optional member costs just that member,
// and the rest of the row still decodes.
TEST(RawChatMessageDecoding, OddMembersFallBackToTheirDefaults)
{
    const auto message = ChatSessionEventParser::decodeRawChatMessage(object(R"({
        "id":"m1","role":"user","content":"x","created_at":"2025-03-01 10:00:00",
        "metadata":[1],"tags":[{"a":1},2],"trace_id":5,"request_id":null,
        "content_blocks":{"type":"text"}})"),
        QString(), kClock);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->createdAt, kNow);
    EXPECT_TRUE(message->metadata.isEmpty());
    // One element that is not an object discards the whole list: the valid {"a":1} goes along with
    // the 2.
    EXPECT_TRUE(message->tags.isEmpty());
    EXPECT_EQ(message->traceID, std::nullopt);
    EXPECT_EQ(message->requestID, std::nullopt);
    EXPECT_EQ(message->contentBlocks, std::nullopt);

    const auto emptyBlocks = ChatSessionEventParser::decodeRawChatMessage(
        object(R"({"id":"m1","role":"user","content":"x","content_blocks":[]})"), QString(),
        kClock);
    ASSERT_TRUE(emptyBlocks);
    // An empty array yields a list that is present but empty, unlike the object above, which
    // yields no list at all. Callers can tell the two apart.
    EXPECT_EQ(emptyBlocks->contentBlocks, QList<AssistantSegment>());
}

// A timestamp needs the T separator and a zone; without either, the clock's time is used. The
// offset is applied, so 12:00 at +02:00 is the same instant as 10:00Z, and .123456 comes out as
// 123 milliseconds.
TEST(RawChatMessageDecoding, TimestampRule)
{
    const struct
    {
        const char* text;
        qint64 epochMillis; // -1: the clock's now
    } cases[] = {
        { "2025-03-01T10:00:00.250Z", 1740823200250 },
        { "2025-03-01T10:00:00Z", 1740823200000 },
        { "2025-03-01T12:00:00+02:00", 1740823200000 },
        { "2025-03-01T10:00:00.123456Z", 1740823200123 },
        { "2025-03-01 10:00:00", -1 },
        { "2025-03-01T10:00:00", -1 },
        { "2025-03-01", -1 },
        { "", -1 },
    };
    for (const auto& c : cases) {
        QJsonObject row = object(R"({"id":"m","role":"user","content":""})");
        row.insert(QStringLiteral("created_at"), QString::fromLatin1(c.text));
        const auto message = ChatSessionEventParser::decodeRawChatMessage(row, QString(), kClock);
        ASSERT_TRUE(message);
        // A negative number can serve as the marker because no row here expects an instant before
        // 1970.
        EXPECT_EQ(message->createdAt.toMSecsSinceEpoch(),
            c.epochMillis < 0 ? kNow.toMSecsSinceEpoch() : c.epochMillis)
            << c.text;
    }
}

// Text blocks are joined with a newline. An image between "a" and "b" adds nothing, giving "a\nb",
// while an empty text block still takes its place, giving "a\n\nb". Array elements without a type
// are dropped, yet the result keeps the blocks kind even when none remain. A null content and an
// absent one are both unsupported, but with different reasons.
TEST(RawChatMessageDecoding, ContentShapes)
{
    const struct
    {
        const char* json;
        const char* content;
        ChatMessageContent::Kind kind;
        // Compared only for the unsupported kind; the other rows leave it empty.
        const char* reason;
        int blockCount;
    } cases[] = {
        { R"({"id":"m1","role":"user","content":"hi"})", "hi", ChatMessageContent::Kind::string, "",
            0 },
        { R"({"id":"m1","role":"user","content":""})", "", ChatMessageContent::Kind::string, "",
            0 },
        { R"({"id":"m1","role":"user","content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}]})",
            "a\nb", ChatMessageContent::Kind::blocks, "", 3 },
        { R"({"id":"m1","role":"user","content":[{"type":"text","text":"a"},{"type":"text","text":""},{"type":"text","text":"b"}]})",
            "a\n\nb", ChatMessageContent::Kind::blocks, "", 3 },
        { R"({"id":"m1","role":"user","content":[{"text":"a"},"s",3,{}]})", "",
            ChatMessageContent::Kind::blocks, "", 0 },
        { R"({"id":"m1","role":"user","content":{"text":"a"}})", "[unsupported message format]",
            ChatMessageContent::Kind::unsupported, "unsupported_content_shape", 0 },
        { R"({"id":"m1","role":"user","content":3})", "[unsupported message format]",
            ChatMessageContent::Kind::unsupported, "unsupported_content_shape", 0 },
        { R"({"id":"m1","role":"user","content":null})", "[unsupported message format]",
            ChatMessageContent::Kind::unsupported, "unsupported_content_shape", 0 },
        { R"({"id":"m1","role":"user"})", "[unsupported message format]",
            ChatMessageContent::Kind::unsupported, "missing_content_field", 0 },
    };
    for (const auto& c : cases) {
        // Made anew for each row, and before decoding, so the entry count below belongs to this
        // row alone.
        LogCapture log;
        const auto message
            = ChatSessionEventParser::decodeRawChatMessage(object(c.json), QString(), kClock);
        ASSERT_TRUE(message) << c.json;
        EXPECT_EQ(message->content, QString::fromUtf8(c.content)) << c.json;
        EXPECT_EQ(message->contentDescriptor.kind, c.kind) << c.json;
        EXPECT_EQ(message->contentDescriptor.contentBlocks.size(), c.blockCount) << c.json;
        if (c.kind == ChatMessageContent::Kind::unsupported) {
            EXPECT_EQ(message->contentDescriptor.reason(), QString::fromLatin1(c.reason));
            // An unsupported shape is reported exactly once, with the row's id and reason. The row
            // itself still decodes, with placeholder text as its content.
            ASSERT_EQ(log.entries().size(), 1) << c.json;
            EXPECT_EQ(log.entries().first(),
                QStringLiteral("decodeRawChatMessage: row id=m1 has unsupported content "
                               "shape reason=")
                    + QString::fromLatin1(c.reason));
        } else {
            // An array whose elements were all dropped is also decoded without an error entry.
            EXPECT_TRUE(log.entries().isEmpty()) << c.json;
        }
    }
}

// Each block keeps its JSON in compact form with the keys in sorted order, not as sent: a block
// that arrives as type, text is stored as text, type. Comparisons of rawJSON depend on that order.
TEST(RawChatMessageDecoding, ContentBlocksKeepTheirSortedRawJSON)
{
    const auto message = ChatSessionEventParser::decodeRawChatMessage(
        object(
            R"({"id":"m1","role":"user","content":[{"type":"text","text":"a"},{"type":"image","url":"x"}]})"),
        QString(), kClock);
    ASSERT_TRUE(message);
    const QList<ContentBlock>& blocks = message->contentDescriptor.contentBlocks;
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(
        blocks[0], (ContentBlock { "text", QStringLiteral("a"), R"({"text":"a","type":"text"})" }));
    // A block without text has no value here rather than an empty string, which is how the image
    // in ContentShapes avoids adding a line.
    EXPECT_EQ(blocks[1].text, std::nullopt);
    EXPECT_EQ(blocks[1].rawJSON, QStringLiteral(R"({"type":"image","url":"x"})"));
    // Input that is not an array gives no list, whether the value is undefined or an object.
    EXPECT_EQ(ContentBlock::decodeWireBlocks(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(ContentBlock::decodeWireBlocks(QJsonObject()), std::nullopt);
}

// The log format passed in decides which caller the entry names; the id and reason are filled in
// the same way as for decodeRawChatMessage.
TEST(RawChatMessageDecoding, PageFormatNamesItsCaller)
{
    LogCapture log;
    const auto [content, descriptor] = normalizeMessageContent(
        object(R"({"id":"r7"})"), QStringLiteral("r7"), kDecodeMessagesPageLogFormat);
    EXPECT_EQ(descriptor, ChatMessageContent::unsupported(QStringLiteral("missing_content_field")));
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first(),
        QStringLiteral("decodeMessagesPage: row id=r7 has unsupported "
                       "content shape reason=missing_content_field"));
}

// A session row needs an id that is a non-empty string, which is stricter than the rule for
// messages and summaries.
TEST(RawChatSessionDecoding, Rows)
{
    EXPECT_EQ(decodeRawChatSession(object(R"({})"), kClock), std::nullopt);
    EXPECT_EQ(decodeRawChatSession(object(R"({"id":""})"), kClock), std::nullopt);
    EXPECT_EQ(decodeRawChatSession(object(R"({"id":3})"), kClock), std::nullopt);

    // A title of blanks counts as none. A count must be a whole JSON number: 2.0 reads as 2, while
    // the string "2" and the fraction 2.5 both give 0.
    const auto minimal = decodeRawChatSession(object(R"({"id":"s1","title":"   ",
        "message_count":2.0,"round_count":"2","activity_count":2.5})"),
        kClock);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->title, std::nullopt);
    EXPECT_EQ(minimal->createdAt, kNow);
    EXPECT_EQ(minimal->updatedAt, kNow);
    EXPECT_EQ(minimal->messageCount, 2);
    EXPECT_EQ(minimal->roundCount, 0);
    EXPECT_EQ(minimal->activityCount, 0);

    const auto full = decodeRawChatSession(object(R"({"id":"s1","title":"\n Plan \t",
        "type":"topic","status":"active","created_at":"2025-03-01T10:00:00Z",
        "last_active_at":"2025-03-02T10:00:00Z","running_since":"bad",
        "message_count":4,"round_count":2,"activity_count":9,"parent_session_id":"p",
        "pinned_project_path":"/x","color_label":"Blue","emoji":"🚀"})"),
        kClock);
    ASSERT_TRUE(full);
    // Filled by position, so a reordered or inserted field shifts the values after it. The row has
    // no updated_at, and the second date shows that it takes the value of created_at rather than
    // the clock's. The title loses its surrounding whitespace, and the unreadable running_since
    // becomes no value.
    const RawChatSession expected { QStringLiteral("s1"), QStringLiteral("Plan"),
        QStringLiteral("topic"), QStringLiteral("active"), utc("2025-03-01T10:00:00Z"),
        utc("2025-03-01T10:00:00Z"), utc("2025-03-02T10:00:00Z"), std::nullopt, 4, 2, 9,
        QStringLiteral("p"), QStringLiteral("/x"), QStringLiteral("Blue"), QStringLiteral("🚀") };
    EXPECT_EQ(*full, expected);
    // Equal records must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(*full), qHash(expected));
}

// Unlike a full session row, a summary accepts an empty id and fails only when the id is absent,
// and its title is kept with its spaces.
TEST(RawChatSessionDecoding, Summaries)
{
    EXPECT_EQ(
        ChatSessionEventParser::decodeRawSessionSummary(object(R"({})"), kClock), std::nullopt);
    EXPECT_EQ(ChatSessionEventParser::decodeRawSessionSummary(object(R"({"title":"x"})"), kClock),
        std::nullopt);
    const auto summary = ChatSessionEventParser::decodeRawSessionSummary(
        object(R"({"id":"","title":"  spaced  ","created_at":"","updated_at":"2025-03-01T10:00:00Z",
                "message_count":1,"round_count":true,"type":"main","status":"active",
                "running_since":"2025-03-01T09:00:00Z","activity_count":3})"),
        kClock);
    ASSERT_TRUE(summary);
    // The empty created_at gives the clock's time while updated_at is read on its own. A boolean
    // round_count gives 0, as other non-numbers do.
    const RawChatSessionSummary expected { QString(), QStringLiteral("  spaced  "), kNow,
        utc("2025-03-01T10:00:00Z"), std::nullopt, 1, 0, QStringLiteral("main"),
        QStringLiteral("active"), utc("2025-03-01T09:00:00Z"), 3 };
    EXPECT_EQ(*summary, expected);
}

TEST(RawChatRecords, FullConstructorAndPlaceholder)
{
    const QDateTime at = utc("2025-03-01T10:00:00Z");
    const RawChatMessage plain(QStringLiteral("m"), QStringLiteral("s"), QStringLiteral("user"),
        QStringLiteral("Hello"), at);
    // With no descriptor passed, the constructor derives a string one from the content.
    EXPECT_EQ(plain.contentDescriptor, ChatMessageContent::string(QStringLiteral("Hello")));

    const ChatMessageContent blocks
        = ChatMessageContent::blocks({ ContentBlock { "text", "a", "{}" } });
    const RawChatMessage withBlocks(QStringLiteral("m"), QStringLiteral("s"),
        QStringLiteral("user"), QStringLiteral("Hello"), at, {}, {}, std::nullopt, std::nullopt,
        std::nullopt, blocks);
    // A descriptor that is passed wins and is not reconciled with the content: the block says "a"
    // while the content stays "Hello".
    EXPECT_EQ(withBlocks.contentDescriptor, blocks);
    EXPECT_EQ(withBlocks.content, QStringLiteral("Hello"));
    EXPECT_NE(plain, withBlocks);
    // The two records differ only in the descriptor, so this shows it takes part in the hash.
    // Unequal hashes are not guaranteed for unequal records in general.
    EXPECT_NE(qHash(plain), qHash(withBlocks));

    const QString reason = QStringLiteral("missing_required_field(id_or_role)");
    // The placeholder prefixes the given id, takes the system role, and carries the reason twice,
    // in the metadata and in the descriptor.
    const RawChatMessage placeholder
        = RawChatMessage::unsupported(QStringLiteral("p0_5"), QStringLiteral("s1"), at, reason);
    EXPECT_EQ(placeholder.id, QStringLiteral("unsupported_p0_5"));
    EXPECT_EQ(placeholder.sessionID, QStringLiteral("s1"));
    EXPECT_EQ(placeholder.role, QStringLiteral("system"));
    EXPECT_EQ(placeholder.content, QStringLiteral("[unsupported message format]"));
    EXPECT_EQ(placeholder.metadata, (QMap<QString, QString> { { "unsupported_reason", reason } }));
    EXPECT_EQ(placeholder.contentDescriptor, ChatMessageContent::unsupported(reason));
    EXPECT_EQ(placeholder.contentBlocks, std::nullopt);
    // An empty id is not rejected and leaves the bare prefix, so ids stay distinct only if the
    // caller passes distinct ones.
    EXPECT_EQ(RawChatMessage::unsupported(QString(), QString(), at, reason).id,
        QStringLiteral("unsupported_"));
}

// A string is returned as it is, without quotes, so one holding {"a":1} looks the same as the
// object would. A top-level null becomes empty text, but a null inside an object stays "null".
// Whole numbers lose their decimal point, and object keys come out sorted.
TEST(MessageJSONStringifier, RendersEveryKind)
{
    const struct
    {
        QJsonValue value;
        const char* text;
    } cases[] = {
        { QJsonValue(QJsonValue::Null), "" },
        { QJsonValue(QString()), "" },
        { QJsonValue(QStringLiteral(R"({"a":1})")), R"({"a":1})" },
        { QJsonValue(true), "true" },
        { QJsonValue(false), "false" },
        { QJsonValue(0), "0" },
        { QJsonValue(1.0), "1" },
        { QJsonValue(-3), "-3" },
        { QJsonValue(2.5), "2.5" },
        { QJsonValue(0.1), "0.1" },
        { QJsonValue(QJsonArray()), "[]" },
        { QJsonValue(QJsonObject()), "{}" },
        { QJsonValue(QJsonArray { QStringLiteral("x") }), R"(["x"])" },
        { QJsonValue(
              QJsonObject { { "o", QJsonObject { { "n", QJsonValue::Null }, { "b", false } } } }),
            R"({"o":{"b":false,"n":null}})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageJSONStringifier::stringify(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(RawChatRecords, FromGeneratedMessage)
{
    VorixAPI::Components::Schemas::ChatMessageResponse response;
    response.id = QStringLiteral("m9");
    response.sessionId = QStringLiteral("s9");
    response.role = QStringLiteral("assistant");
    response.content = QStringLiteral("Hello");
    response.createdAt = utc("2025-03-01T10:00:00Z");
    // Filled in so that the empty tags checked below show that the conversion leaves them out, not
    // that there were none to carry over.
    response.tags = QList<VorixAPI::Components::Schemas::ChatMessageResponse::TagsPayloadPayload> {
        { QJsonObject { { "name", "a" } } }, { QJsonObject { { "name", "b" } } }
    };
    const RawChatMessage message = RawChatMessage::fromChatMessageResponse(response);
    // Equality with a record built from just five arguments shows that the remaining fields keep
    // their defaults; the checks that follow name some of them so that a failure points at the
    // field.
    EXPECT_EQ(
        message, RawChatMessage("m9", "s9", "assistant", "Hello", utc("2025-03-01T10:00:00Z")));
    EXPECT_TRUE(message.tags.isEmpty());
    EXPECT_TRUE(message.metadata.isEmpty());
    EXPECT_EQ(message.contentDescriptor, ChatMessageContent::string("Hello"));
    EXPECT_EQ(message.contentBlocks, std::nullopt);
    EXPECT_EQ(message.requestID, std::nullopt);
}
