// Every generated-client request made under a signed-in session ends with it: on the wire,
// waiting for a connection, or asked for later with the token a caller kept.
#include "support/SessionEnd.h"
#include "support/TestBackend.h"

#include "API/AuthAPI.h"
#include "API/VorixAPIClientFactory.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace VorixTest;

TEST(GeneratedClientSessionEnd, NoRequestCarriesATokenAfterItsSessionEnded)
{
    TestBackend& backend = TestBackend::shared();
    const QByteArray me = "/api/auth/me";
    for (const SessionEnd how : { SessionEnd::signOut, SessionEnd::backendChange }) {
        SCOPED_TRACE(describe(how));
        backend.reset();
        closeIdleConnections();
        backend.route("GET", me, BackendReply::json(R"({"email": "a@b.c"})"));
        const QString token = QStringLiteral("gen-tok-%1").arg(int(how));
        const auto auth = signedInController(backend.baseUrl(), token);
        ASSERT_EQ(auth->state().token, token);
        const AuthAPI api(VorixAPIClientFactory::makeClient(
            backend.baseUrl(), auth->makeAccessTokenProvider(), auth->makeRefreshTokenProvider()));

        // Six held answers take every connection Qt opens to the host; the rest wait in its queue.
        backend.hold("GET", me, 6);
        RunningCalls calls;
        for (int i = 0; i < 6; ++i)
            calls.start(api.me());
        ASSERT_TRUE(backend.waitForRequests(6, 60000));
        for (int i = 0; i < 10; ++i)
            calls.start(api.me());
        const qsizetype click = backend.requests().size();
        ASSERT_EQ(click, 6);

        endSession(*auth, how);
        // A caller that kept the token asks after the sign-out.
        if (how == SessionEnd::signOut) {
            const AuthAPI kept(VorixAPIClientFactory::makeClient(backend.baseUrl(), token));
            calls.start(kept.me());
        }

        expectAbortedNewestFirst(calls);
        // The held answers go out once the aborts have reached the wire (Qt aborts on its own
        // thread): the connections they free must carry nothing queued.
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend.connectionsOpenAtClient() == 0; }, 60000));
        backend.release("GET", me);
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend.unfinishedConnections() == 0; }, 60000));
        EXPECT_EQ(calls.answered(), 0) << "no call of the ended session gets its answer";
        EXPECT_EQ(carrying(backend.requests().mid(click), token), 0)
            << "requests with the old token reached the backend after the click";
    }
}
