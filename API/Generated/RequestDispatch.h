#pragma once

#include "Support/AnswerLimit.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>

#include <chrono>
#include <optional>

class QNetworkRequest;

namespace Vorix {
class DispatchedRequest;
}

// How every backend request is handed to Qt and read: what it may read of its answer, how long it
// may take, and the DispatchedRequest that carries it.
namespace Vorix::RequestDispatch {

// How long a backend request may go without any progress before it ends as a time-out.
inline constexpr std::chrono::milliseconds defaultIdleTimeout { 60'000 };
// How long in all a call the user waits for (signing in, opening the session list or a
// conversation) may take before it fails, however slowly its answer trickles in.
inline constexpr std::chrono::milliseconds userWaitDeadline { 30'000 };

// How much of the answer to `request` is read at most: the cap of its kind (a JSON answer unless
// set otherwise), or none for a stream, which bounds its lines and its queue itself.
void setAnswerLimit(QNetworkRequest& request, AnswerLimit::Kind kind);
void setUnlimitedAnswer(QNetworkRequest& request);
// The bytes `request` reads of its answer at most; 0 for a stream.
qint64 answerLimit(const QNetworkRequest& request);

// How long `request` may take in all, from the moment it starts until its answer is read whole.
void setDeadline(QNetworkRequest& request, std::chrono::milliseconds deadline);
std::optional<std::chrono::milliseconds> deadline(const QNetworkRequest& request);

// Sends `request` on a connection of its own, never queued behind other requests: for the health
// check, whose answer must not wait for answers that hold every connection to the backend.
void setOwnConnection(QNetworkRequest& request);
bool hasOwnConnection(const QNetworkRequest& request);

// Marks `request` as a read the application makes by itself (a refresh, a poll): such reads go on
// connections of their own, so however many of them the backend is slow to answer, they never
// take the connections the user's requests (a message sent, a session opened, a save) go on.
// Only a GET is held to it; a write on a client marked so goes with the user's requests.
void setBackgroundRead(QNetworkRequest& request);
bool isBackgroundRead(const QNetworkRequest& request);

// Starts `verb` on the network thread. A request without `body` goes out with no content of its
// own (an explicit zero length for a write). A write goes out at most once: a lost answer is a
// failure the caller sees, never a silent resend. The answer's content coding is undone as it
// arrives; an answer that declares, brings or decodes to more bytes than the request's limit is
// stopped as it arrives. The caller owns the result (delete it with deleteLater).
DispatchedRequest* start(
    const QNetworkRequest& request, const QByteArray& verb, const std::optional<QByteArray>& body);

// An answer's pieces as one: one piece as it is, several joined on the background pool, where the
// fresh memory of a large answer's copy costs the GUI thread nothing.
QCoro::Task<QByteArray> joined(QList<QByteArray> pieces);

} // namespace Vorix::RequestDispatch
