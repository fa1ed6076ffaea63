/*
 * Checks the executor runtime's connection attempts with a scripted connector and session in place
 * of a real socket. One start() makes one attempt: connect, run the session, close it. A Script
 * shared by reference decides which step throws and logs the calls in order. The first test
 * compares calls, final state and failure count with a table; the second follows the count over
 * several starts.
 */
#include "Core/LocalAgent/LocalExecutorRuntime.h"

#include "Support/VorixError.h"
#include "support/AwaitResult.h"

#include <gtest/gtest.h>

namespace {

using RuntimeKind = LocalExecutorRuntimeState::Kind;

// A session and connector that do what the row says and log what was called.
struct Script
{
    bool connectFails = false;
    bool runFails = false;
    QStringList calls;
};

class ScriptedSession final : public LocalExecutorWebSocketSession
{
public:
    explicit ScriptedSession(Script& script)
        : m_script(script)
    {
    }
    QCoro::Task<void> send(QByteArray) override { co_return; }
    QCoro::Task<void> run() override
    {
        m_script.calls << QStringLiteral("run");
        // The call is logged before the throw, so a failing run still shows in the order.
        if (m_script.runFails)
            throw Vorix::VorixError(QStringLiteral("socket closed by peer"));
        co_return;
    }
    QCoro::Task<void> close() override
    {
        m_script.calls << QStringLiteral("close");
        co_return;
    }

private:
    Script& m_script;
};

class ScriptedConnector final : public LocalExecutorWebSocketConnecting
{
public:
    explicit ScriptedConnector(Script& script)
        : m_script(script)
    {
    }
    QCoro::Task<std::unique_ptr<LocalExecutorWebSocketSession>> connect() override
    {
        m_script.calls << QStringLiteral("connect");
        if (m_script.connectFails)
            throw Vorix::VorixError(QStringLiteral("connection refused"));
        // A new session for each connection, all on the same script, so one log spans connector
        // and sessions.
        co_return std::make_unique<ScriptedSession>(m_script);
    }

private:
    Script& m_script;
};

} // namespace

TEST(LocalExecutorRuntime, OneAttemptAtATime)
{
    const struct
    {
        const char* name;
        bool connectFails;
        bool runFails;
        QStringList calls;
        LocalExecutorRuntimeState state;
        int attempts;
    } rows[] = {
        { "clean session", false, false, { "connect", "run", "close" },
            { RuntimeKind::disconnected, {} }, 0 },
        { "connector fails", true, false, { "connect" },
            { RuntimeKind::failed, "connection refused" }, 1 },
        { "run fails: closed first", false, true, { "connect", "run", "close" },
            { RuntimeKind::failed, "socket closed by peer" }, 1 },
    };
    for (const auto& row : rows) {
        // Declared before the runtime, so it outlives the connector and session that hold
        // references to it.
        Script script { row.connectFails, row.runFails, {} };
        LocalExecutorRuntime runtime(std::make_shared<ScriptedConnector>(script), 3);
        EXPECT_EQ(runtime.state().kind, RuntimeKind::stopped);
        QList<RuntimeKind> seen;
        // The handler reads the state at the moment of the signal, so the list keeps states that
        // the final check can no longer see.
        QObject::connect(
            &runtime, &LocalExecutorRuntime::stateChanged, [&] { seen << runtime.state().kind; });
        const auto outcome
            = VorixTest::awaitResult([](LocalExecutorRuntime& r) -> QCoro::Task<bool> {
                  co_await r.start();
                  co_return true;
              }(runtime));
        EXPECT_FALSE(outcome.failed()) << row.name;
        // A failed connect yields no session, so there is nothing to close. After a failed run the
        // close must still come.
        EXPECT_EQ(script.calls, row.calls) << row.name;
        EXPECT_EQ(runtime.state(), row.state) << row.name;
        EXPECT_EQ(runtime.reconnectAttempts(), row.attempts) << row.name;
        EXPECT_EQ(seen.first(), RuntimeKind::connecting) << row.name;
    }
}

TEST(LocalExecutorRuntime, CountsFailedAttemptsAgainstTheLimit)
{
    Script script { true, false, {} };
    LocalExecutorRuntime runtime(std::make_shared<ScriptedConnector>(script), 3);
    const auto attempt = [&] {
        VorixTest::awaitResult([](LocalExecutorRuntime& r) -> QCoro::Task<bool> {
            co_await r.start();
            co_return true;
        }(runtime));
    };
    // Two failures against a limit of 3 leave one attempt.
    for (int i = 0; i < 2; ++i)
        attempt();
    EXPECT_TRUE(runtime.canReconnect());
    // The connector refers to this same script, so the flag takes effect at the next attempt.
    script.connectFails = false;
    attempt(); // a successful attempt does not count
    // Success neither adds to the count nor resets it: 2 stays 2, and the next failure makes it 3,
    // which reaches the limit.
    EXPECT_EQ(runtime.reconnectAttempts(), 2);
    script.connectFails = true;
    attempt();
    EXPECT_EQ(runtime.reconnectAttempts(), 3);
    EXPECT_FALSE(runtime.canReconnect());
}
