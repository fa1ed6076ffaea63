#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

#include <exception>
#include <memory>
#include <optional>

class QNetworkRequest;
class QTimer;

namespace Vorix {

class RequestTransfer;
struct TransferLink;

// One backend request, from the moment it is handed to Qt until its answer is read whole or it
// fails; created by RequestDispatch::start. This is its handle on the calling thread: the request
// itself runs on the network thread (RequestTransfer), which reads, decodes and gathers the
// answer there and hands over its head, a stream's bytes and its end.
//
// Redirects are followed there, within the request's origin only (a bearer token never leaves
// it), never by Qt: Qt answers a write's 307 or 308 by rewinding its body and may send the
// original request again. A redirect that keeps the method (307, 308; 301 and 302 but for POST)
// asks its target once, with the same method and body, in a fresh request; a 303 (and a 301 or
// 302 of a POST) asks it with GET, which is never made in place of a write. A chain ends at an
// address it has asked already, and after a few hops (fewer for a write, each hop of which
// reaches the service). Each answer is read by its own head, so a redirect's coding never
// touches the answer's.
//
// It finishes exactly once: with an answer of any status read whole, or with a failure (a
// transport failure as NetworkError, as NoAnswerError when the request was written whole; a
// redirect not followed as RedirectError, as NoAnswerError for a write that reached the service; an
// answer past its cap as AnswerTooLargeError; one the client cannot decode; one cut short; the
// overall deadline; or CancelledError after `cancel`). Delete it with deleteLater.
class DispatchedRequest : public QObject
{
    Q_OBJECT
public:
    DispatchedRequest(const QNetworkRequest& request, const QByteArray& verb,
        const std::optional<QByteArray>& body);
    ~DispatchedRequest() override;

    // The answer's own head has arrived (a redirect followed on the way is not the answer).
    bool hasHead() const { return m_status.has_value(); }
    std::optional<int> status() const { return m_status; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }

    bool isFinished() const { return m_finished; }
    // Why it failed, once finished; null for an answer read whole, whatever its status.
    std::exception_ptr failure() const { return m_failure; }

    // The decoded answer not taken yet, in the pieces it came in: a limited request's whole answer
    // once finished without failure (RequestDispatch::joined makes it one), a stream's bytes
    // that arrived since the last call.
    QList<QByteArray> takeArrived();

    // Stops the request unless it has finished: it finishes as cancelled.
    void cancel();

Q_SIGNALS:
    void headArrived();
    // A stream's decoded bytes are waiting.
    void arrived();
    void finished();

private:
    friend class RequestTransfer;
    void receiveHead(int status, const QList<QPair<QByteArray, QByteArray>>& headers);
    void receivePieces(const QList<QByteArray>& pieces);
    void receiveEnd(std::exception_ptr failure, const QList<QByteArray>& answer);
    // Ends here, and stops the transfer.
    void end(std::exception_ptr failure);
    void finish(std::exception_ptr failure);

    std::shared_ptr<TransferLink> m_link;
    RequestTransfer* m_transfer = nullptr;
    QTimer* m_deadline = nullptr;

    std::optional<int> m_status;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QList<QByteArray> m_pieces;
    bool m_finished = false;
    std::exception_ptr m_failure;
};

} // namespace Vorix
