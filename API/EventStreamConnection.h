#pragma once

#include "API/VorixURLSessionAPI.h"

#include "Support/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <utility>
#include <exception>
#include <memory>
#include <optional>

namespace Vorix {

class DispatchedRequest;

// The connection under both event streams. It starts its request at once, buffers the body's
// bytes, decoded, in arrival order up to the cap of bytes waiting to be handled (past it the
// connection ends with AnswerTooLargeError and the request is aborted), and ends exactly once:
// normally (the body ended, or `stop`), with an error (bad URL, transport, a status outside
// 200-299, a coding it cannot read), or cancelled (through its cancel token). A 401 asks the
// refresh closure once and retries once with the new token. Destroying it aborts the request.
class EventStreamConnection : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString path;
        QueryItems queryItems;
        QByteArray verb;
        std::optional<QByteArray> body;
    };

    EventStreamConnection(VorixURLSessionAPI client, Request request, CancelToken cancel = {});
    ~EventStreamConnection() override;

    // The next buffered bytes of the body; nothing once it ended normally. Throws the error the
    // connection ended with (after every byte that came before it).
    QCoro::Task<std::optional<QByteArray>> next();

    // Ends reading early as a normal end and releases the connection.
    void stop();

    bool hasEnded() const { return m_ended; }

    // Runs once when the answer's head is accepted (a 2xx status), whether or not a byte of
    // the body follows: a quiet stream is a working connection too.
    void setOnAccepted(std::function<void()> onAccepted) { m_onAccepted = std::move(onAccepted); }

private:
    // Wakes the waiting `next`, later and only while this connection exists: the consumer may
    // drop the stream (and this object) as soon as it runs.
    void wakeReader();

    QCoro::Task<void> open(std::optional<QString> refreshedToken);
    void startRequest(const QNetworkRequest& request);
    // False when the answer's status ends the stream (or starts the retry).
    bool acceptStatus();
    void onArrived();
    void onFinished();
    void releaseRequest();
    void endWith(std::exception_ptr error);

    VorixURLSessionAPI m_client;
    Request m_request;
    CancelToken m_cancel;
    QNetworkRequest m_prepared;
    QPointer<DispatchedRequest> m_dispatched;
    bool m_retried = false;
    bool m_statusAccepted = false;
    std::function<void()> m_onAccepted;

    QList<QByteArray> m_chunks;
    qint64 m_queuedBytes = 0;
    bool m_ended = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_reader;
};

} // namespace Vorix
