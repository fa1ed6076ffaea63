// Answers in a content coding: the client asks for the codings it reads and decodes them itself,
// whatever pieces they come in; a coding it cannot read fails the call in plain words.
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "support/EncodedBody.h"

#include "API/EventStreamConnection.h"

#include "Support/NoAnswerError.h"
#include "Support/VorixError.h"

#include <QTimer>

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

// `coded` (an answer the test backend codes as it goes) with its coded stream left unended: the
// transfer ends, the coding does not.
BackendReply unended(BackendReply coded)
{
    const auto encoder = coded.encoder;
    coded.encoder = [encoder] {
        auto code = encoder();
        return [code](QByteArrayView piece, bool last) {
            return last ? QByteArray() : code(piece, false);
        };
    };
    return coded;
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

        // A redirect's own body, in the answer's coding or another, is not the answer's: the
        // answer is read by its own head.
        for (const BodyCoding redirectCoding :
            { coding, coding == BodyCoding::gzip ? BodyCoding::zstd : BodyCoding::gzip }) {
            SCOPED_TRACE(codingName(redirectCoding).constData());
            BackendReply moved
                = encodedReply(uncompressedAnswer("{\"detail\":\"moved\"}"), redirectCoding);
            moved.status = 307;
            moved.headers.append(qMakePair(QByteArray("Location"), kCodedMessagesPath));
            backend().route("GET", "/api/agent/sessions/old/messages", moved);
            const auto redirected
                = awaitResult(api.getMessagesPage(QStringLiteral("old"), 50, std::nullopt));
            ASSERT_FALSE(redirected.failed()) << describe(redirected.error).toStdString();
            EXPECT_EQ(redirected.value->cursor, QStringLiteral("c2"));
            backend().route("GET", "/api/old", moved);
            backend().route(
                "GET", kCodedMessagesPath, encodedReply(uncompressedAnswer(kPage), coding));
            const auto object = awaitResult(api.getJSON(QStringLiteral("/api/old")));
            ASSERT_FALSE(object.failed()) << describe(object.error).toStdString();
            EXPECT_EQ(object.value->value(QStringLiteral("cursor")).toString(), "c2");
        }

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
    // A coding the client reads, with a window larger than it allows.
    BackendReply wide = uncompressedAnswer(zstdWithWindow(27, kPage.repeated(64)));
    wide.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("zstd")));
    const struct
    {
        BackendReply reply;
        const char* error;
    } cases[] = {
        { unasked, "the service sent an answer in a coding the client cannot read: compress" },
        { corrupt, "the service sent an answer in a coding the client cannot read: gzip" },
        { wide,
            "the service sent a zstd answer whose window is larger than the client reads "
            "(8 MiB)" },
    };
    for (const auto& [reply, error] : cases) {
        SCOPED_TRACE(error);
        backend().reset();
        backend().route("GET", kCodedMessagesPath, reply);
        const auto page = awaitResult(api.getMessagesPage(QStringLiteral("s1"), 50, std::nullopt));
        ASSERT_TRUE(page.failed());
        EXPECT_EQ(describe(page.error), QLatin1String(error));

        BackendReply stream = reply;
        stream.contentType = "text/event-stream";
        backend().route("GET", kCodedEventsPath, stream);
        const auto events = collect(api.streamChatSessionEvents(std::nullopt));
        EXPECT_TRUE(events.events.isEmpty());
        EXPECT_EQ(describe(events.error), QLatin1String(error));
    }
}

