/*
 * Keeps each request's settings as custom attributes on the QNetworkRequest itself, so they travel
 * with its copies, also to the next hop of a redirect, and need no table beside it. The setters
 * must run before the request is started, since RequestTransfer reads the limit when it is built
 * and the connection flags at each hop. The answer's pieces can be put together with joined.
 */
#include "RequestDispatch.h"

#include "DispatchedRequest.h"

#include "Support/BackgroundWork.h"

#include <QCoroFuture>
#include <QNetworkRequest>

namespace Vorix::RequestDispatch {

namespace {

// The request attributes that carry the answer limit in bytes (0: none), the overall deadline
// in milliseconds, and whether the request goes on a connection of its own.
constexpr auto answerLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 17);
constexpr auto deadlineAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 18);
constexpr auto ownConnectionAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 19);
// Set on a read the application makes by itself. The four attributes need different numbers, or
// one setting would overwrite another.
constexpr auto backgroundReadAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 20);

} // namespace

void setAnswerLimit(QNetworkRequest& request, AnswerLimit::Kind kind)
{
    request.setAttribute(answerLimitAttribute, AnswerLimit::bytes(kind));
}

void setUnlimitedAnswer(QNetworkRequest& request)
{
    // The zero has to be stored: a request with no limit attribute gets the JSON cap.
    request.setAttribute(answerLimitAttribute, qint64(0));
}

qint64 answerLimit(const QNetworkRequest& request)
{
    const QVariant limit = request.attribute(answerLimitAttribute);
    return limit.isValid() ? limit.toLongLong() : AnswerLimit::bytes(AnswerLimit::Kind::json);
}

void setDeadline(QNetworkRequest& request, std::chrono::milliseconds deadline)
{
    request.setAttribute(deadlineAttribute, qint64(deadline.count()));
}

std::optional<std::chrono::milliseconds> deadline(const QNetworkRequest& request)
{
    const QVariant deadline = request.attribute(deadlineAttribute);
    if (!deadline.isValid())
        return std::nullopt;
    // A stored deadline of zero comes back as zero; only a request never given one yields nullopt.
    return std::chrono::milliseconds(deadline.toLongLong());
}

void setOwnConnection(QNetworkRequest& request)
{
    request.setAttribute(ownConnectionAttribute, true);
}

bool hasOwnConnection(const QNetworkRequest& request)
{
    return request.attribute(ownConnectionAttribute).toBool();
}

void setBackgroundRead(QNetworkRequest& request)
{
    request.setAttribute(backgroundReadAttribute, true);
}

bool isBackgroundRead(const QNetworkRequest& request)
{
    // An unset attribute reads as false. The verb is not looked at here: RequestTransfer::startHop
    // checks for GET, and lets a connection of its own win when both marks are set.
    return request.attribute(backgroundReadAttribute).toBool();
}

DispatchedRequest* start(
    const QNetworkRequest& request, const QByteArray& verb, const std::optional<QByteArray>& body)
{
    return new DispatchedRequest(request, verb, body);
}

QCoro::Task<QByteArray> joined(QList<QByteArray> pieces)
{
    if (pieces.isEmpty())
        co_return QByteArray();
    if (pieces.size() == 1)
        co_return pieces.takeFirst();
    // The list moves into the closure, so the worker owns the pieces while this coroutine is
    // suspended.
    QFuture<QByteArray> whole = runInBackground<QByteArray>([pieces = std::move(pieces)] {
        qsizetype size = 0;
        for (const QByteArray& piece : pieces)
            size += piece.size();
        QByteArray bytes;
        // One allocation for the whole: pieces of 3 and 5 bytes reserve 8, and no append has to
        // grow it.
        bytes.reserve(size);
        for (const QByteArray& piece : pieces)
            bytes.append(piece);
        return bytes;
    });
    co_return co_await whole;
}

} // namespace Vorix::RequestDispatch
