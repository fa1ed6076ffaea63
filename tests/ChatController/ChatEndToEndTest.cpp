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

#include "Core/L10n/VorixL10n.h"
#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"

#include <QFile>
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

    // The token the client holds, and the one a refresh gives.
    std::shared_ptr<QString> token = std::make_shared<QString>(QStringLiteral("token"));

    void SetUp() override
    {
        backend.reset();
        routes.install(backend);
        const auto current = [token = token]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(*token);
        };
        const auto refresh = [token = token]() -> QCoro::Task<std::optional<QString>> {
            *token = QStringLiteral("fresh");
            co_return std::optional<QString>(*token);
        };
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), current, refresh);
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
    EXPECT_EQ(listedIDs().size(), 9);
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

const ChatMessageDisplay* findMessage(const TranscriptStore& store, ChatRole role)
{
    const ChatMessageDisplay* found = nullptr;
    for (const ChatMessageDisplay& m : store.messages())
        if (m.role == role)
            found = &m;
    return found;
}

TEST_F(ChatEndToEnd, AStreamedReplyArrivesWithItsSegmentsAndIsThenStored)
{
    QCoro::waitFor(controller->sendDraft(QStringLiteral("Plan my Friday"), {}));
    TranscriptStore* transcript = controller->activeTranscript();
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 5000);
    const ChatMessageDisplay* reply = findMessage(*transcript, ChatRole::assistant);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->body.startsWith(QStringLiteral("You said: “Plan my Friday”.")));
    ASSERT_TRUE(reply->segments);
    ASSERT_EQ(reply->segments->size(), 3);
    EXPECT_TRUE((*reply->segments)[0].asThinking());
    ASSERT_TRUE((*reply->segments)[1].asToolUse());
    EXPECT_EQ((*reply->segments)[1].asToolUse()->name, QStringLiteral("read_notes"));
    EXPECT_EQ((*reply->segments)[1].asToolUse()->argumentsRaw,
        QStringLiteral("{\"session\":\"current\"}"));
    EXPECT_EQ((*reply->segments)[2].asText()->text, reply->body);
    EXPECT_FALSE(reply->isStreaming);

    // The stored copies come over the live events and take the place of the local ones.
    const auto settled = [&] {
        for (const ChatMessageDisplay& m : transcript->messages())
            if (m.id.startsWith(QLatin1String("stream_")))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 8000);
    EXPECT_EQ(transcript->messages().size(), 6);
    EXPECT_TRUE(controller->pendingStore()->snapshot(QStringLiteral("demo-main")).isEmpty())
        << "the stored message acknowledged its unsent row";
    // The file goes on the store's writer thread.
    controller->pendingStore()->waitForWrites();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("demo-main.json"))));
}

TEST_F(ChatEndToEnd, ADroppedStreamKeepsItsTextAndMarksTheRowFailed)
{
    routes.setReplyScript({ R"({"type":"segment.text.delta","text_delta":"Half an ans"})" }, true);
    QCoro::waitFor(controller->sendDraft(QStringLiteral("hello"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 5000);
    const ChatMessageDisplay* reply
        = findMessage(*controller->activeTranscript(), ChatRole::assistant);
    ASSERT_TRUE(reply);
    EXPECT_EQ(
        controller->activeTranscript()->messages().last().body, QStringLiteral("Half an ans"));
    EXPECT_TRUE(controller->activeTranscript()->lastError().has_value());
    const auto rows
        = controller->pendingStore()->snapshot(QStringLiteral("demo-main")).optimisticRows;
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].status, PendingMessageStore::SendStatus::failed);
}

TEST_F(ChatEndToEnd, AMessageWhoseAnswerNeverCameSaysItWasSent)
{
    // The backend takes the message and the connection closes before a byte of answer: the
    // message may be stored, so the user reads that it was sent, never that the service could
    // not be reached, which would have it sent again.
    backend.route("POST", "/api/agent/message-stream", VorixTest::BackendReply::lostAnswer());
    QCoro::waitFor(controller->sendDraft(QStringLiteral("hello"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 20000);
    const QString noAnswer = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
    EXPECT_EQ(controller->activeTranscript()->lastError(), noAnswer);
    const auto rows
        = controller->pendingStore()->snapshot(QStringLiteral("demo-main")).optimisticRows;
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].status, PendingMessageStore::SendStatus::failed);
    EXPECT_EQ(backend.requests("/api/agent/message-stream").size(), 1);
}

TEST_F(ChatEndToEnd, AnExpiredTokenMidSessionIsRefreshedOnce)
{
    backend.requireBearer("POST", "/api/agent/message-stream", "fresh",
        VorixTest::BackendReply::eventStream(
            QByteArray(
                "data: {\"type\":\"segment.text.delta\",\"text_delta\":\"after refresh\"}\n\n"
                "data: {\"type\":\"done\"}\n\n"),
            16));
    QCoro::waitFor(controller->sendDraft(QStringLiteral("still there?"), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->composerStore()->isStreaming(QStringLiteral("demo-main")), 5000);
    EXPECT_EQ(
        controller->activeTranscript()->messages().last().body, QStringLiteral("after refresh"));
    EXPECT_EQ(backend.requests("/api/agent/message-stream").size(), 2);
    EXPECT_EQ(*token, QStringLiteral("fresh"));
    EXPECT_EQ(controller->activeTranscript()->lastError(), std::nullopt);
}

} // namespace
