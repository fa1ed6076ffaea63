// Answers in a content coding: the client asks for the codings it reads and decodes them itself,
// whatever pieces they come in; a coding it cannot read fails the call in plain words.
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "support/EncodedBody.h"

#include "Support/VorixError.h"

using namespace Vorix;
using namespace VorixTest;

namespace {

const QByteArray kCodedMessagesPath = "/api/agent/sessions/s1/messages";
const QByteArray kCodedEventsPath = "/api/agent/sessions/events/stream";

const QByteArray kPage = R"({"messages":[{"id":"m1","role":"user","session_id":"s1",
    "content":"h\u00e9llo \u4e16\u754c","created_at":"2026-02-02T08:00:00Z"}],
    "cursor":"c2","has_more":true})";

QByteArray clearedEvents(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "data: {\"type\":\"messages.cleared\",\"session_id\":\"s" + QByteArray::number(i)
            + "\",\"deleted_count\":" + QByteArray::number(i) + "}\n\n";
    return text;
}

} // namespace

TEST_F(RawClientTest, CodedAnswersReadAsPlainOnes)
{
    const auto api = client(tokens(QStringLiteral("t")));
    for (const BodyCoding coding : everyBodyCoding) {
        SCOPED_TRACE(codingName(coding).constData());
        backend().reset();
        backend().route("GET", kCodedMessagesPath, encodedReply(uncompressedAnswer(kPage), coding));
        const auto page = awaitResult(api.getMessagesPage(QStringLiteral("s1"), 50, std::nullopt));
        ASSERT_FALSE(page.failed()) << describe(page.error).toStdString();
        ASSERT_EQ(page.value->messages.size(), 1);
        EXPECT_EQ(page.value->messages[0].content, QStringLiteral("h\u00e9llo \u4e16\u754c"));
        EXPECT_EQ(page.value->cursor, QStringLiteral("c2"));
        EXPECT_EQ(backend().requests(kCodedMessagesPath).value(0).header("Accept-Encoding"),
            "zstd, br, gzip, deflate");

        // A redirect's own body, in a coding of its own, is not the answer's.
        BackendReply moved = encodedReply(uncompressedAnswer("{\"detail\":\"moved\"}"),
            coding == BodyCoding::gzip ? BodyCoding::zstd : BodyCoding::gzip);
        moved.status = 307;
        moved.headers.append(qMakePair(QByteArray("Location"), kCodedMessagesPath));
        backend().route("GET", "/api/agent/sessions/old/messages", moved);
        const auto redirected
            = awaitResult(api.getMessagesPage(QStringLiteral("old"), 50, std::nullopt));
        ASSERT_FALSE(redirected.failed()) << describe(redirected.error).toStdString();
        EXPECT_EQ(redirected.value->cursor, QStringLiteral("c2"));

        // An event stream coded a byte at a time, each byte flushed on its own.
        backend().route("GET", kCodedEventsPath,
            encodedReply(BackendReply::eventStream(clearedEvents(3), 1), coding));
        const auto events = collect(api.streamChatSessionEvents(std::nullopt));
        EXPECT_FALSE(events.error) << describe(events.error).toStdString();
        ASSERT_EQ(events.events.size(), 3);
        EXPECT_EQ(events.events[2].sessionID(), QStringLiteral("s2"));
    }
}

TEST_F(RawClientTest, AnswersInACodingTheClientCannotReadFailInPlainWords)
{
    const auto api = client(tokens(QStringLiteral("t")));
    BackendReply unasked = uncompressedAnswer(kPage);
    unasked.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("compress")));
    BackendReply corrupt = uncompressedAnswer("not gzip at all, though it says so");
    corrupt.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    for (const BackendReply& reply : { unasked, corrupt }) {
        backend().reset();
        backend().route("GET", kCodedMessagesPath, reply);
        const auto page = awaitResult(api.getMessagesPage(QStringLiteral("s1"), 50, std::nullopt));
        ASSERT_TRUE(page.failed());
        EXPECT_TRUE(describe(page.error).contains(
            QLatin1String("the service sent an answer in a coding the client cannot read")))
            << describe(page.error).toStdString();

        BackendReply stream = reply;
        stream.contentType = "text/event-stream";
        backend().route("GET", kCodedEventsPath, stream);
        const auto events = collect(api.streamChatSessionEvents(std::nullopt));
        EXPECT_TRUE(events.events.isEmpty());
        EXPECT_TRUE(describe(events.error).contains(QLatin1String("cannot read")))
            << describe(events.error).toStdString();
    }
}
