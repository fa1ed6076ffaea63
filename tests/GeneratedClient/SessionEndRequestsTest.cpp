// Every generated-client request made under a signed-in session ends with it: on the wire,
// waiting for a connection, or asked for later with the token a caller kept.
#include "support/SessionEnd.h"
#include "support/TestBackend.h"

#include "API/AuthAPI.h"
#include "API/Generated/Operations/ToggleSkillApiAgentSkillsSkillNameTogglePatch.h"
#include "API/VorixAPIClientFactory.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace VorixTest;

namespace {

// A change to one resource; the second of two waits in that resource's line for the first.
QCoro::Task<int> toggle(VorixAPI::Client client, bool enabled)
{
    namespace Toggle = VorixAPI::Operations::ToggleSkillApiAgentSkillsSkillNameTogglePatch;
    Toggle::Input input;
    input.path.skillName = QStringLiteral("s");
    input.body.json.enabled = enabled;
    QCoro::Task<Toggle::Output> call
        = client.toggleSkillApiAgentSkillsSkillNameTogglePatch(std::move(input));
    co_await std::move(call);
    co_return 0;
}

} // namespace

TEST(GeneratedClientSessionEnd, NoRequestCarriesATokenAfterItsSessionEnded)
{
    TestBackend& backend = TestBackend::shared();
    const QByteArray me = "/api/auth/me";
    const QByteArray write = "/api/agent/skills/s/toggle";
    for (const SessionEnd how : { SessionEnd::signOut, SessionEnd::backendChange }) {
        SCOPED_TRACE(describe(how));
        backend.reset();
        closeIdleConnections();
        backend.route("GET", me, BackendReply::json(R"({"email": "a@b.c"})"));
        backend.route("PATCH", write, BackendReply::json(R"({"name": "s"})"));
        const QString token = QStringLiteral("gen-tok-%1").arg(int(how));
        const auto auth = signedInController(backend.baseUrl(), token);
        ASSERT_EQ(auth->state().token, token);
        const VorixAPI::Client client = VorixAPIClientFactory::makeClient(
            backend.baseUrl(), auth->makeAccessTokenProvider(), auth->makeRefreshTokenProvider());
        const AuthAPI api(client);

        // Six held answers take every connection Qt opens to the host; the rest wait in its queue.
        backend.hold("GET", me, 6);
        RunningCalls calls;
        for (int i = 0; i < 6; ++i)
            calls.start(api.me());
        ASSERT_TRUE(backend.waitForRequests(6, 60000));
        for (int i = 0; i < 10; ++i)
            calls.start(api.me());
        calls.start(toggle(client, true));
        calls.start(toggle(client, false));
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