TEST_F(RawClientTest, ACodedAnswerCutShortFails)
{
    // Half of a coded list, sent with a length that matches what is sent: the transfer is whole,
    // the coded stream is not, so the answer is cut short, as a plain answer that stops early is.
    QByteArray list = "{\"items\":[";
    for (int i = 0; i < 20000; ++i)
        list += (i ? ",{\"id\":\"item-" : "{\"id\":\"item-") + QByteArray::number(i) + "\"}";
    list += "]}";
    const auto api = client(tokens(QStringLiteral("t")));
    for (const BodyCoding coding : everyBodyCoding) {
        SCOPED_TRACE(codingName(coding).constData());
        backend().reset();
        const QByteArray coded = encodedBody(coding, list);
        BackendReply half = uncompressedAnswer(coded.left(coded.size() / 2));
        half.headers.append(qMakePair(QByteArray("Content-Encoding"), codingName(coding)));
        backend().route("GET", "/api/items", half);
        const auto items = awaitResult(api.getJSONArray(QStringLiteral("/api/items")));
        EXPECT_TRUE(endedWith<NoAnswerError>(items.error)) << describe(items.error).toStdString();
        const auto object = awaitResult(api.getJSON(QStringLiteral("/api/items")));
        EXPECT_TRUE(endedWith<NoAnswerError>(object.error)) << describe(object.error).toStdString();

        // Whole, it reads.
        BackendReply whole = uncompressedAnswer(coded);
        whole.headers = half.headers;
        backend().route("GET", "/api/items", whole);
        const auto read = awaitResult(api.getJSONArray(QStringLiteral("/api/items")));
        ASSERT_FALSE(read.failed()) << describe(read.error).toStdString();
        EXPECT_EQ(read.value->size(), 20000);

        // An event stream whose coded stream never ends, though its transfer does.
        backend().route("GET", kCodedEventsPath,
            unended(encodedReply(BackendReply::eventStream(clearedEvents(3), 16), coding)));
        const auto events = collect(api.streamChatSessionEvents(std::nullopt));
        EXPECT_EQ(events.events.size(), 3);
        EXPECT_TRUE(endedWith<NoAnswerError>(events.error)) << describe(events.error).toStdString();
    }
}

TEST_F(RawClientTest, ACodedStreamOfManySlicesReadsAsItsPlainText)
{
    // Invariant: a coded stream decoded a slice at a time, each slice once its reader keeps up,
    // hands its reader the plain text in order: after every piece read, what was read is the
    // start of the plain text, and at the end all of it. One coded piece here stands for five
    // slices and more, and the transfer ends while the decoder is still behind; a coded stream
    // that never reaches its end still hands on all it decoded, then fails as cut short.
    QByteArray text;
    for (int i = 0; i < 160; ++i)
        text += "data: {\"type\":\"messages.cleared\",\"session_id\":\"s" + QByteArray::number(i)
            + "\",\"pad\":\"" + QByteArray(64 * 1024, char('a' + i % 26)) + "\"}\n\n";
    const auto api = client(tokens(QStringLiteral("t")));
    for (const BodyCoding coding : everyBodyCoding) {
        for (const bool ends : { true, false }) {
            SCOPED_TRACE(std::string(codingName(coding).constData()) + (ends ? "" : ", unended"));
            backend().reset();
            const BackendReply stream = encodedReply(
                BackendReply::eventStream(QList<StreamChunk> { { text, 0 } }), coding);
            backend().route("GET", kCodedEventsPath, ends ? stream : unended(stream));
            EventStreamConnection connection(api,
                EventStreamConnection::Request {
                    QString::fromLatin1(kCodedEventsPath), {}, "GET", std::nullopt });
            // A stream that stalls is stopped, so the test fails rather than hangs: reading it
            // takes a second on a quiet machine.
            QTimer::singleShot(120'000, &connection, [&connection] { connection.stop(); });
            QByteArray read;
            bool prefix = true;
            std::exception_ptr error;
            QCoro::waitFor([](EventStreamConnection& c, const QByteArray& plain, QByteArray& out,
                               bool& asPlain, std::exception_ptr& failure) -> QCoro::Task<void> {
                try {
                    while (const std::optional<QByteArray> piece = co_await c.next()) {
                        out += *piece;
                        asPlain = asPlain && plain.startsWith(out);
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
            }(connection, text, read, prefix, error));
            EXPECT_TRUE(prefix) << "the bytes read stopped being the plain text's at "
                                << read.size();
            ASSERT_EQ(read.size(), text.size());
            if (ends)
                EXPECT_FALSE(error) << describe(error).toStdString();
            else
                EXPECT_TRUE(endedWith<NoAnswerError>(error)) << describe(error).toStdString();
        }
    }
}
