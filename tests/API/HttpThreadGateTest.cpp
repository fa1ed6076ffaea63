// The read-ahead bound of a request reaches Qt's HTTP thread before any byte of its answer is
// read, however long the thread that started the request takes to set it (every request of the
// clients starts so): the answer then waits in the socket beyond the bound, and the backend can
// write no more than the bound and what loopback's buffers hold.
#include "API/Generated/HttpThreadGate.h"

#include "support/AnswerOverrun.h"
#include "support/TestBackend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace VorixTest;

namespace {

constexpr qint64 gateReadAhead = 1024 * 1024;
// Far more than the bound and every buffer on the way: what the HTTP thread reads unbounded in the
// time the starting thread is held.
constexpr qint64 gateOffered = 1024 * gateReadAhead;

struct GatedRequest
{
    const char* name;
    QByteArray verb;
    bool body;
};

} // namespace

TEST(HttpThreadGate, TheBoundSetAfterAStartHoldsHoweverLateItComes)
{
    TestBackend backend;
    const GatedRequest requests[] = {
        { "a read", "GET", false },
        { "a write with a body", "PUT", true },
        { "a write without one", "POST", false },
    };
    // A fresh manager's first request makes its HTTP thread; the later ones find it and their
    // connection ready, so the head goes out at once.
    QNetworkAccessManager manager;
    for (const GatedRequest& shape : requests) {
        SCOPED_TRACE(shape.name);
        BackendReply endless
            = BackendReply::endless("{\"pad\": \"", QByteArray(64 * 1024, 'a'), gateOffered);
        backend.route(shape.verb, "/endless", endless);
        QNetworkRequest request(backend.baseUrl().toString() + QStringLiteral("/endless"));
        // As the client asks: the answer as it is, and a length for a write without a body.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!shape.body)
            request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        Vorix::HttpThreadGate gate(&manager);
        std::unique_ptr<QNetworkReply> reply(shape.body
                ? manager.sendCustomRequest(request, shape.verb, QByteArray("{}"))
                : manager.sendCustomRequest(request, shape.verb));
        // As every request starts. The starting thread is taken off the processor as it sets the
        // bound, as on a busy machine: a HTTP thread let go before the bound is set reads
        // whatever the socket brings meanwhile.
        gate.startBounded(reply.get(), [&reply] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            reply->setReadBufferSize(gateReadAhead);
        });

        // Read to the bound: the rest waits in the socket.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return reply->bytesAvailable() >= gateReadAhead / 2; }, 60'000));
        QTest::qWait(300);
        EXPECT_LT(endless.written->load(), gateReadAhead + answerOverrun())
            << "the answer was read past its bound";
        reply->abort();
    }
}
