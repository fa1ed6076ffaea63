#pragma once

#include "HttpResponse.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QNetworkRequest>

class QNetworkAccessManager;

namespace Vorix {
class DispatchedRequest;
}

// The one place where a request meets the network stack: the process-wide access manager, the
// request settings every backend call shares, and how a finished reply is read.
namespace Vorix::HttpExchange {

// The access manager all backend calls share. Lives on the GUI thread; created on first use.
QNetworkAccessManager* sharedAccessManager();

// A request for `url` with the shared settings: `RequestDispatch::defaultIdleTimeout` without
// progress ends it. Redirects are followed within the same origin only, so a bearer token never
// leaves it (see DispatchedRequest).
QNetworkRequest makeRequest(const QUrl& url);

// Starts `verb` on the shared manager. GET, DELETE, POST, PUT and PATCH go out with `body` only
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
