// Answers past their cap: the transfer stops as the bytes arrive (the backend's count of bytes
// written stays near the cap, not at what it offered), and the call fails with the one clear error.
#include "RawClientFixture.h"
#include "EndableCalls.h"
#include "StreamCollect.h"

#include "support/AnswerOverrun.h"
#include "support/EncodedBody.h"
#include "support/PeakResident.h"

#include "bench/support/ResidentMemory.h"

#include "API/ChatStreamParser.h"
#include "API/EventStreamConnection.h"
#include "API/ServerSentEventLineSplitter.h"
#include "API/Generated/DecodedBytesBudget.h"

#include "Support/AnswerLimit.h"
#include "Support/AnswerTooLargeError.h"
#include "Support/VorixError.h"

#include <QTest>

#include <optional>
#include <vector>

using namespace Vorix;
using namespace VorixTest;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
// What may pass a cap before the client notices: socket buffers on both sides and one read.
constexpr qint64 answerSlack = 16 * mebibyte;
// What a backend offers when nothing stops it.
constexpr qint64 answerOffered = 1024 * mebibyte;
// What a coded answer stands for, decoded (a few megabytes of it go over the connection).
constexpr qint64 codedOffered = 16 * 1024 * mebibyte;
// How long a call of these tests may take: many times what the largest takes on a loaded machine
// (half a minute), so only a call that never ends crosses it.
constexpr int callBoundMs = 600'000;
// Gives the calls of `api` the test's time limits. A cap's worth of data can take longer than a
// user's wait for a page on a loaded machine; what is asked here is how the calls end, not how
// fast the machine runs.
void boundByTheTest(VorixURLSessionAPI& api)
{
    api.setDeadline(std::chrono::milliseconds(callBoundMs));
    api.setIdleTimeout(std::chrono::milliseconds(callBoundMs));
}
// What a call may cost beside the answer it holds: the coded bytes read ahead, a decoder's
// window, the test backend's coder.
constexpr qint64 memorySlack = 48 * mebibyte;
// What a stream nobody reads may cost beside the events waiting for it: the bytes on their way to
// the queue (a window and one slice, a few mebibytes) and Qt's read-ahead, a coded stream's
// decoder window and the test backend's coder.
constexpr qint64 streamSlack = 32 * mebibyte;

bool tooLarge(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AnswerTooLargeError& e) {
        return e.description() == QLatin1String("the service sent an answer too large to read");
    } catch (...) {
    }
    return false;
}

// Reads a connection to its end, handing each piece to `read`; what it failed with, if anything.
std::exception_ptr drained(
    EventStreamConnection& connection, std::function<void(const QByteArray&)> read = {})
{
    std::exception_ptr error;
    QCoro::waitFor([](EventStreamConnection& c, std::exception_ptr& out,
                       std::function<void(const QByteArray&)> read) -> QCoro::Task<void> {
        try {
            while (const std::optional<QByteArray> piece = co_await c.next()) {
                if (read)
                    read(*piece);
            }
        } catch (...) {
            out = std::current_exception();
        }
    }(connection, error, std::move(read)));
    return error;
}

QByteArray whitespace(qsizetype size) { return QByteArray(size, ' '); }

// An answer that reads as a JSON object and as a page of messages.
const QByteArray emptyPage = R"({"messages":[]})";

using VorixTest::ResidentPeak;

// A call whose answer has a cap of its own kind.
struct CappedCall
{
    const char* name;
    QByteArray path;
    AnswerLimit::Kind kind;
    std::function<QCoro::Task<bool>()> call;
    QByteArray method = "GET";
};

