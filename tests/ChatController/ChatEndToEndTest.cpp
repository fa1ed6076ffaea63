// The chat controller with the real backend clients against the loopback test backend: the
// session list loads, sessions are created, renamed, coloured, archived, restored and deleted,
// and live events reach the right store.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;

class ChatEndToEnd : public ::testing::Test
{
protected:
    TestBackend& backend = TestBackend::shared();
    ChatBackendRoutes routes { ChatBackendRoutes::Options { true, 400, 5, false } };
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;

    void SetUp() override
    {
        backend.reset();
        routes.install(backend);
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), QStringLiteral("token"));
        controller
            = std::make_unique<ChatController>(ChatController::backendServices(raw,
                                                   Vorix::VorixAPIClientFactory::makeClient(
                                                       backend.baseUrl(), QStringLiteral("token"))),
                ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        controller->setTimings({ 50, 100, 1000 });
        QCoro::waitFor(controller->loadAtLaunch());
    }

    void TearDown() override
    {
        controller.reset();
        backend.reset();
    }

    QStringList listedIDs() const
    {
        QStringList ids;
        for (const ChatSessionSummary& s : controller->sessionListStore()->sessions())
            ids.append(s.id);
        return ids;
    }
    const ChatSessionSummary* row(const QString& id) const
    {
        for (const ChatSessionSummary& s : controller->sessionListStore()->sessions())
            if (s.id == id)
                return &s;
        return nullptr;
    }
};

TEST_F(ChatEndToEnd, TheSessionListAndTheSelectedSessionLoad)
{
    ASSERT_TRUE(controller->didLoadAtLaunch());
    EXPECT_EQ(listedIDs().first(), QStringLiteral("demo-main")) << "main sessions come first";
    EXPECT_EQ(listedIDs().size(), 6);
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), QStringLiteral("demo-main"));
    const auto& messages = controller->activeTranscript()->messages();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages.first().body, QStringLiteral("What can you do?"));
    EXPECT_EQ(messages.last().modelName, QStringLiteral("claude-sonnet"));
    EXPECT_FALSE(controller->activeTranscript()->isLoading());

    QCoro::waitFor(controller->selectSession(QStringLiteral("demo-digest")));
    EXPECT_EQ(controller->sessionListStore()->selectedSidebarTab(), SidebarSessionTab::agent);
    EXPECT_EQ(controller->activeTranscript()->messages().size(), 2);
}

TEST_F(ChatEndToEnd, SessionsAreCreatedChangedArchivedRestoredAndDeleted)
{
    const auto created = QCoro::waitFor(controller->createSession());
    ASSERT_TRUE(created)
        << controller->activeTranscript()->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(created->type, QStringLiteral("topic"));
    EXPECT_EQ(controller->sessionListStore()->selectedSessionID(), created->id);

    QCoro::waitFor(controller->renameSession(created->id, QStringLiteral("  Plans \n")));
    QCoro::waitFor(controller->setSessionColorLabel(created->id, SessionColorLabel::orange));
    QCoro::waitFor(controller->setSessionEmoji(created->id, QStringLiteral(" 🎯 ")));
    ASSERT_TRUE(row(created->id));
    EXPECT_EQ(row(created->id)->title, QStringLiteral("Plans"));
    EXPECT_EQ(row(created->id)->colorLabel, SessionColorLabel::orange);
    EXPECT_EQ(row(created->id)->emoji, QStringLiteral("🎯"));
    EXPECT_EQ(routes.session(created->id).value(QStringLiteral("color_label")).toString(),
        QStringLiteral("orange"));
    QCoro::waitFor(controller->setSessionColorLabel(created->id, std::nullopt));
    EXPECT_FALSE(routes.session(created->id).contains(QStringLiteral("color_label")))
        << "clearing sends an explicit null";

    QCoro::waitFor(controller->archiveSession(created->id));
    ASSERT_TRUE(row(created->id));
    EXPECT_EQ(row(created->id)->sidebarTab(), SidebarSessionTab::archived);
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
    QCoro::waitFor(controller->restoreSession(created->id));
    EXPECT_EQ(row(created->id)->status, QStringLiteral("active"));
    QCoro::waitFor(controller->deleteSession(created->id));
    EXPECT_EQ(row(created->id), nullptr);
    EXPECT_FALSE(routes.sessionIDs().contains(created->id));
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
}

TEST_F(ChatEndToEnd, AFailedRenameIsPutBackWithTheBackendsReason)
{
    QCoro::waitFor(controller->renameSession(QStringLiteral("gone"), QStringLiteral("x")));
    const std::optional<QString> error = controller->activeTranscript()->lastError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("rename failed: "))) << error->toStdString();
}

TEST_F(ChatEndToEnd, LiveEventsReachTheRightStore)
{
    QJsonObject message { { "id", "msg_live1" }, { "role", "assistant" },
        { "session_id", "demo-main" }, { "content", "Pushed from elsewhere" },
        { "created_at", "2030-01-01T00:00:00Z" } };
    routes.pushLiveEvent(
        { { "type", "message.appended" }, { "session_id", "demo-main" }, { "message", message } });
    routes.pushLiveEvent(
        { { "type", "message.appended" }, { "session_id", "demo-trip" }, { "message", message } });
    routes.pushLiveEvent({ { "type", "session.metadata_updated" }, { "session_id", "demo-trip" },
        { "title", "Lisbon, March" }, { "running_since", "2030-01-01T00:00:00Z" } });
    const auto hasPushed = [&] {
        const auto& messages = controller->activeTranscript()->messages();
        return !messages.isEmpty()
            && messages.last().body == QLatin1String("Pushed from elsewhere");
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasPushed(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(row(QStringLiteral("demo-trip"))->title,
        std::optional<QString>(QStringLiteral("Lisbon, March")), 5000);
    EXPECT_TRUE(row(QStringLiteral("demo-trip"))->isRunning());
    EXPECT_TRUE(controller->registry()->store(QStringLiteral("demo-trip"))->messages().isEmpty())
        << "a message of another session changes no transcript";
}

} // namespace
