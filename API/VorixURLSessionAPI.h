#pragma once

#include "API/ChatMessagesPage.h"
#include "API/ChatSessionEvent.h"
#include "API/ChatSessionsPage.h"
#include "API/ChatStreamEvent.h"
#include "API/HttpResponse.h"
#include "API/MultimodalPart.h"
#include "API/RawJsonReading.h"
#include "API/Generated/RequestDispatch.h"

#include "Support/CancelToken.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace VorixAPI::Components::Schemas {
struct AgentMessageResponse;
}

namespace Vorix {

// One query item; an item without a value is written as its name alone.
struct QueryItem
{
    QString name;
    std::optional<QString> value;

    bool operator==(const QueryItem&) const = default;
};
using QueryItems = QList<QueryItem>;

// Yields an access token (none or empty: no token). Runs on the GUI thread and never throws.
using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

// The hand-written backend client: bearer-authenticated JSON requests to literal paths, with one
// refresh-and-retry after a 401. A plain value: copies share the two token closures and nothing
// else, so copies may run at the same time. Every operation works on its own copy of the client,
// so the value it was called on may go away while the call runs.
//
// Paths are literal and already encoded: an identifier taken from data goes in through
// PathSegment::encode, which also refuses "." and "..".
class VorixURLSessionAPI
{
public:
    VorixURLSessionAPI(QUrl baseURL, TokenProvider currentToken, TokenProvider refreshToken);
    // A client with a fixed token (or none) that never refreshes, so a 401 is never retried.
    explicit VorixURLSessionAPI(QUrl baseURL, std::optional<QString> token = std::nullopt);

    const QUrl& baseURL() const { return m_baseURL; }
    const TokenProvider& currentToken() const { return m_currentToken; }
    const TokenProvider& refreshToken() const { return m_refreshToken; }
    // The "now" given to a record whose time is missing; empty means the system clock.
    const RawJsonReading::Clock& clock() const { return m_clock; }
    void setClock(RawJsonReading::Clock clock) { m_clock = std::move(clock); }
    // How long a request or stream may go without any progress before it fails as timed out.
    std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    // How long a list page, which the window shows as loading, may take in all.
    std::chrono::milliseconds deadline() const { return m_deadline; }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // Whether requests go on a connection of their own, never queued behind other requests
    // (RequestDispatch::setOwnConnection).
    bool hasOwnConnection() const { return m_ownConnection; }
    void setOwnConnection(bool own) { m_ownConnection = own; }
    // Whether its reads are ones the application makes by itself, which go on connections apart
    // from the user's requests (RequestDispatch::setBackgroundRead).
    bool readsInBackground() const { return m_readsInBackground; }
    void setReadsInBackground(bool background) { m_readsInBackground = background; }
    // The cap of the answers read (RequestDispatch::setAnswerLimit); none: each request's own.
    std::optional<AnswerLimit::Kind> answerKind() const { return m_answerKind; }
    void setAnswerKind(AnswerLimit::Kind kind) { m_answerKind = kind; }

    // The base URL with `path` appended (exactly one "/" between them) and, when `queryItems` is
    // not empty, a query made of them. Throws VorixAPIError::invalidServerURL (with the base URL's
    // text) when no usable URL results, or when `path` holds "?" or "#".
    QUrl makeURL(const QString& path, const QueryItems& queryItems = {}) const;

    // Splits a literal path such as "/api/heartbeat/tasks?pulses=20" into the path and its query
    // items (percent escapes decoded; "+" stays "+").
    static std::pair<QString, QueryItems> splitPathAndQuery(const QString& path);

    // Sets "Content-Type: application/json", the idle time-out, the connection of its own when
    // asked for and, when the current token is not empty, "Authorization: Bearer <token>".
    QCoro::Task<QNetworkRequest> prepareRequest(QNetworkRequest request) const;

    // Sends a prepared request and reads the whole answer. A 401 asks the refresh closure once;
    // with a new token the request is sent once more and that answer is returned, whatever it is.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body = {},
        bool hasBody = false, CancelToken cancel = {}) const;

    // Throws VorixAPIError::unexpectedAuthResponse "HTTP <status> <body>" for a status outside
    // 200-299 (the body is left out when it is not valid UTF-8).
    static void validateResponse(const HttpResponse& response);

