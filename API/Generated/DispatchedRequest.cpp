#include "DispatchedRequest.h"

#include "NetworkThread.h"
#include "RequestDispatch.h"
#include "RequestSession.h"
#include "RequestTransfer.h"

#include "Support/VorixError.h"

#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace Vorix {

DispatchedRequest::DispatchedRequest(
    const QNetworkRequest& request, const QByteArray& verb, const std::optional<QByteArray>& body)
    : m_link(std::make_shared<TransferLink>())
{
    m_link->handle = this;
    m_transfer = new RequestTransfer(m_link, request, verb, body);
    m_transfer->moveToThread(NetworkThread::thread());
    // A request carrying a session's token is that session's: it ends with it, sent or queued,
    // and never starts once it has ended. Joined before it starts, so no end falls in between.
    if (const auto session = RequestSession::of(request.rawHeader("Authorization"))) {
        if (!session->join(this, [this] { cancel(); })) {
            // Told from the event loop, as any end: the caller is still connecting to it.
            QMetaObject::invokeMethod(this, &DispatchedRequest::cancel, Qt::QueuedConnection);
            return;
        }
    }
    QMetaObject::invokeMethod(
        m_transfer, [transfer = m_transfer] { transfer->start(); }, Qt::QueuedConnection);
    if (const auto deadline = RequestDispatch::deadline(request)) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(
            m_deadline, &QTimer::timeout, this, [this, verb, seconds = deadline->count() / 1000.0] {
                end(RequestTransfer::transportFailure(NetworkError::Code::timedOut,
                    QStringLiteral("no whole answer within %1 s").arg(seconds), m_link->written,
                    verb));
            });
        m_deadline->start(*deadline);
    }
}

DispatchedRequest::~DispatchedRequest()
{
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->handle = nullptr;
    }
    // Posted in order: the transfer stops, then goes.
    QMetaObject::invokeMethod(
        m_transfer, [transfer = m_transfer] { transfer->stop(); }, Qt::QueuedConnection);
    m_transfer->deleteLater();
}

void DispatchedRequest::receiveHead(int status, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    if (m_finished)
        return;
    m_status = status;
    m_headers = headers;
    Q_EMIT headArrived();
}

void DispatchedRequest::receivePieces(const QList<QByteArray>& pieces)
{
    if (m_finished)
        return;
    m_pieces.append(pieces);
    Q_EMIT arrived();
}

void DispatchedRequest::receiveEnd(std::exception_ptr failure, const QList<QByteArray>& answer)
{
    if (m_finished)
        return;
    m_pieces.append(answer);
    finish(std::move(failure));
}

void DispatchedRequest::cancel()
{
    if (!m_finished)
        end(std::make_exception_ptr(CancelledError()));
}

void DispatchedRequest::end(std::exception_ptr failure)
{
    QMetaObject::invokeMethod(
        m_transfer, [transfer = m_transfer] { transfer->stop(); }, Qt::QueuedConnection);
    finish(std::move(failure));
}

void DispatchedRequest::finish(std::exception_ptr failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_failure = std::move(failure);
    if (m_failure)
        m_pieces.clear();
    if (m_deadline)
        m_deadline->stop();
    Q_EMIT finished();
}

QList<QByteArray> DispatchedRequest::takeArrived()
{
    QList<QByteArray> pieces = std::exchange(m_pieces, {});
    qint64 size = 0;
    for (const QByteArray& piece : std::as_const(pieces))
        size += piece.size();
    // A stream's transfer that waits for its bytes to be taken reads on.
    if (m_link->inFlight.fetch_sub(size) - size < RequestTransfer::streamWindow
        && m_link->waiting.exchange(false)) {
        QMetaObject::invokeMethod(
            m_transfer, [transfer = m_transfer] { transfer->resume(); }, Qt::QueuedConnection);
    }
    return pieces;
}

} // namespace Vorix
