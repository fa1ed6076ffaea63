// Answers past their cap: the transfer stops as the bytes arrive (the backend's count of bytes
// written stays near the cap, not at what it offered), and the call fails with the one clear error.
#include "RawClientFixture.h"
#include "StreamCollect.h"

#include "API/EventStreamConnection.h"

#include "Support/AnswerLimit.h"
#include "Support/AnswerTooLargeError.h"
#include "Support/VorixError.h"

#include <QTest>

using namespace Vorix;
using namespace VorixTest;

namespace {

constexpr qint64 answerMebibyte = 1024 * 1024;
// What may pass a cap before the client notices: socket buffers on both sides and one read.
constexpr qint64 answerSlack = 16 * answerMebibyte;
// What a backend offers when nothing stops it.
constexpr qint64 answerOffered = 1024 * answerMebibyte;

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

QByteArray whitespace(qsizetype size) { return QByteArray(size, ' '); }

} // namespace

TEST_F(RawClientTest, AnswersPastTheirCapFailAsTheyArrive)
{
    const auto api = client(tokens(QStringLiteral("t")));
    struct Case
    {
        const char* name;
        QByteArray path;
        AnswerLimit::Kind kind;
        std::function<QCoro::Task<bool>()> call;
        // The backend compresses JSON (a small body that inflates without end) but not a type
        // it does not know.
        QByteArray contentType;
    };
    const auto json = [&]() -> QCoro::Task<bool> {
        co_await api.getJSON(QStringLiteral("/big"));
        co_return true;
    };
    const auto page = [&]() -> QCoro::Task<bool> {
        co_await api.getMessagesPage(QStringLiteral("s1"), 50, std::nullopt);
        co_return true;
    };
    const QList<Case> cases {
        { "JSON answer", "/big", AnswerLimit::Kind::json, json, "application/vnd.test+json" },
        { "compressed JSON answer", "/big", AnswerLimit::Kind::json, json, "application/json" },
        { "messages page", "/api/agent/sessions/s1/messages", AnswerLimit::Kind::page, page,
            "application/vnd.test+json" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 cap = AnswerLimit::bytes(c.kind);
        // Without a declared length: stopped by what arrived.
        backend().reset();
        BackendReply endless = BackendReply::endless(
            "{\"items\": [", whitespace(64 * 1024), answerOffered, c.contentType);
        backend().route("GET", c.path, endless);
        auto outcome = awaitResult(c.call());
        ASSERT_TRUE(outcome.failed());
        EXPECT_TRUE(tooLarge(outcome.error)) << describe(outcome.error).toStdString();
        // The writer may still be blocked on a full socket: give it a moment to see the close.
        QTest::qWait(100);
        // What the backend wrote counts before its compression, so only a plain body tells how
        // far the transfer went.
        if (c.contentType != "application/json") {
            EXPECT_GT(endless.written->load(), cap - answerSlack);
            EXPECT_LT(endless.written->load(), cap + answerSlack) << "the transfer went on past the cap";
        }

        // With a declared length past the cap: stopped at the head.
        backend().reset();
        backend().route("GET", c.path, BackendReply::json("{}" + whitespace(cap)));
        outcome = awaitResult(c.call());
        ASSERT_TRUE(outcome.failed());
        EXPECT_TRUE(tooLarge(outcome.error)) << describe(outcome.error).toStdString();

        // Just under the cap is an answer like any other.
        backend().reset();
        backend().route("GET", c.path, BackendReply::json("{}" + whitespace(cap - 16)));
        outcome = awaitResult(c.call());
        EXPECT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    }
}

TEST_F(RawClientTest, AnEndlessEventLineEndsTheStream)
{
    const qint64 cap = AnswerLimit::bytes(AnswerLimit::Kind::eventLine);
    BackendReply endless = BackendReply::endless(
        ": hello\n\ndata: {\"type\": \"x\", \"text\": \"", QByteArray(64 * 1024, 'a'), answerOffered,
        "text/event-stream");
    backend().route("GET", "/api/agent/sessions/events/stream", endless);
    const auto outcome = collect(client(tokens(QStringLiteral("t"))).streamChatSessionEvents(std::nullopt));
    EXPECT_TRUE(tooLarge(outcome.error));
    QTest::qWait(100);
    EXPECT_LT(endless.written->load(), cap + answerSlack);

    // The same line a little under the cap, ended, is read.
    backend().reset();
    QByteArray line = "data: {\"type\": \"session_updated\", \"session_id\": \"s1\", \"pad\": \""
        + QByteArray(cap - 200, 'a') + "\"}\n\n";
    backend().route("GET", "/api/agent/sessions/events/stream",
        BackendReply::eventStream(QList<StreamChunk> { { line, 0 } }));
    const auto read = collect(client(tokens(QStringLiteral("t"))).streamChatSessionEvents(std::nullopt));
    EXPECT_FALSE(read.error) << describe(read.error).toStdString();
}

TEST_F(RawClientTest, EventsNobodyReadsAreBoundedToo)
{
    // A flood of small events while the reader is busy elsewhere: the connection stops at the cap
    // of bytes waiting instead of holding everything the backend sends.
    const qint64 cap = AnswerLimit::bytes(AnswerLimit::Kind::eventQueue);
    BackendReply flood = BackendReply::endless(
        "", QByteArray("data: {\"type\": \"ping\"}\n\n").repeated(2048), answerOffered, "text/event-stream");
    backend().route("GET", "/flood", flood);
    EventStreamConnection connection(client(tokens(QStringLiteral("t"))),
        EventStreamConnection::Request { QStringLiteral("/flood"), {}, "GET", std::nullopt });
    QTRY_VERIFY_WITH_TIMEOUT(connection.hasEnded(), 20000);
    QTest::qWait(100);
    EXPECT_LT(flood.written->load(), cap + answerSlack);
    std::exception_ptr error;
    QCoro::waitFor([](EventStreamConnection& c, std::exception_ptr& out) -> QCoro::Task<void> {
        try {
            while (co_await c.next()) { }
        } catch (...) {
            out = std::current_exception();
        }
    }(connection, error));
    EXPECT_TRUE(tooLarge(error));
}
