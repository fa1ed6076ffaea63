// The chat controller with the real clients when the backend sends more than an answer may hold:
// what is shown stays as it was, the failure is said in plain words, and the live events come back
// by themselves.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/L10n/VorixL10n.h"

#include "Support/AnswerLimit.h"

#include "support/AnswerOverrun.h"
#include "support/ChatBackendRoutes.h"
#include "support/EncodedBody.h"
#include "support/TestBackend.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace {

using VorixTest::BackendReply;
using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;

class ChatAnswerLimit : public ::testing::Test
{
protected:
    ChatBackendRoutes routes { ChatBackendRoutes::Options { false, 400, 5, false } };
    TestBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;

    void SetUp() override
    {
        const QString at = QStringLiteral("2026-02-02T08:00:00Z");
        routes.addSession(QJsonObject { { "id", "s1" }, { "title", "Trip" }, { "type", "topic" },
            { "status", "active" }, { "created_at", at }, { "updated_at", at },
            { "message_count", 0 }, { "round_count", 0 } });
        for (int i = 0; i < 80; ++i)
            routes.addMessage("s1",
                QJsonObject { { "id", QString("msg_%1").arg(i) }, { "session_id", "s1" },
                    { "role", i % 2 ? "assistant" : "user" }, { "content", QString("m%1").arg(i) },
                    { "created_at",
                        QDateTime(QDate(2026, 2, 2), QTime(8, i / 60, i % 60), Qt::UTC)
                            .toString(Qt::ISODate) } });
        routes.install(backend);
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), QStringLiteral("token"));
        controller
            = std::make_unique<ChatController>(ChatController::backendServices(raw,
                                                   Vorix::VorixAPIClientFactory::makeClient(
                                                       backend.baseUrl(), QStringLiteral("token"))),
                ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        controller->setTimings({ 50, 100, 800 });
    }

    void TearDown() override { controller.reset(); }

    QStringList ids()
    {
        QStringList result;
        for (const ChatMessageDisplay& m : controller->activeTranscript()->messages())
            result.append(m.id);
        return result;
    }
};

} // namespace

TEST_F(ChatAnswerLimit, AnOversizedPageChangesNothingShownAndSaysWhy)
{
    QCoro::waitFor(controller->loadAtLaunch());
    QTRY_VERIFY_WITH_TIMEOUT(!ids().isEmpty(), 60000);
    const QStringList before = ids();
    ASSERT_TRUE(controller->activeTranscript()->hasMoreOlderMessages());

    BackendReply endless = BackendReply::endless("{\"messages\": [", QByteArray(64 * 1024, ' '),
        4 * Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::page), "application/vnd.test+json");
    backend.route("GET", "/api/agent/sessions/s1/messages", endless);
    QCoro::waitFor(controller->loadOlderMessages());
    EXPECT_EQ(ids(), before) << "nothing of the oversized page is used";
    ASSERT_TRUE(controller->activeTranscript()->lastError().has_value());
    EXPECT_TRUE(controller->activeTranscript()->lastError()->contains(
        VorixL10n::text(VorixL10n::Key::errorTooLarge)))
        << controller->activeTranscript()->lastError()->toStdString();
    // Every request of the page (the controller may ask again) stopped near the cap: past it by
    // no more than this machine's socket buffers hold and what is on its way in the client. The
    // bytes are read before the requests are counted: a request is recorded before its first
    // byte is written, so one still being answered is counted with what it wrote.
    const qint64 written = endless.written->load();
    const qint64 asked = backend.requests("/api/agent/sessions/s1/messages").size();
    const qint64 eachAtMost
        = Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::page) + VorixTest::answerOverrun();
    EXPECT_LT(written, asked * eachAtMost) << asked << " requests";
}

TEST_F(ChatAnswerLimit, AnEndlessLiveEventLineReconnectsWithTheBackOff)
{
    // Shared with the server's threads, which may still answer after the test body has ended.
    auto streams = std::make_shared<std::atomic<int>>(0);
    backend.route(
        "GET", "/api/agent/sessions/events/stream", [streams](const VorixTest::RecordedRequest&) {
            // The first connection never ends its line; the next ones are ordinary and quiet.
            if ((*streams)++ == 0)
                return BackendReply::endless(": hello\n\ndata: {\"type\": \"",
                    QByteArray(64 * 1024, 'a'),
                    4 * Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::eventLine),
                    "text/event-stream");
            return BackendReply::eventStream(
                QList<VorixTest::StreamChunk> { { ": hello\n\n", 0 } });
        });
    QList<int> delays;
    // Disconnected with the test body, before the controller goes in TearDown.
    QObject receiver;
    QObject::connect(controller.get(), &ChatController::liveEventsReconnectScheduled, &receiver,
        [&](int ms) { delays.append(ms); });
    QCoro::waitFor(controller->loadAtLaunch());
    QTRY_VERIFY_WITH_TIMEOUT(
        backend.requests("/api/agent/sessions/events/stream").size() >= 2, 60000);
    EXPECT_FALSE(delays.isEmpty()) << "the failure went through the back-off";
    backend.reset();
}

TEST_F(ChatAnswerLimit, AStreamAcceptedThenPastItsCapBacksOffLikeAFailedConnect)
{
    // Accepted, then an endless line: the connection worked at first, but the next one will do
    // the same, so it does not start the back-off again. A few coded bytes stand for the line.
    backend.route("GET", "/api/agent/sessions/events/stream",
        VorixTest::encodedReply(
            BackendReply::endless(": hello\n\ndata: {\"type\": \"", QByteArray(1024 * 1024, 'a'),
                4 * Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::eventLine),
                "text/event-stream"),
            VorixTest::BodyCoding::gzip));
    QList<int> delays;
    QObject receiver;
    QObject::connect(controller.get(), &ChatController::liveEventsReconnectScheduled, &receiver,
        [&](int ms) { delays.append(ms); });
    QCoro::waitFor(controller->loadAtLaunch());
    // Each round inflates and reads the line's whole cap, some seconds of work on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delays.size() >= 5; }, 180000)) << delays.size();
    // The timings: the first wait 100 ms, doubling up to 800 ms.
    EXPECT_EQ(delays.mid(0, 5), (QList<int> { 100, 200, 400, 800, 800 }));
    backend.reset();
}