QList<CappedCall> cappedCalls(const VorixURLSessionAPI& api)
{
    return {
        { "JSON answer", "/big", AnswerLimit::Kind::json,
            [api]() -> QCoro::Task<bool> {
                co_await api.getJSON(QStringLiteral("/big"));
                co_return true;
            } },
        { "messages page", "/api/agent/sessions/s1/messages", AnswerLimit::Kind::page,
            [api]() -> QCoro::Task<bool> {
                co_await api.getMessagesPage(QStringLiteral("s1"), 50, std::nullopt);
                co_return true;
            } },
        { "polled object", "/api/heartbeat/summary", AnswerLimit::Kind::polledObject,
            [api]() -> QCoro::Task<bool> {
                VorixURLSessionAPI polled = api;
                polled.setAnswerKind(AnswerLimit::Kind::polledObject);
                co_await polled.getJSON(QStringLiteral("/api/heartbeat/summary"));
                co_return true;
            } },
        // Qt starts a request with a body later than a read: the bound on what it reads ahead
        // must reach it all the same.
        { "JSON answer to a write", "/big", AnswerLimit::Kind::json,
            [api]() -> QCoro::Task<bool> {
                co_await api.postJSON(QStringLiteral("/big"), QJsonObject());
                co_return true;
            },
            "POST" },
    };
}

} // namespace

TEST_F(RawClientTest, AnswersPastTheirCapFailAsTheyArrive)
{
    auto api = client(tokens(QStringLiteral("t")));
    // Tens of megabytes go through the loopback per call.
    boundByTheTest(api);
    const QList<CappedCall> capped = cappedCalls(api);
    EndableCalls calls(QStringLiteral("t"));
    const auto run = [&calls](const CappedCall& c) {
        const auto call = calls.start(c.call());
        calls.waitAll(callBoundMs);
        return call;
    };
    for (const CappedCall& c : capped) {
        SCOPED_TRACE(c.name);
        const qint64 cap = AnswerLimit::bytes(c.kind);
        // Without a declared length: stopped by what arrived.
        backend().reset();
        BackendReply endless = BackendReply::endless(
            "{\"items\": [", whitespace(64 * 1024), answerOffered, uncompressed);
        backend().route(c.method, c.path, endless);
        auto call = run(c);
        ASSERT_TRUE(call->ended) << "the call did not end";
        ASSERT_TRUE(call->outcome.failed());
        EXPECT_TRUE(tooLarge(call->outcome.error)) << describe(call->outcome.error).toStdString();
        // The writer may still be blocked on a full socket: give it a moment to see the close.
        QTest::qWait(100);
        EXPECT_GT(endless.written->load(), cap - answerSlack);
        EXPECT_LT(endless.written->load(), cap + answerOverrun())
            << "the transfer went on past the cap";

        // With a declared length past the cap: stopped at the head.
        backend().reset();
        backend().route(c.method, c.path, uncompressedAnswer(emptyPage + whitespace(cap)));
        call = run(c);
        ASSERT_TRUE(call->ended) << "the call did not end";
        ASSERT_TRUE(call->outcome.failed());
        EXPECT_TRUE(tooLarge(call->outcome.error)) << describe(call->outcome.error).toStdString();

        // Just under the cap is an answer like any other.
        backend().reset();
        backend().route(
            c.method, c.path, uncompressedAnswer(emptyPage + whitespace(cap - emptyPage.size())));
        call = run(c);
        ASSERT_TRUE(call->ended) << "the call did not end";
        EXPECT_FALSE(call->outcome.failed()) << describe(call->outcome.error).toStdString();
    }
}

TEST_F(RawClientTest, CodedAnswersPastTheirCapFailWithBoundedMemory)
{
    // A few bytes of a coded answer stand for gigabytes: the cap counts them as they are decoded,
    // so the call fails at the cap, and the memory the call costs stays near the cap.
    auto api = client(tokens(QStringLiteral("t")));
    // The backend codes what it offers as it goes.
    boundByTheTest(api);
    const QList<CappedCall> calls = cappedCalls(api);
    const struct
    {
        BodyCoding coding;
        const CappedCall& call;
    } cases[] = {
        { BodyCoding::gzip, calls[0] },
        { BodyCoding::deflate, calls[1] },
        { BodyCoding::brotli, calls[0] },
        { BodyCoding::brotli, calls[1] },
        { BodyCoding::zstd, calls[0] },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codingName(c.coding).constData()) + " " + c.call.name);
        backend().reset();
        backend().route(c.call.method, c.call.path,
            encodedReply(BackendReply::endless(
                             "{\"items\": [", whitespace(mebibyte), codedOffered, uncompressed),
                c.coding));
        ResidentPeak resident;
        const auto outcome = awaitResult(c.call.call());
        ASSERT_TRUE(outcome.failed());
        EXPECT_TRUE(tooLarge(outcome.error)) << describe(outcome.error).toStdString();
        if (residentMemoryFollowsTheHeap)
            EXPECT_LT(resident.growth(), AnswerLimit::bytes(c.call.kind) + memorySlack);
    }

    // Just under the cap, decoded, is an answer like any other.
    backend().reset();
    backend().route("GET", calls[0].path,
        encodedReply(uncompressedAnswer(emptyPage
                         + whitespace(AnswerLimit::bytes(calls[0].kind) - emptyPage.size())),
            BodyCoding::gzip));
    const auto read = awaitResult(calls[0].call());
    EXPECT_FALSE(read.failed()) << describe(read.error).toStdString();
}