    // The JSON verbs. A path may carry its own query; `queryItems` follow its items. The result is
    // the answer's top-level object, or an empty object for anything else (empty body included).
    // A large answer is parsed on the background pool, holding its document's size against the
    // budget of decoded bytes while it is parsed, as readJSON does.
    QCoro::Task<QJsonObject> getJSON(
        QString path, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    // An answer that is an array of objects, or an object whose first present member of "items",
    // "presets", "models", "entries" is one; otherwise an empty list.
    QCoro::Task<QList<QJsonObject>> getJSONArray(
        QString path, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    // A GET for a list the window shows whole, which may be large: the answer is parsed, handed to
    // `read` and let go on the background pool (past a small size), so the calling thread gets
    // only what `read` keeps (an empty object when the answer is no JSON object). While its
    // document is parsed and read, the answer holds the document's size against the budget of
    // decoded bytes that coded answers share (DecodedBytesBudget): large lists read side by side
    // take turns instead of each holding its parsed document at once.
    QCoro::Task<void> readJSON(QString path, QueryItems queryItems,
        std::function<void(const QJsonObject&)> read, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> postJSON(
        QString path, QJsonObject body, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> putJSON(
        QString path, QJsonObject body, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> patchJSON(
        QString path, QJsonObject body, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> deleteJSON(
        QString path, QueryItems queryItems = {}, CancelToken cancel = {}) const;
    QCoro::Task<QJsonObject> sendJSON(QByteArray method, QString path, QJsonObject body,
        QueryItems queryItems = {}, CancelToken cancel = {}) const;

    // The message stream: posts one message and yields the agent's reply as it is produced. The
    // request starts at once; the stream ends after a "done" event or at the end of the body. A
    // data line that is not a JSON object becomes an "error" event and the stream goes on.
    // Dropping the generator or cancelling through `cancel` aborts the request.
    QCoro::AsyncGenerator<ChatStreamEvent> streamMessage(QString message,
        QList<MultimodalPart> parts, std::optional<QString> sessionID, bool debugContext,
        std::optional<QString> requestID, CancelToken cancel = {}) const;

    // The live session-event stream, for one session or all. Unusable lines are skipped; the
    // stream ends when the body ends. Dropping it or cancelling aborts the request.
    // `onAccepted` runs once the backend accepted the stream (a 2xx head), before any event.
    QCoro::AsyncGenerator<ChatSessionEvent> streamChatSessionEvents(
        std::optional<QString> sessionID, CancelToken cancel = {},
        std::function<void()> onAccepted = {}) const;

    // One page of the session list. Empty `types`/`statuses` send no "type"/"status" item. The
    // answer is parsed on the background pool; it fails after the client's deadline.
    QCoro::Task<ChatSessionsPage> getSessionsPage(QStringList types, QStringList statuses,
        qint64 limit, std::optional<QString> cursor, CancelToken cancel = {}) const;
    // Throws when the body is not a page: not JSON, not an object, or without an array of objects
    // under "sessions" (one row that is not an object makes the whole page unreadable). Rows
    // without a non-empty "id" are skipped. Rows past the first `maxRows` (all when negative)
    // are not read: a page never holds more than was asked for.
    ChatSessionsPage decodeSessionsPage(const QByteArray& body, qsizetype maxRows = -1) const;

    // The sidebar's list: conversations ("main", "topic"), agent work ("cron", "agent_task") and
    // the archive, asked for at once, merged without duplicates and sorted by
    // `sessionSortsBefore`. One failing request cancels the others and fails the call. When all
    // three are empty, the unfiltered list (limit A) is the answer.
    QCoro::Task<QList<RawChatSession>> listAllSessions(
        qint64 limitA, qint64 limitB, qint64 limitC, CancelToken cancel = {}) const;

    // One page of a session's messages, at most `limit` of them, parsed on the background pool.
    // The session id goes into the path as one segment.
    QCoro::Task<ChatMessagesPage> getMessagesPage(QString sessionID, qint64 limit,
        std::optional<QString> cursor, CancelToken cancel = {}) const;
    // As decodeSessionsPage, with the rows under "messages".
    ChatMessagesPage decodeMessagesPage(const QByteArray& body, qsizetype maxRows = -1) const;

    // Posts one message with its parts and waits for the whole reply.
    QCoro::Task<VorixAPI::Components::Schemas::AgentMessageResponse> sendMessageMultimodal(
        QString message, QList<MultimodalPart> parts, bool debugContext,
        std::optional<QString> requestID, CancelToken cancel = {}) const;

private:
    QUrl m_baseURL;
    TokenProvider m_currentToken;
    TokenProvider m_refreshToken;
    RawJsonReading::Clock m_clock;
    std::chrono::milliseconds m_idleTimeout = RequestDispatch::defaultIdleTimeout;
    std::chrono::milliseconds m_deadline = RequestDispatch::userWaitDeadline;
    bool m_ownConnection = false;
    bool m_readsInBackground = false;
    std::optional<AnswerLimit::Kind> m_answerKind;
};

// Main sessions first, then by activity time (last active, else updated), newest first.
bool sessionSortsBefore(const RawChatSession& a, const RawChatSession& b);

// One message row of a page. A row without a text "id" or "role" becomes a placeholder system
// message (and an error log entry) so the page keeps one record per row.
RawChatMessage decodeMessagesPageRow(
    const QJsonObject& row, qsizetype index, const RawJsonReading::Clock& clock = {});

// "p<index>_<hash>": the id suffix of a placeholder row, equal for equal id and role texts
// within one run.
QString placeholderRowID(const QJsonObject& row, qsizetype index);

} // namespace Vorix
