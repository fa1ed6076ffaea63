#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

// One open session of the local executor over a WebSocket connection.
class LocalExecutorWebSocketSession
{
public:
    virtual ~LocalExecutorWebSocketSession();
    // Sends one message to the peer; the runtime itself does not use it.
    virtual QCoro::Task<void> send(QByteArray message) = 0;
    // Runs the session; returns when it has ended, throws when it failed.
    virtual QCoro::Task<void> run() = 0;
    // Closes the connection; never throws.
    virtual QCoro::Task<void> close() = 0;
};

// Opens sessions; throws when no connection can be made.
class LocalExecutorWebSocketConnecting
{
public:
    virtual ~LocalExecutorWebSocketConnecting();
    virtual QCoro::Task<std::unique_ptr<LocalExecutorWebSocketSession>> connect() = 0;
};

struct LocalExecutorRuntimeState
{
    enum class Kind { failed, stopped, connecting, connected, disconnected };
    Kind kind = Kind::stopped;
    QString failure; // the error's description, failed only

    bool operator==(const LocalExecutorRuntimeState&) const = default;
};

// Runs one attempt of the local executor at a time and keeps its state and the number of failed
// attempts for its owner, who decides whether and when to try again (canReconnect). Lives on
// the main thread; while an attempt awaits its connector or session, others may read the state.
class LocalExecutorRuntime : public QObject
{
    Q_OBJECT
public:
    LocalExecutorRuntime(std::shared_ptr<LocalExecutorWebSocketConnecting> connector,
        int maxReconnectAttempts, QObject* parent = nullptr);

    const LocalExecutorRuntimeState& state() const { return m_state; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    int maxReconnectAttempts() const { return m_maxReconnectAttempts; }
    bool canReconnect() const { return m_reconnectAttempts < m_maxReconnectAttempts; }

    // One attempt: connect, run, close. Never throws; a failure ends in the failed state with
    // one more failed attempt counted, after closing a session that was opened.
    QCoro::Task<void> start();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(LocalExecutorRuntimeState state);

    std::shared_ptr<LocalExecutorWebSocketConnecting> m_connector;
    int m_maxReconnectAttempts;
    int m_reconnectAttempts = 0;
    LocalExecutorRuntimeState m_state;
};