TEST_F(RawClientTest, AnEndlessEventLineEndsTheStream)
{
    const qint64 cap = AnswerLimit::bytes(AnswerLimit::Kind::eventLine);
    BackendReply endless = BackendReply::endless(": hello\n\ndata: {\"type\": \"x\", \"text\": \"",
        QByteArray(64 * 1024, 'a'), answerOffered, "text/event-stream");
    backend().route("GET", "/api/agent/sessions/events/stream", endless);
    const auto outcome
        = collect(client(tokens(QStringLiteral("t"))).streamChatSessionEvents(std::nullopt));
    EXPECT_TRUE(tooLarge(outcome.error));
    QTest::qWait(100);
    EXPECT_LT(endless.written->load(), cap + answerOverrun());

    // The same line a little under the cap, ended, is read.
    backend().reset();
    QByteArray line = "data: {\"type\": \"session_updated\", \"session_id\": \"s1\", \"pad\": \""
        + QByteArray(cap - 200, 'a') + "\"}\n\n";
    backend().route("GET", "/api/agent/sessions/events/stream",
        BackendReply::eventStream(QList<StreamChunk> { { line, 0 } }));
    const auto read
        = collect(client(tokens(QStringLiteral("t"))).streamChatSessionEvents(std::nullopt));
    EXPECT_FALSE(read.error) << describe(read.error).toStdString();
}

// How an event stream's bytes come over the connection: plain or in a coding, in chunks or up to
// the connection's close, as the answer to a read or to a write with a body (the message stream's
// POST). Qt starts a request with a body later than one without, which once cost a plain stream
// the bound on what the client reads ahead of its reader.
struct StreamWire
{
    std::optional<BodyCoding> coding;
    bool closeDelimited = false;
    bool write = false;

    std::string name() const
    {
        return std::string(coding ? codingName(*coding).constData() : "plain")
            + (closeDelimited ? " close-delimited" : " chunked") + (write ? " write" : " read");
    }
    BackendReply sent(BackendReply reply) const
    {
        reply.closeDelimited = closeDelimited;
        return coding ? encodedReply(std::move(reply), *coding) : reply;
    }
    QByteArray verb() const { return write ? "POST" : "GET"; }
};

// Plain bytes in every framing and for both kinds of request; each coding once, the framings and
// kinds in turn (a coded stream's bytes on the wire are few whatever carries them).
QList<StreamWire> everyStreamWire()
{
    QList<StreamWire> wires;
    for (const bool closeDelimited : { false, true }) {
        for (const bool write : { false, true })
            wires.append({ std::nullopt, closeDelimited, write });
    }
    int turn = 0;
    for (const BodyCoding coding : everyBodyCoding) {
        wires.append({ coding, turn % 2 == 1, turn / 2 % 2 == 1 });
        ++turn;
    }
    return wires;
}

