// What the application keeps for a signed-in account belongs to that account at its backend. Ada
// leaves a reply streaming, a follow-up queued behind it and a draft typed, and signs out; Bob
// signs in to the same backend: his window shows none of Ada's messages or text and nothing of
// hers goes out with his token. Ada signs in again and finds her draft as she left it, and her
// follow-up goes out, with her token. Tried as the application puts it together: the root view,
// the shell the factory builds, the test backend's record of every request with its token, and
// the state folder's files.
#include "App/GeneratedAuthAPIClient.h"
#include "App/ShellFactory.h"
#include "Core/Auth/AccountStorage.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Support/StateFolder.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Shell/VorixRootView.h"

#include "support/ChatBackendRoutes.h"
#include "support/EventLoopTurns.h"
#include "support/PrivateHome.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace accountState {

using VorixTest::BackendReply;
using VorixTest::RecordedRequest;
using VorixTest::TestBackend;

constexpr int accountWaitMs = 60000;
constexpr const char* replyStream = "/api/agent/message-stream";

const QString adasFirst = QStringLiteral("First question from Ada");
const QString adasFollowUp = QStringLiteral("Follow-up queued by Ada");
const QString adasDraft = QStringLiteral("Draft typed by Ada");

BackendReply jsonReply(const QJsonObject& object, int status = 200)
{
    return BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// Sign-in gives the user of the e-mail "tok-<name>"; the current user is read from the token.
void addAccountRoutes(TestBackend& backend)
{
    backend.route("POST", "/api/auth/login", [](const RecordedRequest& request) {
        const QString email = QJsonDocument::fromJson(request.body)
                                  .object()
                                  .value(QStringLiteral("email"))
                                  .toString();
        return jsonReply({ { QStringLiteral("access_token"),
                               QStringLiteral("tok-") + email.section(u'@', 0, 0) },
            { QStringLiteral("owner"), QStringLiteral("user:") + email },
            { QStringLiteral("token_type"), QStringLiteral("bearer") } });
    });
    backend.route("GET", "/api/auth/me", [](const RecordedRequest& request) {
        const QByteArray bearer = request.header("Authorization").value_or(QByteArray());
        if (!bearer.startsWith("Bearer tok-"))
            return jsonReply(
                { { QStringLiteral("detail"), QStringLiteral("invalid_token") } }, 401);
        const QString email = QString::fromLatin1(bearer.mid(11)) + QStringLiteral("@example.com");
        return jsonReply({ { QStringLiteral("owner"), QStringLiteral("user:") + email },
            { QStringLiteral("email"), email },
            { QStringLiteral("roles"), QJsonArray { QStringLiteral("user") } },
            { QStringLiteral("authenticated"), true } });
    });
    backend.route("GET", "/api/client-compat", BackendReply::json(R"({"blocked":false})"));
}

// The signed-in window's chat as the user sees it.
struct ShownChat
{
    VorixRootView& root;

    PlaceholderShell* shell() const
    {
        return root.branch() == VorixRootView::Branch::shell ? root.findChild<PlaceholderShell*>()
                                                             : nullptr;
    }
    ChatController* chat() const { return shell() ? shell()->controllers().chat : nullptr; }
    CenterChatView* view() const { return shell() ? shell()->desktopChat() : nullptr; }
    ComposerTextInput* input() const { return view()->composer()->input(); }
    QString composerText() const { return PlainTextField::textOf(input()); }

    // The shell of a new sign-in, its first loads ended and the open session's rows shown.
    bool loaded() const
    {
        return QTest::qWaitFor(
            [&] {
                return chat() && chat()->didLoadAtLaunch()
                    && chat()->sessionListStore()->selectedSessionID() && view()
                    && view()->transcript()->rowCount() > 0;
            },
            accountWaitMs);
    }

    // The login view shown, and the signed-out shell gone with everything it held.
    bool gone() const
    {
        return QTest::qWaitFor(
            [&] {
                return root.branch() == VorixRootView::Branch::login
                    && root.findChildren<PlaceholderShell*>().isEmpty();
            },
            accountWaitMs);
    }

    void type(const QString& text) const
    {
        input()->setFocus();
        QTest::keyClicks(input(), text);
    }
    void typeAndSend(const QString& text) const
    {
        type(text);
        QTest::keyClick(input(), Qt::Key_Return);
    }

    // Each transcript row as it is read out: who wrote it, when, its first line.
    QStringList rows() const
    {
        QStringList names;
        TranscriptView* transcript = view()->transcript();
        for (int row = 0; row < transcript->rowCount(); ++row)
            names << transcript->rowAccessibleName(row);
        return names;
    }
};

bool signIn(AuthController& auth, const char* email)
{
    return QCoro::waitFor(auth.signIn(QString::fromUtf8(email), QStringLiteral("password1")));
}

// Every file under `folder` whose bytes hold `text`.
QStringList filesHolding(const QString& folder, const QString& text)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found << file.fileName();
    }
    return found;
}

