#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Vorix {

class AnswerReader;

// One backend request, from the moment it is handed to Qt until its answer is read whole or it
// fails; created by RequestDispatch::start.
//
// Redirects are followed here, within the request's origin only (a bearer token never leaves it),
// never by Qt: Qt answers a write's 307 or 308 by rewinding its body and may send the original
// request again. Here a redirect that keeps the method (307, 308) asks its target once, with the
// same method and body, in a fresh request; any other redirect asks it with GET. Each answer is
// read by its own head, so a redirect's coding never touches the answer's.
//
// It finishes exactly once: with an answer of any status read whole, or with a failure (a
// transport failure as NetworkError telling whether the request was written whole, an answer
// past its cap as AnswerTooLargeError, one the client cannot decode, one cut short, the overall
// deadline, or CancelledError after `cancel`). Delete it with deleteLater.
class DispatchedRequest : public QObject
{
    Q_OBJECT
public:
    DispatchedRequest(QNetworkAccessManager* manager, const QNetworkRequest& request,
        const QByteArray& verb, const std::optional<QByteArray>& body);
    ~DispatchedRequest() override;

    // The answer's own head has arrived (a redirect followed here is not the answer).
    bool hasHead() const { return m_status.has_value(); }
    std::optional<int> status() const { return m_status; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }

    bool isFinished() const { return m_finished; }
    // Why it failed, once finished; null for an answer read whole, whatever its status.
    std::exception_ptr failure() const { return m_failure; }

    // A limited request's whole answer, once finished without failure.
    QByteArray takeAnswer();
    // A stream's decoded bytes that arrived since the last call.
    QList<QByteArray> takeArrived();
    // For a stream: how many decoded bytes it may still hold; past that it stops as too large.
    void setStreamRoom(std::function<qint64()> room) { m_streamRoom = std::move(room); }

    // Stops the request unless it has finished: it finishes as cancelled.
    void cancel();

Q_SIGNALS:
    void headArrived();
    // A stream's decoded bytes are waiting.
    void arrived();
    void finished();

private:
    void startHop(const QNetworkRequest& request, const QByteArray& verb,
        const std::optional<QByteArray>& body);
    void hopHead();
    void hopFinished();
    void followRedirect();
    void fail(std::exception_ptr failure);
    void finish(std::exception_ptr failure);
    void dropHop();
    bool hopWrittenWhole() const;

    QPointer<QNetworkAccessManager> m_manager;
    QNetworkRequest m_request;
    qint64 m_limit = 0;
    std::function<qint64()> m_streamRoom;

    // The request now in flight: the first, or a redirect's target.
    QPointer<QNetworkReply> m_hop;
    QByteArray m_hopVerb;
    std::optional<QByteArray> m_hopBody;
    bool m_hopIsRedirect = false;
    // Whether the request now in flight was written whole, as far as Qt tells; a write with an
    // empty body it never tells of.
    bool m_hopWritten = false;
    bool m_hopEmptyWrite = false;
    // The bytes of redirects' own bodies, which are read and dropped.
    qint64 m_redirectBodies = 0;
    int m_redirects = 0;
    AnswerReader* m_reader = nullptr;
    QTimer* m_deadline = nullptr;

    std::optional<int> m_status;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_finished = false;
    std::exception_ptr m_failure;
};

} // namespace Vorix
