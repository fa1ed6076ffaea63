#pragma once

#include "HttpResponse.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QNetworkRequest>

namespace Vorix {
class DispatchedRequest;
}

// Where the raw client's requests meet the network stack: the request settings every backend call
// shares, and how a whole answer is read.
namespace Vorix::HttpExchange {

// A request for `url` with the shared settings: `RequestDispatch::defaultIdleTimeout` without
// progress ends it. Redirects are followed within the same origin only, so a bearer token never
// leaves it (see DispatchedRequest).
QNetworkRequest makeRequest(const QUrl& url);

// Starts `verb` on the network thread. GET, DELETE, POST, PUT and PATCH go out with `body` only
// when `hasBody` is set, so a bodiless request never gains a content of its own. A write goes out
// at most once: a lost answer is a transport error, never a silent resend. The caller owns the
// result (deleteLater).
DispatchedRequest* start(const QNetworkRequest& request, const QByteArray& verb,
    const QByteArray& body = {}, bool hasBody = false);

// Sends the request and reads the whole answer. An HTTP status of any value is an answer, not a
// failure; a transport failure throws NetworkError, a cancel through `cancel` CancelledError.
QCoro::Task<HttpResponse> perform(
    QNetworkRequest request, QByteArray verb, QByteArray body, bool hasBody, CancelToken cancel);

} // namespace Vorix::HttpExchange