TEST_F(RawClientTest, EventStreamsStopAtTheirCaps)
{
    // The caps of an event stream count its bytes decoded, whatever carries them: an endless line
    // and a flood nobody reads end the stream as too large, with a few coded bytes as with many
    // plain ones, and the process holds no more than the events waiting and what is on its way.
    const qint64 eventQueue = AnswerLimit::bytes(AnswerLimit::Kind::eventQueue);
    for (const StreamWire& wire : everyStreamWire()) {
        SCOPED_TRACE(wire.name());
        backend().reset();
        const QByteArray linePath
            = wire.write ? "/api/agent/message-stream" : "/api/agent/sessions/events/stream";
        backend().route(wire.verb(), linePath,
            wire.sent(BackendReply::endless(": hello\n\ndata: {\"type\": \"x\", \"text\": \"",
                QByteArray(mebibyte, 'a'), codedOffered, "text/event-stream")));
        std::optional<ResidentPeak> resident(std::in_place);
        const VorixURLSessionAPI api = client(tokens(QStringLiteral("t")));
        const std::exception_ptr lineError = wire.write
            ? collect(
                api.streamMessage(QStringLiteral("hi"), {}, std::nullopt, false, std::nullopt))
                  .error
            : collect(api.streamChatSessionEvents(std::nullopt)).error;
        EXPECT_TRUE(tooLarge(lineError)) << describe(lineError).toStdString();
        // A line held by the reader, and what arrived behind it.
        if (residentMemoryFollowsTheHeap)
            EXPECT_LT(resident->growth(),
                AnswerLimit::bytes(AnswerLimit::Kind::eventLine) + eventQueue + memorySlack);

        // Each coded piece the backend sends stands for nearly all the queue's cap, and the first
        // has a moment to reach the queue before the next: a client that decoded the next at
        // once, whatever it holds already, would hold nearly two caps. (The moment only lets
        // that fault show; a client that keeps to its bound does so at any pace.) Plain events
        // come as a backend writes them, a few at a time, as fast as the connection takes them.
        const QByteArray ping("data: {\"type\": \"ping\"}\n\n");
        const QByteArray piece = wire.coding
            ? ping.repeated((eventQueue - 4 * mebibyte) / ping.size())
            : ping.repeated(2048);
        BackendReply flood = BackendReply::endless(
            piece, piece, wire.coding ? codedOffered : answerOffered, "text/event-stream");
        if (wire.coding)
            flood.chunks->append({ QByteArray(), 500 });
        backend().route(wire.verb(), "/flood", wire.sent(flood));
        resident.emplace();
        EventStreamConnection connection(api,
            EventStreamConnection::Request { QStringLiteral("/flood"), {}, wire.verb(),
                wire.write ? std::optional<QByteArray>("{}") : std::nullopt });
        ASSERT_TRUE(QTest::qWaitFor([&] { return connection.hasEnded(); }, 60000));
        if (residentMemoryFollowsTheHeap)
            EXPECT_LT(resident->growth(), eventQueue + streamSlack);
        const std::exception_ptr error = drained(connection);
        EXPECT_TRUE(tooLarge(error)) << describe(error).toStdString();
        if (!wire.coding) {
            // The transfer stopped as the bytes arrived: what the backend could write stays near
            // the cap, not at what it offered.
            QTest::qWait(100);
            EXPECT_LT(flood.written->load(), eventQueue + answerOverrun());
        }
    }
}

TEST_F(RawClientTest, EventStreamsReadSlowlyHoldOnlyWhatIsOnItsWay)
{
    // A reader slower than the stream, which holds its thread while events wait (as the chat's
    // reader does): the stream's bytes wait in the socket once the few mebibytes on their way to
    // it are full, plain or coded, whatever carries them, so it reads every event and the
    // process holds no more than that, however far the stream outruns it.
    const QByteArray delta(
        "data: {\"type\": \"segment.text.delta\", \"delta\": \"" + QByteArray(64, 'a') + "\"}\n\n");
    const qint64 offered = 2 * AnswerLimit::bytes(AnswerLimit::Kind::eventQueue);
    for (const StreamWire& wire : everyStreamWire()) {
        SCOPED_TRACE(wire.name());
        backend().reset();
        const QByteArray piece = delta.repeated(512);
        BackendReply flood
            = BackendReply::endless(QByteArray(), piece, offered, "text/event-stream");
        backend().route(wire.verb(), "/flood", wire.sent(flood));
        ResidentPeak resident;
        EventStreamConnection connection(client(tokens(QStringLiteral("t"))),
            EventStreamConnection::Request { QStringLiteral("/flood"), {}, wire.verb(),
                wire.write ? std::optional<QByteArray>("{}") : std::nullopt });
        ServerSentEventLineSplitter splitter;
        qint64 events = 0;
        const std::exception_ptr error = drained(connection, [&](const QByteArray& chunk) {
            // Each event parsed, as the message stream's reader parses it.
            splitter.append(chunk);
            while (const auto line = splitter.nextLine())
                events += ChatStreamParser::parseLine(*line).has_value();
        });
        EXPECT_FALSE(error) << describe(error).toStdString();
        EXPECT_EQ(events, (offered + piece.size() - 1) / piece.size() * 512);
        if (residentMemoryFollowsTheHeap)
            EXPECT_LT(resident.growth(), streamSlack);
    }
}

