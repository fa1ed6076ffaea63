// Every raw-client request made under a signed-in session ends with it: on the wire, waiting for
// a connection, or asked for later with the token a caller kept.
#include "RawClientFixture.h"

#include "support/SessionEnd.h"

#include <QJsonObject>
#include <QTest>

using namespace Vorix;
using namespace VorixTest;

TEST_F(RawClientTest, NoRequestCarriesATokenAfterItsSessionEnded)
{
    const QByteArray read = "/api/heartbeat/summary";
    const QByteArray write = "/api/user/preferences";
    for (const SessionEnd how : { SessionEnd::signOut, SessionEnd::backendChange }) {
        SCOPED_TRACE(describe(how));
        backend().reset();
        closeIdleConnections();
        backend().route("GET", read, BackendReply::json(R"({"ok": true})"));
        backend().route("PATCH", write, BackendReply::json(R"({"ok": true})"));
        const QString token = QStringLiteral("tok-%1").arg(int(how));
        const auto auth = signedInController(backend().baseUrl(), token);
        ASSERT_EQ(auth->state().token, token);
        const VorixURLSessionAPI client(
            backend().baseUrl(), auth->makeAccessTokenProvider(), auth->makeRefreshTokenProvider());

        // Six held answers take every connection Qt opens to the host; the rest wait in its queue.
        backend().hold("GET", read, 6);
        RunningCalls calls;
        for (int i = 0; i < 6; ++i)
            calls.start(client.getJSON(QString::fromLatin1(read)));
        ASSERT_TRUE(backend().waitForRequests(6, 60000));
        for (int i = 0; i < 8; ++i)
            calls.start(client.getJSON(QString::fromLatin1(read)));
        calls.start(client.patchJSON(
            QString::fromLatin1(write), QJsonObject { { QStringLiteral("theme"), 1 } }));
        calls.start(client.patchJSON(
            QString::fromLatin1(write), QJsonObject { { QStringLiteral("theme"), 2 } }));
        const qsizetype click = backend().requests().size();
        ASSERT_EQ(click, 6);

        endSession(*auth, how);
        // A caller that kept the token asks after the sign-out.
        if (how == SessionEnd::signOut) {
            calls.start(
                VorixURLSessionAPI(backend().baseUrl(), token).getJSON(QString::fromLatin1(read)));
        }
        // Work of the session that asks for its token only now (as work the end's aborts set
        // going does) sends nothing either: not with the token, not without one.
        RunningCalls late;
        late.start(client.getJSON(QString::fromLatin1(read)));
        late.start(client.patchJSON(
            QString::fromLatin1(write), QJsonObject { { QStringLiteral("theme"), 3 } }));

        expectAbortedNewestFirst(calls);
        // The held answers go out once the aborts have reached the wire (Qt aborts on its own
        // thread): the connections they free must carry nothing queued.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return backend().connectionsOpenAtClient() == 0; }, 60000));
        backend().release("GET", read);
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend().unfinishedConnections() == 0; }, 60000));
        EXPECT_EQ(calls.answered(), 0) << "no call of the ended session gets its answer";
        EXPECT_EQ(carrying(backend().requests().mid(click), token), 0)
            << "requests with the old token reached the backend after the click";
        EXPECT_TRUE(QTest::qWaitFor([&] { return late.ended() == late.started(); }, 60000));
        EXPECT_EQ(late.answered(), 0);
        EXPECT_EQ(backend().requests().size(), click)
            << "requests reached the backend after the end";
    }
}
