#pragma once

#include <QByteArray>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// How every backend request is handed to Qt. Qt silently sends a request again when its connection
// closes before the answer; for a request that is not idempotent that can store a message twice or
// run the agent twice. Such a request therefore goes out with a body Qt cannot replay: a lost
// answer then ends the reply with an error the caller sees, and only a redirect Qt follows sends it
// on.
namespace Vorix::RequestDispatch {

// How long a backend request may go without any progress before it ends as a time-out.
inline constexpr std::chrono::milliseconds defaultIdleTimeout { 60'000 };

// Starts `verb` on `manager`. A request without `body` goes out with no content of its own (an
// explicit zero length for the verbs that usually carry one).
QNetworkReply* start(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body);

// Whether the reply's head is a redirect Qt is about to follow (a redirect status with a
// Location): Qt reports that head too, but the request's answer is still to come.
bool isRedirectHead(const QNetworkReply* reply);

} // namespace Vorix::RequestDispatch
