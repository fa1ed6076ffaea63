/*
 * Runs one streaming request and hands its body to a single coroutine reader as it arrives. open
 * prepares the request and startRequest connects its signals; onArrived moves the pieces into
 * m_chunks, and next takes them out or parks itself in m_reader until wakeReader resumes it.
 * Endings go through endWith, which keeps only the first outcome, while releaseRequest detaches
 * and aborts the request. Chunks still queued at the end are delivered first, because next looks
 * at the queue before m_ended.
 */
#include "EventStreamConnection.h"

#include "API/Generated/DispatchedRequest.h"
#include "API/Generated/RequestDispatch.h"
#include "API/HttpExchange.h"
#include "API/VorixAPIError.h"

#include "Support/AnswerTooLargeError.h"
#include "Support/Logging.h"
#include "Support/VorixError.h"

namespace Vorix {

namespace {

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null;
// onFinished calls this only with a failure in hand.
bool isTransportFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError&) {
        return true;
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

EventStreamConnection::EventStreamConnection(
    VorixURLSessionAPI client, Request request, CancelToken cancel)
    : m_client(std::move(client))
    , m_request(std::move(request))
    , m_cancel(std::move(cancel))
{
    m_cancel.onCancel(this, [this] {
        endWith(std::make_exception_ptr(CancelledError()));
        releaseRequest();
    });
    // If the cancel callback has already run by now, m_ended is set and no request is started.
    if (!m_ended)
        open(std::nullopt);
}

EventStreamConnection::~EventStreamConnection() { releaseRequest(); }

QCoro::Task<void> EventStreamConnection::open(std::optional<QString> refreshedToken)
{
    // A detached coroutine: it owns nothing and stops when the connection is gone or has ended.
    QPointer<EventStreamConnection> self(this);
    try {
        if (!refreshedToken) {
            const QUrl url = m_client.makeURL(m_request.path, m_request.queryItems);
            // A copy in the coroutine's frame, since m_client goes away if the connection is
            // destroyed during the await.
            const VorixURLSessionAPI client = m_client;
            QNetworkRequest request
                = co_await client.prepareRequest(HttpExchange::makeRequest(url));
            // self is tested first: once the connection is gone, m_ended must not be read.
            if (!self || m_ended)
                co_return;
            request.setRawHeader("Accept", "text/event-stream");
            // A stream has no end to wait for: its lines and its queue are bounded instead.
            RequestDispatch::setUnlimitedAnswer(request);
            // Kept for the retry after a 401, which only replaces the Authorization header.
            m_prepared = request;
        } else {
            m_prepared.setRawHeader("Authorization", "Bearer " + refreshedToken->toUtf8());
        }
        startRequest(m_prepared);
    } catch (...) {
        if (self)
            endWith(std::current_exception());
    }
}

void EventStreamConnection::startRequest(const QNetworkRequest& request)
{
    // Reset for each request, so that the retry's own status is checked too.
    m_statusAccepted = false;
    m_dispatched = HttpExchange::start(
        request, m_request.verb, m_request.body.value_or(QByteArray()), m_request.body.has_value());
    connect(m_dispatched, &DispatchedRequest::headArrived, this, [this] { acceptStatus(); });
    connect(m_dispatched, &DispatchedRequest::arrived, this, &EventStreamConnection::onArrived);
    connect(m_dispatched, &DispatchedRequest::finished, this, &EventStreamConnection::onFinished);
}

// The head, arrival and finish handlers all come through here, and the first to see a status
// decides. Without a status yet it returns false but ends nothing.
bool EventStreamConnection::acceptStatus()
{
    if (m_statusAccepted)
        return true;
    const std::optional<int> status = m_dispatched->status();
    if (!status)
        return false;
    const int code = *status;
    if (code >= 200 && code <= 299) {
        m_statusAccepted = true;
        // Called last: the callee may drop this connection.
        if (const std::function<void()> accepted = std::exchange(m_onAccepted, {}))
            accepted();
        return true;
    }
    releaseRequest();
    // m_retried allows one refresh: a second 401 falls through to the error below, as does a first
    // one without a refresh closure.
    if (code == 401 && !m_retried && m_client.refreshToken()) {
        m_retried = true;
        QPointer<EventStreamConnection> self(this);
        const TokenProvider refresh = m_client.refreshToken();
        // The values are passed as parameters because a coroutine's frame keeps those; captures
        // would die with this temporary lambda at its first suspension.
        [](QPointer<EventStreamConnection> self, TokenProvider refresh) -> QCoro::Task<void> {
            const std::optional<QString> fresh = co_await refresh();
            if (!self || self->m_ended)
                co_return;
            if (!fresh || fresh->isEmpty()) {
                self->endWith(std::make_exception_ptr(
                    VorixAPIError::unexpectedAuthResponse(QStringLiteral("HTTP 401 "))));
                co_return;
            }
            self->open(*fresh);
        }(self, refresh);
        return false;
    }
    endWith(std::make_exception_ptr(VorixAPIError::unexpectedAuthResponse(
        QStringLiteral("HTTP ") + QString::number(code) + u' ')));
    return false;
}

void EventStreamConnection::onArrived()
{
    if (!m_dispatched || !acceptStatus() || m_ended)
        return;
    const QList<QByteArray> pieces = m_dispatched->takeArrived();
    if (pieces.isEmpty())
        return;
    for (const QByteArray& piece : pieces) {
        // m_queuedBytes stays equal to the summed sizes of m_chunks: next subtracts what it takes,
        // and clearing the list resets it to 0.
        m_queuedBytes += piece.size();
        m_chunks.append(piece);
    }
    // Bytes the reader has not taken yet count against the cap of events waiting: a reader that
    // does not keep up stops the connection there rather than fill the memory.
    if (m_queuedBytes > AnswerLimit::bytes(AnswerLimit::Kind::eventQueue)) {
        m_chunks.clear();
        m_queuedBytes = 0;
        releaseRequest();
        endWith(std::make_exception_ptr(AnswerTooLargeError()));
        return;
    }
    wakeReader();
}

void EventStreamConnection::onFinished()
{
    DispatchedRequest* dispatched = m_dispatched;
    if (!dispatched)
        return;
    if (const std::exception_ptr failure = dispatched->failure()) {
        // Nothing of an answer stopped as too large or unreadable is handed on; what came before
        // a lost connection is.
        if (!isTransportFailure(failure)) {
            m_chunks.clear();
            m_queuedBytes = 0;
        }
        releaseRequest();
        endWith(failure);
        return;
    }
    if (!acceptStatus())
        return;
    // The rest of the body.
    onArrived();
    releaseRequest();
    // If the last pieces went over the cap, the stream has already ended with that error and this
    // normal end is ignored.
    endWith(nullptr);
}

void EventStreamConnection::stop()
{
    // Chunks already queued stay readable after a stop; only then does next return nothing.
    endWith(nullptr);
    releaseRequest();
}

void EventStreamConnection::releaseRequest()
{
    if (!m_dispatched)
        return;
    DispatchedRequest* dispatched = m_dispatched;
    // Cleared before the cancel, so a nested call finds nothing left to release. Deletion is
    // deferred because this can run inside one of the request's own signals.
    m_dispatched = nullptr;
    // Disconnect first: a cancel finishes it at once, and that must not count as an ending.
    dispatched->disconnect(this);
    dispatched->cancel();
    dispatched->deleteLater();
}

void EventStreamConnection::endWith(std::exception_ptr error)
{
    if (m_ended)
        return;
    m_ended = true;
    m_error = std::move(error);
    wakeReader();
}

QCoro::Task<std::optional<QByteArray>> EventStreamConnection::next()
{
    while (true) {
        if (!m_chunks.isEmpty()) {
            QByteArray chunk = m_chunks.takeFirst();
            m_queuedBytes -= chunk.size();
            co_return chunk;
        }
        // The outcome stays in place, so further calls throw the same error or return nothing
        // again.
        if (m_ended) {
            if (m_error)
                std::rethrow_exception(m_error);
            co_return std::nullopt;
        }
        struct WaitForChange
        {
            EventStreamConnection* connection;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> reader) noexcept
            {
                // There is room for one reader only: calls to next must not overlap, or the
                // earlier handle is overwritten and never resumed.
                connection->m_reader = reader;
            }
            void await_resume() const noexcept { }
        };
        co_await WaitForChange { this };
    }
}

void EventStreamConnection::wakeReader()
{
    if (!m_reader)
        return;
    // Emptying m_reader here makes several wakes before the queued call runs resume the reader
    // just once.
    const std::coroutine_handle<> reader = std::exchange(m_reader, {});
    QMetaObject::invokeMethod(
        this, [reader] { reader.resume(); }, Qt::QueuedConnection);
}

} // namespace Vorix
