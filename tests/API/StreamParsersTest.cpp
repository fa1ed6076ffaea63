// The line splitter and the two line parsers, table by table.
#include "API/ChatSessionEventParser.h"
#include "API/ChatStreamParser.h"
#include "API/ServerSentEventLineSplitter.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Vorix;

namespace {

// Tables of input and expected output pin down how a response body becomes lines and how one line
// becomes an event. The splitter keeps state between calls: bytes go in through append, complete
// lines come out of nextLine, and finish releases a last line that has no line end. splitInChunks
// runs that sequence with the body cut at chosen sizes. The parsers take one line at a time and
// need no set-up; nullopt means that the line gives no event.
QList<QByteArray> splitInChunks(const QByteArray& body, const QList<int>& sizes)
{
    ServerSentEventLineSplitter splitter;
    QList<QByteArray> lines;
    qsizetype at = 0;
    for (qsizetype i = 0; at < body.size(); ++i) {
        // The sizes repeat when the body is longer than their sum: { 2, 1, 3 } cuts 2, 1, 3, 2 and
        // so on. The list must not be empty, and a size of 0 would never move forward.
        const int size = sizes[i % sizes.size()];
        // mid stops at the end of the body, so the last chunk may be shorter than its size; `at`
        // then passes the end and the loop stops.
        splitter.append(body.mid(at, size));
        at += size;
        // One chunk can complete several lines or none, so the splitter is drained after each
        // append. Each line is copied at once, before more bytes go in.
        while (const auto line = splitter.nextLine())
            lines.append(line->toByteArray());
    }
    // Without this call "tail without end" would never come out, since no line end follows it.
    splitter.finish();
    while (const auto line = splitter.nextLine())
        lines.append(line->toByteArray());
    return lines;
}

} // namespace

TEST(ServerSentEventLineSplitter, SameLinesWhateverTheChunking)
{
    const struct
    {
        QByteArray body;
        // "\r\n" is one line end but "\n\r" is two, hence the empty line between "a" and "b". A
        // line end at the very end of the body adds no empty line after it.
        QList<QByteArray> lines;
    } cases[] = {
        { "a\nb\n", { "a", "b" } },
        { "a\r\nb\r\n", { "a", "b" } },
        { "a\rb\r", { "a", "b" } },
        { "a\r\n\r\nb", { "a", "", "b" } },
        { "a\n\rb", { "a", "", "b" } },
        { "\n\n", { "", "" } },
        { "tail without end", { "tail without end" } },
        { "", {} },
        { "x\r", { "x" } },
        { "d\xc3\xa9j\xc3\xa0\r\n\xe6\x97\xa5\xf0\x9f\x8e\x89\n",
            { "d\xc3\xa9j\xc3\xa0", "\xe6\x97\xa5\xf0\x9f\x8e\x89" } },
    };
    // The fixed seed gives the same chunk sizes on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (const auto& testCase : cases) {
        // Single bytes are the hardest cut: "\r" and "\n" arrive apart and must still count as one
        // line end, and multi-byte characters are split in the middle but must come out unchanged.
        EXPECT_EQ(splitInChunks(testCase.body, { 1 }), testCase.lines) << testCase.body.constData();
        EXPECT_EQ(splitInChunks(testCase.body, { 4096 }), testCase.lines);
        EXPECT_EQ(splitInChunks(testCase.body, { 2, 1, 3 }), testCase.lines);
        QList<int> sizes;
        // The upper bound is excluded, so sizes run from 1 to 5. The longest bodies have 16 bytes,
        // so sixteen sizes cover them without repeating.
        for (int i = 0; i < 16; ++i)
            sizes.append(random.bounded(1, 6));
        EXPECT_EQ(splitInChunks(testCase.body, sizes), testCase.lines) << testCase.body.constData();
    }
}