// The tokens that requests carrying `text` went out with.
QList<QByteArray> tokensSending(const TestBackend& backend, const QString& text)
{
    QList<QByteArray> tokens;
    for (const RecordedRequest& request : backend.requests()) {
        if (request.body.contains(text.toUtf8()))
            tokens << request.header("Authorization").value_or(QByteArray());
    }
    return tokens;
}

} // namespace accountState

using namespace accountState;

TEST(AccountState, WhatOneAccountLeftIsNeitherShownNorSentForAnother)
{
    // The state folder (pending sends and everything else kept) of this test alone.
    VorixTest::PrivateHome home;
    ShellModules::registerAll();
    TestBackend& backend = TestBackend::shared();
    backend.reset();
    VorixTest::ChatBackendRoutes routes(
        { .seed = true, .liveConnectionMs = 6000, .replyPieceMs = 20, .activity = false });
    routes.install(backend);
    addAccountRoutes(backend);

    Vorix::UserDefaults defaults(VorixTest::temporaryFolder() + QStringLiteral("/defaults.ini"));
    AuthController auth(&GeneratedAuthAPIClient::make, std::make_unique<InMemoryTokenStore>(),
        backend.baseUrl().toString(), std::nullopt, &defaults);
    VorixRootView root(&auth,
        [](AuthController* signedIn) -> QWidget* { return ShellFactory::makeShell(signedIn); });
    root.resize(1280, 800);
    root.show();
    auth.startInitialRestore();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root.branch() == VorixRootView::Branch::login; }, accountWaitMs));
    const ShownChat shown { root };

    // Ada: a reply streaming (held at the backend), a follow-up queued behind it, a draft typed.
    ASSERT_TRUE(signIn(auth, "ada@example.com"));
    ASSERT_TRUE(shown.loaded());
    // Her first message is taken in and never answered: the backend keeps none of it, so what
    // any window shows of it later comes from what this application kept.
    backend.route("POST", replyStream, BackendReply::json("{}"));
    backend.hold("POST", replyStream, 1);
    shown.typeAndSend(adasFirst);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend.held("POST", replyStream) == 1; }, accountWaitMs));
    shown.typeAndSend(adasFollowUp);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown.view()->composer()->queuedChips().size() == 1; }, accountWaitMs));
    shown.type(adasDraft);
    const QString stateFolder = Vorix::StateFolder::path();
    const QString adasFolder = AccountStorage::folder(stateFolder,
        AccountStorage::key(backend.baseUrl().toString(), QStringLiteral("user:ada@example.com")));

    auth.signOut();
    ASSERT_TRUE(shown.gone());
    // What Ada left is kept in her own folder, and nowhere else.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !filesHolding(stateFolder, adasFollowUp).isEmpty()
                && !filesHolding(stateFolder, adasDraft).isEmpty();
        },
        accountWaitMs));
    for (const QString& text : { adasFirst, adasFollowUp, adasDraft }) {
        for (const QString& file : filesHolding(stateFolder, text))
            EXPECT_TRUE(file.startsWith(adasFolder + u'/')) << file.toStdString();
    }
    backend.release("POST", replyStream);
    routes.install(backend);

    // Bob, of the same backend: none of it is his to see or send.
    ASSERT_TRUE(signIn(auth, "bob@example.com"));
    ASSERT_TRUE(shown.loaded());
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(&root, QStringLiteral("account-state-bob"));
    for (const QString& row : shown.rows())
        EXPECT_FALSE(row.contains(QStringLiteral("Ada"))) << row.toStdString();
    EXPECT_EQ(shown.composerText(), QString());
    EXPECT_TRUE(shown.view()->composer()->queuedChips().isEmpty());

    // Ada again: her draft where she left it, her follow-up sent now that no reply runs.
    auth.signOut();
    ASSERT_TRUE(shown.gone());
    ASSERT_TRUE(signIn(auth, "ada@example.com"));
    ASSERT_TRUE(shown.loaded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.composerText() == adasDraft; }, accountWaitMs))
        << shown.composerText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !tokensSending(backend, adasFollowUp).isEmpty(); }, accountWaitMs));
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(&root, QStringLiteral("account-state-ada-again"));

    // Every request that carried Ada's words carried her token, and each went out once.
    EXPECT_EQ(tokensSending(backend, adasFirst), QList<QByteArray> { "Bearer tok-ada" });
    EXPECT_EQ(tokensSending(backend, adasFollowUp), QList<QByteArray> { "Bearer tok-ada" });
    EXPECT_EQ(tokensSending(backend, adasDraft), QList<QByteArray> {});
    auth.signOut();
}
