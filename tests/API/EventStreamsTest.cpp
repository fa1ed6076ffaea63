// Both event streams end to end against the local test backend.
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "API/VorixAPIError.h"

#include "Support/VorixError.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

using namespace Vorix;
using namespace VorixTest;

namespace {

const QByteArray kMessagePath = "/api/agent/message-stream";
const QByteArray kEventsPath = "/api/agent/sessions/events/stream";

// A reply with multibyte text, CR LF and CR line ends, noise lines and an event after the end
// marker that must never be read.
const QByteArray kMessageBody = ": keep-alive\r\n"
                                "event: message\r\n"
                                "data: {\"type\":\"text_delta\",\"delta\":\"Gr\xc3\xbc\xc3\x9f "
                                "\xe6\x97\xa5\xe6\x9c\xac\"}\r\n"
                                "\r\n"
                                "data:{\"delta\":\"\xf0\x9f\x8e\x89 ok\"}\r"
                                "data: not json\n"
                                "id: 3\n"
                                "data: [DONE]\n"
                                "data: {\"delta\":\"after the end\"}\n";

// Renders an event as "type:text" for comparison. Without a delta it falls back to the payload's
// "raw" entry, which holds a line that was not JSON; with neither, the text is empty, so the end
// marker shows as "done:".
QList<QString> deltas(const QList<ChatStreamEvent>& events)
{
    QList<QString> texts;
    for (const ChatStreamEvent& event : events)
        texts.append(event.type + u':'
            + event.deltaText().value_or(event.payload.value(QStringLiteral("raw"))));
    return texts;
}

} // namespace

// Pins down what a message stream sends: a full request first, then one with as much left out as
// possible.
TEST_F(RawClientTest, MessageStreamRequest)
{
    backend().route("POST", kMessagePath, BackendReply::eventStream("data: [DONE]\n", 64));
    const auto api = client(tokens(QStringLiteral("tok")));
    const QList<MultimodalPart> parts { MultimodalPart::textPart(QStringLiteral("look")),
        MultimodalPart::imageURLPart(QStringLiteral("data:image/png;base64,AA==")) };
    // The session id has blanks around it on purpose: it must arrive as " s1 ", untrimmed.
    auto outcome = collect(api.streamMessage(
        QStringLiteral("look"), parts, QStringLiteral(" s1 "), true, QStringLiteral("r1")));
    ASSERT_FALSE(outcome.error) << describe(outcome.error).toStdString();
    ASSERT_EQ(backend().requests().size(), 1);
    const RecordedRequest sent = backend().requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, kMessagePath);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Accept"), "text/event-stream");
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    // Compared as parsed objects, so key order and spacing do not count, while the order of the
    // parts does.
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
        QJsonDocument::fromJson(
            R"({"message":"look","debug_context":true,"session_id":" s1 ","request_id":"r1",
                 "parts":[{"type":"text","text":"look"},{"type":"image_url","image_url":{"url":"data:image/png;base64,AA=="}}]})")
            .object());

    // Blank session id, empty request id, no parts, empty message, no token.
    backend().reset();
    backend().route("POST", kMessagePath, BackendReply::eventStream("data: [DONE]\n", 64));
    // A session id of nothing but blanks is left out, though one with other text keeps its blanks.
    // The empty message is still sent as "", and an empty token means no Authorization header
    // instead of a bare "Bearer".
    outcome = collect(client(tokens(QString()))
                          .streamMessage(QString(), {}, QStringLiteral(" \n "), false, QString()));
    ASSERT_FALSE(outcome.error);
    const RecordedRequest bare = backend().requests()[0];
    EXPECT_FALSE(bare.header("Authorization").has_value());
    EXPECT_EQ(QJsonDocument::fromJson(bare.body).object(),
        QJsonDocument::fromJson(R"({"message":"","debug_context":false})").object());
}