TEST(ChatStreamParser, LineRules)
{
    using Payload = QMap<QString, QString>;
    // An object without a type becomes "event", but a null type gives an empty name. [DONE] has no
    // payload, while an object of type "done" keeps its fields. Anything after the prefix that is
    // not a JSON object, even valid JSON such as 42, becomes an error event with the raw text.
    // Leading white space is allowed, but the prefix must be in lower case.
    const struct
    {
        const char* line;
        std::optional<ChatStreamEvent> event;
    } cases[] = {
        { "data: [DONE]", ChatStreamEvent { "done", {} } },
        { "data:[DONE]", ChatStreamEvent { "done", {} } },
        { "   data:  [DONE]  ", ChatStreamEvent { "done", {} } },
        // White space is trimmed as text, so a no-break space counts too.
        { "\xc2\xa0"
          "data:\xc2\xa0"
          "[DONE]\t",
            ChatStreamEvent { "done", {} } },
        { R"(data: {"type":"done","usage":3})",
            ChatStreamEvent { "done", Payload { { "type", "done" }, { "usage", "3" } } } },
        { R"(data: {"delta":"Hi"})", ChatStreamEvent { "event", Payload { { "delta", "Hi" } } } },
        { R"( data:{"type":"x","n":{"a":[1,true]}})",
            ChatStreamEvent { "x", Payload { { "type", "x" }, { "n", R"({"a":[1,true]})" } } } },
        { R"(data: {"type":null})", ChatStreamEvent { "", Payload { { "type", "" } } } },
        { R"(data: {"type":"error","error":"boom"})",
            ChatStreamEvent { "error", Payload { { "type", "error" }, { "error", "boom" } } } },
        { "data: [1,2]",
            ChatStreamEvent {
                "error", Payload { { "error", "invalid_sse_json" }, { "raw", "[1,2]" } } } },
        { "data: hello",
            ChatStreamEvent {
                "error", Payload { { "error", "invalid_sse_json" }, { "raw", "hello" } } } },
        { "data: 42",
            ChatStreamEvent {
                "error", Payload { { "error", "invalid_sse_json" }, { "raw", "42" } } } },
        { "data:",
            ChatStreamEvent {
                "error", Payload { { "error", "invalid_sse_json" }, { "raw", "" } } } },
        { R"(data: {"a":)",
            ChatStreamEvent {
                "error", Payload { { "error", "invalid_sse_json" }, { "raw", R"({"a":)" } } } },
        { R"(data: {"delta":"日本🎉"})",
            ChatStreamEvent { "event", Payload { { "delta", "日本🎉" } } } },
        { "", std::nullopt },
        { ": keep-alive", std::nullopt },
        { "event: message", std::nullopt },
        { "id: 7", std::nullopt },
        { "retry: 100", std::nullopt },
        { R"(Data: {"delta":"x"})", std::nullopt },
        { R"(DATA: {"delta":"x"})", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ChatStreamParser::parseLine(QByteArrayView(testCase.line)), testCase.event)
            << testCase.line;
}

TEST(ChatStreamEvent, DeltaAndErrorText)
{
    using Payload = QMap<QString, QString>;
    // A key that is present wins even when its text is empty: the result is an empty text, neither
    // "t" nor nullopt.
    EXPECT_EQ(
        (ChatStreamEvent { "event", Payload { { "content", "" }, { "text", "t" } } }.deltaText()),
        QString());
    // With both keys present, "message" goes before "text".
    EXPECT_EQ(
        (ChatStreamEvent { "event", Payload { { "text", "t" }, { "message", "m" } } }.deltaText()),
        QStringLiteral("m"));
    EXPECT_EQ(
        (ChatStreamEvent { "event", Payload { { "other", "x" } } }.deltaText()), std::nullopt);
    EXPECT_EQ((ChatStreamEvent { "done", {} }.deltaText()), std::nullopt);
    // The text comes from the payload's "error" key; an error event without that key gives
    // nullopt, not an empty text.
    EXPECT_EQ((ChatStreamEvent { "error", Payload { { "error", "e" } } }.errorText()),
        QStringLiteral("e"));
    EXPECT_EQ((ChatStreamEvent { "error", {} }.errorText()), std::nullopt);
}

TEST(ChatSessionEventParser, LineRules)
{
    // Expected times come from the shared timestamp reader, so the table checks which field a time
    // lands in, not how its text is read.
    const auto at = [](const char* text) {
        return RawJsonReading::parseTimestamp(QString::fromLatin1(text));
    };
    using Metadata = ChatSessionEvent::SessionMetadataUpdated;
    const struct
    {
        // Unlike ChatStreamParser, this parser takes no white space before "data:", and bad JSON
        // gives no event instead of an error event.
        const char* line;
        // Optional details that cannot be read do not cost the event: a deleted_count of "4"
        // counts as 0, and a summary without an id is left out. A missing or unknown phase, or a
        // message without a role, drops the whole event. For running_since, null, "" and
        // "yesterday" give an explicitly empty OptionalSentinel, while a missing value or the
        // number 5 leaves the field at its default.
        std::optional<ChatSessionEvent> event;
    } cases[] = {
        { R"(data:{"type":"messages.cleared","session_id":"s1","deleted_count":4})",
            ChatSessionEvent { ChatSessionEvent::MessagesCleared { "s1", 4 } } },
        { R"(data: {"type":"messages.cleared","session_id":"s1","deleted_count":"4"})",
            ChatSessionEvent { ChatSessionEvent::MessagesCleared { "s1", 0 } } },
        { R"(data: {"type":"messages.cleared"})",
            ChatSessionEvent { ChatSessionEvent::MessagesCleared { "", 0 } } },
        { R"( data: {"type":"messages.cleared","session_id":"s1"})", std::nullopt },
        { R"(data: {"type":"session.metadata_updated","session_id":"s"})",
            ChatSessionEvent { Metadata { "s" } } },
        { R"(data: {"type":"session.metadata_updated","session_id":"s","title":"T","message_count":3.0,"status":"active","activity_count":2,"last_active_at":"2024-05-01T10:00:00.250Z","running_since":"2024-05-01T09:00:00Z"})",
            ChatSessionEvent { Metadata { "s", "T", at("2024-05-01T10:00:00.250Z"), 3, "active",
                OptionalSentinel<QDateTime> { at("2024-05-01T09:00:00Z") }, 2 } } },
        { R"(data: {"type":"session.metadata_updated","session_id":"s","running_since":null,"last_active_at":null,"title":null})",
            ChatSessionEvent { Metadata { "s", std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, OptionalSentinel<QDateTime> {} } } },
        { R"(data: {"type":"session.metadata_updated","session_id":"s","running_since":"","last_active_at":""})",
            ChatSessionEvent { Metadata { "s", std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, OptionalSentinel<QDateTime> {} } } },
        { R"(data: {"type":"session.metadata_updated","session_id":"s","running_since":"yesterday","last_active_at":"2024-05-01"})",
            ChatSessionEvent { Metadata { "s", std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, OptionalSentinel<QDateTime> {} } } },
        { R"(data: {"type":"session.metadata_updated","session_id":"s","running_since":5})",
            ChatSessionEvent { Metadata { "s" } } },
        { R"(data: {"type":"session.lifecycle_changed","session_id":"s","phase":"archived"})",
            ChatSessionEvent { ChatSessionEvent::SessionLifecycleChanged {
                "s", ChatSessionLifecyclePhase::archived, std::nullopt } } },
        { R"(data: {"type":"session.lifecycle_changed","session_id":"s","phase":"deleted","summary":{"title":"no id"}})",
            ChatSessionEvent { ChatSessionEvent::SessionLifecycleChanged {
                "s", ChatSessionLifecyclePhase::deleted, std::nullopt } } },
        { R"(data: {"type":"session.lifecycle_changed","session_id":"s","phase":"Archived"})",
            std::nullopt },
        { R"(data: {"type":"session.lifecycle_changed","session_id":"s","phase":"paused"})",
            std::nullopt },
        { R"(data: {"type":"session.lifecycle_changed","session_id":"s"})", std::nullopt },
        { R"(data: {"type":"message.appended","session_id":"s","message":{"id":"m","content":"x"}})",
            std::nullopt },
        { R"(data: {"type":"message.appended","session_id":"s","message":"text"})", std::nullopt },
        { R"(data: {"type":"unknown.kind","session_id":"s"})", std::nullopt },
        { R"(data: {"session_id":"s"})", std::nullopt },
        { R"(data: {})", std::nullopt },
        { "data: [1]", std::nullopt },
        { "data: word", std::nullopt },
        { "data: 12", std::nullopt },
        { "data:", std::nullopt },
        { "data:   ", std::nullopt },
        { R"(data: {"type":)", std::nullopt },
        { "event: message.appended", std::nullopt },
        { ": comment", std::nullopt },
        { "id: 1", std::nullopt },
        { "retry: 5", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ChatSessionEventParser::parseLine(QByteArrayView(testCase.line)), testCase.event)
            << testCase.line;

    // A summary with an id is read; a message takes the event's session unless it names its own.
    const auto lifecycle = ChatSessionEventParser::parseLine(QByteArrayView(
        R"(data: {"type":"session.lifecycle_changed","session_id":"s","phase":"created","summary":{"id":"s","title":"New","created_at":"2024-05-01T10:00:00Z"}})"));
    ASSERT_TRUE(lifecycle);
    // std::get throws if the event is of another kind, which also fails the test. The reference
    // points into `lifecycle`, which has to stay alive for the checks below.
    const auto& changed = std::get<ChatSessionEvent::SessionLifecycleChanged>(lifecycle->value);
    ASSERT_TRUE(changed.summary);
    EXPECT_EQ(changed.summary->title, QStringLiteral("New"));

    // std::pair turns both literals into plain pointers, so the two entries have the same type
    // despite their different lengths, as the braced list requires.
    for (const auto& [line, expectedSession] :
        { std::pair {
              R"(data: {"type":"message.appended","session_id":"s","message":{"id":"m","role":"user","content":"hi"}})",
              "s" },
            std::pair {
                R"(data: {"type":"message.appended","session_id":"s","message":{"id":"m","role":"user","content":"hi","session_id":"other"}})",
                "other" } }) {
        const auto appended = ChatSessionEventParser::parseLine(QByteArrayView(line));
        ASSERT_TRUE(appended) << line;
        // The event keeps its own session "s" in both rounds; only the message inside it may name
        // "other".
        EXPECT_EQ(appended->sessionID(), QStringLiteral("s"));
        const auto& message = std::get<ChatSessionEvent::MessageAppended>(appended->value).message;
        EXPECT_EQ(message.sessionID, QString::fromLatin1(expectedSession));
        EXPECT_EQ(message.content, QStringLiteral("hi"));
    }
}
