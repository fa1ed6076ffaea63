/*
 * Carries one connection attempt from connecting through connected to disconnected or failed,
 * signalling each step. Retrying is left to the owner, which calls start() again.
 */
#include "LocalExecutorRuntime.h"

#include <QPointer>

#include <exception>

LocalExecutorWebSocketSession::~LocalExecutorWebSocketSession() = default;
LocalExecutorWebSocketConnecting::~LocalExecutorWebSocketConnecting() = default;

LocalExecutorRuntime::LocalExecutorRuntime(
    std::shared_ptr<LocalExecutorWebSocketConnecting> connector, int maxReconnectAttempts,
    QObject* parent)
    : QObject(parent)
    , m_connector(std::move(connector))
    , m_maxReconnectAttempts(maxReconnectAttempts)
{
}

void LocalExecutorRuntime::setState(LocalExecutorRuntimeState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> LocalExecutorRuntime::start()
{
    using Kind = LocalExecutorRuntimeState::Kind;
    QPointer<LocalExecutorRuntime> guard(this);
    // The connector and the session stay alive for the attempt even if the runtime goes.
    const std::shared_ptr<LocalExecutorWebSocketConnecting> connector = m_connector;
    std::unique_ptr<LocalExecutorWebSocketSession> session;
    setState({ Kind::connecting, {} });
    QString failure;
    try {
        session = co_await connector->connect();
        // The runtime went away while connecting, so the new session is closed here, as nobody
        // else holds it.
        if (!guard) {
            co_await session->close();
            co_return;
        }
        setState({ Kind::connected, {} });
        co_await session->run();
        co_await session->close();
        if (guard)
            setState({ Kind::disconnected, {} });
        co_return;
    } catch (const std::exception& error) {
        // Only the text is kept here, because co_await is not allowed inside a catch handler; the
        // session is closed after it.
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QString::fromLatin1("unknown error");
    }
    if (session)
        co_await session->close();
    if (!guard)
        co_return;
    // Counted before the signal, so a slot can ask canReconnect at once. A successful run does not
    // reset the count: with a maximum of 2, the second failure makes it false.
    ++m_reconnectAttempts;
    setState({ Kind::failed, failure });
}