TEST_F(RawClientTest, MessageStreamDeliversEventsWhateverTheChunking)
{
    // Each data line is an event by itself, without waiting for a blank line. The type comes from
    // the JSON and not from the "event:" line; JSON without a type gives "event", text that is not
    // JSON gives "error" with the raw line, and [DONE] gives "done", after which nothing is read.
    const QList<QString> expected { QStringLiteral("text_delta:Grüß 日本"),
        QStringLiteral("event:🎉 ok"), QStringLiteral("error:not json"), QStringLiteral("done:") };
    QRandomGenerator random(11);
    QList<StreamChunk> randomChunks;
    // Pieces of 1 to 8 bytes, as the upper bound is exclusive, so cuts can fall inside a multibyte
    // character or between CR and LF. mid() stops at the end of the body, so the last piece may be
    // shorter than `size`.
    for (qsizetype at = 0; at < kMessageBody.size();) {
        const int size = random.bounded(1, 9);
        randomChunks.append({ kMessageBody.mid(at, size), random.bounded(0, 3) });
        at += size;
    }
    // The same body a byte at a time, in random pieces, and in pieces of 4096, which is more than
    // its length, so it goes out whole.
    const QList<BackendReply> replies { BackendReply::eventStream(kMessageBody, 1),
        BackendReply::eventStream(randomChunks), BackendReply::eventStream(kMessageBody, 4096) };
    for (const BackendReply& reply : replies) {
        backend().reset();
        backend().route("POST", kMessagePath, reply);
        const auto outcome = collect(client(tokens(QStringLiteral("t")))
                                         .streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
        ASSERT_FALSE(outcome.error) << describe(outcome.error).toStdString();
        EXPECT_EQ(deltas(outcome.events), expected);
    }

    // A "done" event ends the stream too; a body without any end marker simply ends.
    backend().route("POST", kMessagePath,
        BackendReply::eventStream(
            "data: {\"type\":\"done\",\"id\":\"m1\"}\ndata: {\"delta\":\"x\"}\n", 5));
    auto outcome = collect(
        client(tokens(QStringLiteral("t"))).streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
    // The delta "x" after the done event must not show up, and the assertion also guards the index
    // below.
    ASSERT_EQ(outcome.events.size(), 1);
    EXPECT_EQ(outcome.events[0].payload.value(QStringLiteral("id")), QStringLiteral("m1"));
    backend().route("POST", kMessagePath,
        BackendReply::eventStream("data: {\"delta\":\"a\"}\ndata: {\"delta\":\"b\"}", 3));
    outcome = collect(
        client(tokens(QStringLiteral("t"))).streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
    EXPECT_FALSE(outcome.error);
    // The last line, "b", has no line end: when the transfer ends properly, what is left in the
    // buffer still counts as a line.
    EXPECT_EQ(deltas(outcome.events),
        (QList<QString> { QStringLiteral("event:a"), QStringLiteral("event:b") }));
}

TEST_F(RawClientTest, MessageStreamDroppedMidwayEndsWithTheTransportError)
{
    // The second piece breaks off inside its JSON. Because the connection drops, this half line
    // must be thrown away, unlike an unended last line after a proper end; handed on, it would
    // appear as an "error:" event.
    BackendReply broken = BackendReply::eventStream(
        { { "data: {\"delta\":\"one\"}\n", 0 }, { "data: {\"delta\":\"tw", 20 } });
    broken.dropAfterChunks = true;
    backend().route("POST", kMessagePath, broken);
    const auto outcome = collect(
        client(tokens(QStringLiteral("t"))).streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
    // What arrived before the drop is still delivered, and the error comes after it.
    EXPECT_EQ(deltas(outcome.events), QList<QString> { QStringLiteral("event:one") });
    EXPECT_TRUE(outcome.error);
    EXPECT_TRUE(endedWith<NetworkError>(outcome.error)) << describe(outcome.error).toStdString();
}

TEST_F(RawClientTest, StreamsCancelledOrDroppedStopAtOnce)
{
    BackendReply stalled = BackendReply::eventStream({ { "data: {\"delta\":\"first\"}\n", 0 } });
    // The backend holds the connection for 30 s after the first event, so a client that merely
    // waits for the end would miss the 10 s limits below.
    stalled.stallAfterChunksMs = 30'000;
    backend().route("POST", kMessagePath, stalled);

    // Cancelled through the token after the first event.
    CancelToken cancel;
    QElapsedTimer clock;
    clock.start();
    auto outcome = collect<ChatStreamEvent>(
        client(tokens(QStringLiteral("t")))
            .streamMessage(QStringLiteral("hi"), {}, {}, false, {}, cancel),
        [cancel](const ChatStreamEvent&) {
            // The cancel comes from a timer and not from the callback itself, so it reaches the
            // stream while it waits for more data. Returning true keeps the reading going until
            // then. The lambda's copy of the token cancels the same call.
            QTimer::singleShot(10, [cancel] { cancel.cancel(); });
            return true;
        });
    EXPECT_EQ(outcome.events.size(), 1);
    EXPECT_TRUE(endedWith<CancelledError>(outcome.error)) << describe(outcome.error).toStdString();
    EXPECT_LT(clock.elapsed(), 10'000);

    // Dropped by its consumer after the first event: no error, and the next stream still works.
    outcome = collect<ChatStreamEvent>(
        client(tokens(QStringLiteral("t"))).streamMessage(QStringLiteral("hi"), {}, {}, false, {}),
        [](const ChatStreamEvent&) { return false; });
    EXPECT_EQ(outcome.events.size(), 1);
    EXPECT_FALSE(outcome.error);
    // The clock is not restarted, so both streams together have to finish within the 10 s.
    EXPECT_LT(clock.elapsed(), 10'000);
}

TEST_F(RawClientTest, StreamsRefreshOnceAfter401)
{
    // The POST gets its event stream with the bearer "fresh" alone; the stale token the client
    // starts with is answered with 401, which sets off the refresh.
    backend().requireBearer(
        "POST", kMessagePath, "fresh", BackendReply::eventStream("data: {\"delta\":\"ok\"}\n", 4));
    auto script = tokens(QStringLiteral("stale"), QStringLiteral("fresh"));
    auto outcome = collect(client(script).streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
    ASSERT_FALSE(outcome.error) << describe(outcome.error).toStdString();
    EXPECT_EQ(deltas(outcome.events), QList<QString> { QStringLiteral("event:ok") });
    EXPECT_EQ(script->refreshCalls, 1);
    const auto sent = backend().requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer fresh");
    // The retry has to send the same body again, though the first attempt has already sent it
    // once.
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(sent[1].header("Accept"), "text/event-stream");

    // Refused again, or no new token: "HTTP 401 " after one refresh.
    for (const std::optional<QString>& fresh :
        { std::optional<QString>(QStringLiteral("wrong")), std::optional<QString>() }) {
        backend().reset();
        backend().requireBearer("GET", kEventsPath, "fresh", BackendReply::eventStream("", 1));
        script = tokens(QStringLiteral("stale"), fresh);
        const auto events = collect(client(script).streamChatSessionEvents(std::nullopt));
        // The text ends in a blank because nothing follows the status for a stream, so the
        // comparison must keep it.
        EXPECT_EQ(describe(events.error), QStringLiteral("HTTP 401 "));
        // One refresh in both cases: a second 401 does not start another, and a refresh that
        // yields no token is not tried again.
        EXPECT_EQ(script->refreshCalls, 1);
    }

    // Other statuses end the stream at once; 204 and 299 are success.
    for (const int status : { 500, 404, 204, 299 }) {
        backend().reset();
        // The failing statuses carry a body to show that it stays out of the error's text; the
        // successful ones are sent empty.
        BackendReply reply = BackendReply::json(status >= 300 ? "body text" : "", status);
        backend().route("POST", kMessagePath, reply);
        // A new token is on offer, so the count of 0 below shows that statuses other than 401 do
        // not ask for it.
        script = tokens(QStringLiteral("t"), QStringLiteral("never"));
        outcome = collect(client(script).streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
        if (status >= 300)
            EXPECT_EQ(describe(outcome.error), QStringLiteral("HTTP %1 ").arg(status));
        else
            EXPECT_FALSE(outcome.error) << status;
        EXPECT_EQ(script->refreshCalls, 0);
    }

    // A base URL that gives no URL fails before any request.
    const auto invalid = collect(VorixURLSessionAPI(QUrl()).streamChatSessionEvents(std::nullopt));
    EXPECT_TRUE(endedWith<VorixAPIError>(invalid.error));
}

TEST_F(RawClientTest, SessionEventStream)
{
    // Three of these lines are events: the lifecycle change, the appended message and the last
    // clear. The JSON split over two data lines is not joined, and neither half parses; here such
    // lines are skipped, where the message stream reports an error event. The line with a blank
    // before "data:" is no data line. The last one has no line end and still counts.
    const QByteArray body
        = "event: message.appended\n"
          "data: "
          "{\"type\":\"session.lifecycle_changed\",\"session_id\":\"s1\",\"phase\":\"archived\"}\n"
          "data: {\"type\":\"messages.cleared\",\n"
          "data: \"session_id\":\"s1\"}\n"
          " data: {\"type\":\"messages.cleared\",\"session_id\":\"s1\"}\n"
          ": ping\n\n"
          "data: "
          "{\"type\":\"message.appended\",\"session_id\":\"s1\",\"message\":{\"id\":\"m1\","
          "\"role\":\"assistant\",\"content\":\"\xe6\x97\xa5\xe6\x9c\xac\"}}\r\n"
          "data: {\"type\":\"messages.cleared\",\"session_id\":\"s1\",\"deleted_count\":4}";
    backend().route("GET", kEventsPath, BackendReply::eventStream(body, 1));
    const auto outcome = collect(
        client(tokens(QStringLiteral("t"))).streamChatSessionEvents(QStringLiteral(" s1 ")));
    ASSERT_FALSE(outcome.error) << describe(outcome.error).toStdString();
    ASSERT_EQ(outcome.events.size(), 3);
    // std::get throws when the variant holds another alternative, so these lines check the kind of
    // each event as well as its contents.
    EXPECT_EQ(std::get<ChatSessionEvent::SessionLifecycleChanged>(outcome.events[0].value).phase,
        ChatSessionLifecyclePhase::archived);
    EXPECT_EQ(std::get<ChatSessionEvent::MessageAppended>(outcome.events[1].value).message.content,
        QStringLiteral("日本"));
    // The count of 4 tells this event from the earlier clears in the body, which carry no count
    // and must not be delivered.
    EXPECT_EQ(std::get<ChatSessionEvent::MessagesCleared>(outcome.events[2].value).deletedCount, 4);

    const RecordedRequest sent = backend().requests()[0];
    EXPECT_EQ(sent.method, "GET");
    // The session id goes into the query untrimmed, its blanks percent-encoded: " s1 " becomes
    // %20s1%20.
    EXPECT_EQ(sent.target, kEventsPath + "?session_id=%20s1%20");
    EXPECT_EQ(sent.header("Accept"), "text/event-stream");
    // The content type is sent even though this GET has no body.
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_TRUE(sent.body.isEmpty());

    // No session, or an empty one: no query.
    for (const std::optional<QString>& session :
        { std::optional<QString>(), std::optional<QString>(QString()) }) {
        backend().reset();
        backend().route("GET", kEventsPath, BackendReply::eventStream("", 1));
        EXPECT_FALSE(
            collect(client(tokens(QStringLiteral("t"))).streamChatSessionEvents(session)).error);
        // The whole target is compared, so even an empty "?session_id=" or a bare "?" would fail.
        EXPECT_EQ(backend().requests()[0].target, kEventsPath);
    }
}
