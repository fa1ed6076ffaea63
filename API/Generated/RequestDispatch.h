#pragma once

#include "Support/AnswerLimit.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <exception>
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

// How much of the answer to `request` is read at most: the cap of its kind (a JSON answer unless
// set otherwise), or none for a stream, which bounds its lines and its queue itself.
void setAnswerLimit(QNetworkRequest& request, AnswerLimit::Kind kind);
void setUnlimitedAnswer(QNetworkRequest& request);

// Starts `verb` on `manager`. A request without `body` goes out with no content of its own (an
// explicit zero length for the verbs that usually carry one). The answer's content coding is
// undone here, as it arrives: an answer that declares, brings or decodes to more bytes than the
// request's limit is aborted as it arrives, and so is one in a coding the client cannot read;
// `answerFailure` then tells it from any other abort.
QNetworkReply* start(QNetworkAccessManager* manager, const QNetworkRequest& request,
    const QByteArray& verb, const std::optional<QByteArray>& body);

// A limited reply's decoded answer as received so far (all of it once the reply has finished). It
// is read as its bytes arrive, so its body must be taken through here, not with readAll.
QByteArray readAnswer(QNetworkReply* reply);

// A stream's decoded bytes that arrived since the last call, in pieces of at most a mebibyte.
// When they need more than `room` bytes, none are returned and the transfer stops as too large.
QList<QByteArray> readArrived(QNetworkReply* reply, qint64 room);

// Whether the reply was stopped because its answer passed the request's limit.
bool answerTooLarge(const QNetworkReply* reply);

// The failure of a reply the client stopped while reading its answer: AnswerTooLargeError past
// its limit, a VorixError for a coding it cannot read; null for a reply it did not stop.
std::exception_ptr answerFailure(const QNetworkReply* reply);

// Whether the reply's head is a redirect Qt is about to follow (a redirect status with a
// Location): Qt reports that head too, but the request's answer is still to come.
bool isRedirectHead(const QNetworkReply* reply);

} // namespace Vorix::RequestDispatch
