// The launch against the loopback test backend: the session open last time is opened again, and
// its newest page is asked for together with the session list, not after the list's answer.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/LastOpenSession.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Support/UserDefaults.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"
#include "support/TextPrinters.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using VorixTest::BackendReply;
using VorixTest::ChatBackendRoutes;
using VorixTest::RecordedRequest;
using VorixTest::TestBackend;

bool isPage(const RecordedRequest& request)
{
    return request.path.startsWith("/api/agent/sessions/") && request.path.endsWith("/messages");
}

class ChatLaunch : public ::testing::Test
{
protected:
    TestBackend& backend = TestBackend::shared();
    ChatBackendRoutes routes { ChatBackendRoutes::Options { true, 400, 5, false } };
    QTemporaryDir dir;
    Vorix::UserDefaults defaults { dir.path() + QStringLiteral("/defaults.ini") };
    const QString backendURL = backend.baseUrl().toString();
    std::unique_ptr<ChatController> controller;
    // Whether each list answer was held until a message page had been asked for.
    std::shared_ptr<QList<bool>> listSawPage = std::make_shared<QList<bool>>();
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();

    void SetUp() override
    {
        backend.reset();
        routes.install(backend);
        // The session list as the demo has it, answered once a message page has been asked for
        // (or after a while without one): a page that waits for the list's answer comes too late.
        QJsonArray rows;
        for (const QString& id : routes.sessionIDs())
            rows.append(routes.session(id));
        const QByteArray list = QJsonDocument(
            QJsonObject { { "sessions", rows }, { "cursor", QJsonValue() },
                { "has_more",
                    false } }).toJson(QJsonDocument::Compact);
        backend.route("GET", "/api/agent/sessions",
            [this, list, seen = listSawPage, lock = lock](const RecordedRequest&) {
                const QDeadlineTimer deadline(10000);
                bool paged = false;
                while (!paged && !deadline.hasExpired()) {
                    const QList<RecordedRequest> received = backend.requests();
                    paged = std::any_of(received.cbegin(), received.cend(), isPage);
                    if (!paged)
                        QThread::msleep(2);
                }
                std::lock_guard guard(*lock);
                seen->append(paged);
                return BackendReply::json(list);
            });
    }
    void TearDown() override
    {
        controller.reset();
        backend.reset();
    }

    void launch()
    {
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), QStringLiteral("token"));
        ChatController::Services services = ChatController::backendServices(raw,
            Vorix::VorixAPIClientFactory::makeClient(backend.baseUrl(), QStringLiteral("token")));
        services.lastOpenSession = std::make_shared<LastOpenSession>(defaults, backendURL);
        controller = std::make_unique<ChatController>(std::move(services),
            ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        controller->setTimings({ 50, 100, 1000 });
        QCoro::waitFor(controller->loadAtLaunch());
        ASSERT_TRUE(controller->didLoadAtLaunch());
    }

    // The requests of the launch, up to the live-event stream it opens at its end.
    QStringList launchRequests() const
    {
        QStringList targets;
        for (const RecordedRequest& request : backend.requests()) {
            if (request.path.endsWith("/events/stream"))
                break;
            targets.append(QString::fromUtf8(request.target));
        }
        return targets;
    }
    QStringList bodies() const
    {
        QStringList result;
        for (const ChatMessageDisplay& m : controller->activeTranscript()->messages())
            result.append(m.body);
        return result;
    }
};

} // namespace

TEST_F(ChatLaunch, TheSessionOpenLastTimeIsAskedForWithTheSessionList)
{
    LastOpenSession(defaults, backendURL).remember(QStringLiteral("demo-trip"));
    launch();

    std::lock_guard guard(*lock);
    EXPECT_EQ(*listSawPage, QList<bool>({ true, true, true }))
        << "every list answer went out after the page had been asked for";
    const QStringList requests = launchRequests();
    ASSERT_EQ(requests.size(), 4) << requests.join(", ").toStdString();
    EXPECT_EQ(requests.filter("/messages"),
        QStringList({ "/api/agent/sessions/demo-trip/messages?limit=15" }))
        << "asked for once, with the list";
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), QStringLiteral("demo-trip"));
    EXPECT_EQ(bodies().value(0), QStringLiteral("Find a hotel near Alfama for 12–15 March."));
    EXPECT_EQ(bodies().size(), 4);

    // The open session is kept for the next start.
    QCoro::waitFor(controller->selectSession(QStringLiteral("demo-report")));
    EXPECT_EQ(LastOpenSession(defaults, backendURL).sessionID(), QStringLiteral("demo-report"));
    EXPECT_EQ(
        LastOpenSession(defaults, QStringLiteral("http://127.0.0.1:1")).sessionID(), std::nullopt)
        << "another backend's session is not one of this backend's";
}

// The session open last time is gone: the launch opens the first session, and the page asked for
// the gone one is not shown.
TEST_F(ChatLaunch, ASessionGoneSinceOpensTheFirstInstead)
{
    LastOpenSession(defaults, backendURL).remember(QStringLiteral("deleted-meanwhile"));
    launch();
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), QStringLiteral("demo-main"));
    EXPECT_EQ(bodies().value(0), QStringLiteral("What can you do?"));
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
    EXPECT_EQ(LastOpenSession(defaults, backendURL).sessionID(), QStringLiteral("demo-main"));
}