TEST_F(RawClientTest, CodedAnswersSideBySideShareOneBudget)
{
    // Six compressed pages at once, each standing for more than its cap and pausing just below
    // it: the bytes they decode count against one budget for the process, so together they cost
    // the budget and about two pages' caps (the oldest page's, which is never held back, and the
    // one before it, whose memory the allocator keeps a while), not six caps.
    auto api = client(tokens(QStringLiteral("t")));
    // The budget decodes the pages about one after another, a few seconds of inflating each.
    boundByTheTest(api);
    EndableCalls calls(QStringLiteral("t"));
    // Were the oldest holder held back, no answer could end and give bytes back.
    const auto waitOnEachOther = [] { return DecodedBytesBudget::oldestWaits(); };
    constexpr int answers = 6;
    const qint64 pageCap = AnswerLimit::bytes(AnswerLimit::Kind::page);
    const qint64 jsonCap = AnswerLimit::bytes(AnswerLimit::Kind::json);
    const auto path = [](const char* kind, int i) { return kind + QByteArray::number(i); };
    const QByteArray nearlyAll = R"({"messages": [)" + whitespace(pageCap - 2 * mebibyte);
    const QByteArray wholeAnswer = emptyPage + whitespace(jsonCap - emptyPage.size());
    for (int i = 0; i < answers; ++i) {
        BackendReply bomb
            = BackendReply::eventStream({ { nearlyAll, 0 }, { whitespace(4 * mebibyte), 1'500 } });
        bomb.contentType = uncompressed;
        backend().route("GET", "/api/agent/sessions/" + path("s", i) + "/messages",
            encodedReply(bomb, BodyCoding::gzip));
        backend().route("GET", path("/whole/", i),
            encodedReply(uncompressedAnswer(wholeAnswer), BodyCoding::gzip));
    }
    ResidentPeak resident;
    std::vector<std::shared_ptr<const EndedCall<ChatMessagesPage>>> bombs;
    for (int i = 0; i < answers; ++i) {
        bombs.push_back(
            calls.start(api.getMessagesPage(QString::fromLatin1(path("s", i)), 50, std::nullopt)));
    }
    bool ended = calls.waitAll(callBoundMs, waitOnEachOther);
    ASSERT_FALSE(waitOnEachOther()) << "the oldest answer waits for bytes the others hold";
    ASSERT_TRUE(ended) << "a page did not end";
    for (const auto& bomb : bombs)
        EXPECT_TRUE(tooLarge(bomb->outcome.error)) << describe(bomb->outcome.error).toStdString();
    if (residentMemoryFollowsTheHeap)
        EXPECT_LT(resident.growth(), DecodedBytesBudget::total + 2 * pageCap + memorySlack);

    // Answers just under their cap, side by side, all arrive: the budget holds some back while
    // others end, never for good.
    std::vector<std::shared_ptr<const EndedCall<QJsonObject>>> wholes;
    for (int i = 0; i < answers; ++i)
        wholes.push_back(calls.start(api.getJSON(QString::fromLatin1(path("/whole/", i)))));
    ended = calls.waitAll(callBoundMs, waitOnEachOther);
    ASSERT_FALSE(waitOnEachOther()) << "the oldest answer waits for bytes the others hold";
    ASSERT_TRUE(ended) << "an answer did not end";
    for (const auto& whole : wholes)
        EXPECT_FALSE(whole->outcome.failed()) << describe(whole->outcome.error).toStdString();
    EXPECT_EQ(DecodedBytesBudget::held(), 0);
}
