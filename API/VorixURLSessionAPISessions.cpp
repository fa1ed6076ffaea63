// The session list, the message pages and the plain multimodal send of VorixURLSessionAPI.
#include "VorixURLSessionAPI.h"

#include "API/AssistantSegment.h"
#include "API/Generated/AnswerParsing.h"
#include "API/Generated/Schemas.h"
#include "API/HttpExchange.h"
#include "API/PageRows.h"
#include "API/RawChatDecoding.h"

#include "Support/JsonHelpers.h"
#include "Support/Logging.h"
#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace Vorix {

namespace {

// Used twice by decodeMessagesPageRow, in the log entry and as the reason handed to the
// placeholder, so both give the same cause. It does not tell which of the two fields was missing.
const QString kMissingRequiredField = QStringLiteral("missing_required_field(id_or_role)");

// A GET of one list page by the raw client with "Accept: application/json", status checked; the
// whole body, up to a page's cap.
QCoro::Task<QByteArray> getBody(
    VorixURLSessionAPI client, QString path, QueryItems query, CancelToken cancel)
{
    // makeURL throws when no usable URL results. Inside the coroutine that error reaches whoever
    // awaits the task, before a token is asked for or anything is sent.
    const QUrl url = client.makeURL(path, query);
    // Every task is bound to a local before its await: g++ 12 may destroy the temporaries of a
    // co_await expression twice when the awaited call throws.
    QCoro::Task<QNetworkRequest> prepared = client.prepareRequest(HttpExchange::makeRequest(url));
    QNetworkRequest request = co_await std::move(prepared);
    // Everything set from here on has to come before send, which takes the request by value: a
    // later change would not reach it.
    request.setRawHeader("Accept", "application/json");
    RequestDispatch::setAnswerLimit(request, AnswerLimit::Kind::page);
    // The window shows the list and the conversation as loading until they come.
    RequestDispatch::setDeadline(request, client.deadline());
    // The session list and the conversation are what the user opened the window for: they go
    // out ahead of the side panels' reads queued for the same host (six connections at most).
    request.setPriority(QNetworkRequest::HighPriority);
    QCoro::Task<HttpResponse> sent = client.send(request, "GET", {}, false, cancel);
    const HttpResponse response = co_await std::move(sent);
    // Throws for any status outside 200-299, so the text of an error answer is never handed to a
    // page decoder. A 401 that gets this far has already had its one refresh attempt in send.
    VorixURLSessionAPI::validateResponse(response);
    co_return response.body;
}

// An array whose every element is an object, else no rows.
QList<QJsonObject> objectRows(const QJsonObject& page, const QString& key)
{
    return Json::objects(page.value(key)).value_or(QList<QJsonObject>());
}

// Decodes a page on the background pool: a page far larger than asked for is parsed there whole,
// not on the GUI thread, within the budget of decoded bytes. The body is taken: its bytes are
// gone before the page is handed on.
template <typename Page>
QCoro::Task<Page> decodedInBackground(
    QByteArray body, std::function<Page(const QByteArray&)> decode, CancelToken cancel)
{
    // Read before the move below, after which `body` no longer tells how much there is to parse.
    const qsizetype size = body.size();
    // The closure and this coroutine both hold the two pointers, so the bytes and the page stay
    // valid for whichever of them lasts longer. Page must be default constructible and assignable
    // for this.
    auto bytes = std::make_shared<QByteArray>(std::move(body));
    auto page = std::make_shared<Page>();
    QCoro::Task<void> decoding = parseInBackground(
        size,
        [bytes, page, decode = std::move(decode)] {
            // Emptying the shared slot makes `taken` the owner here, so this reference to the body
            // ends with the closure. Without the exchange the bytes would stay until the
            // coroutine, which still holds the pointer, is finished as well.
            const QByteArray taken = std::exchange(*bytes, {});
            *page = decode(taken);
        },
        cancel);
    co_await std::move(decoding);
    co_return std::move(*page);
}

// A cursor that is absent or not a string, a number for example, counts as none. An empty string
// is passed on as it is; the page requests leave an empty cursor out of their query.
std::optional<QString> pageCursor(const PageRows& page)
{
    return page.cursor && page.cursor->isString() ? std::optional<QString>(page.cursor->toString())
                                                  : std::nullopt;
}

// Only a JSON true counts. A missing value, 1 or the text "true" all read as false, so such a page
// looks like the last one.
bool pageHasMore(const PageRows& page) { return page.hasMore && page.hasMore->toBool(false); }

// A free function with the client as a by-value parameter: the copy lives in the coroutine's
// frame, whereas a member coroutine would keep only `this` and depend on the caller's object
// across each await. The other operations below are built the same way.
QCoro::Task<ChatSessionsPage> sessionsPage(VorixURLSessionAPI client, QStringList types,
    QStringList statuses, qint64 limit, std::optional<QString> cursor, CancelToken cancel)
{
    QueryItems query { { QStringLiteral("limit"), QString::number(limit) } };
    // Several values travel as one item joined by commas: "main" and "topic" give a single "type"
    // item with the value "main,topic".
    if (!types.isEmpty())
        query.append({ QStringLiteral("type"), types.join(u',') });
    if (!statuses.isEmpty())
        query.append({ QStringLiteral("status"), statuses.join(u',') });
    if (cursor && !cursor->isEmpty())
        query.append({ QStringLiteral("cursor"), *cursor });
    QCoro::Task<QByteArray> got
        = getBody(client, QStringLiteral("/api/agent/sessions"), query, cancel);
    QByteArray body = co_await std::move(got);
    // The limit sent to the backend also caps what is read: asked for 50 and answered with 80
    // rows, the page takes in the first 50. The closure has its own copy of the client, whose
    // clock may therefore be called on a pool thread.
    QCoro::Task<ChatSessionsPage> decoded = decodedInBackground<ChatSessionsPage>(
        std::move(body),
        [client, limit](
            const QByteArray& bytes) { return client.decodeSessionsPage(bytes, limit); },
        cancel);
    co_return co_await std::move(decoded);
}

QCoro::Task<QList<RawChatSession>> allSessions(
    VorixURLSessionAPI client, qint64 limitA, qint64 limitB, qint64 limitC, CancelToken cancel)
{
    const QStringList active { QStringLiteral("active") };
    // One token for the three children: cancelling the caller, or one child failing, ends all.
    CancelToken children;
    QObject link;
    cancel.onCancel(&link, [children] { children.cancel(); });

    // A QCoro task starts running when it is created, so all three requests are under way once
    // this array is built. The loop below only collects their results, in this order.
    QCoro::Task<ChatSessionsPage> pending[] = {
        client.getSessionsPage({ QStringLiteral("main"), QStringLiteral("topic") }, active, limitA,
            std::nullopt, children),
        client.getSessionsPage({ QStringLiteral("cron"), QStringLiteral("agent_task") }, active,
            limitB, std::nullopt, children),
        client.getSessionsPage({}, { QStringLiteral("archived") }, limitC, std::nullopt, children),
    };
    QList<RawChatSession> joined;
    std::exception_ptr failure;
    for (auto& task : pending) {
        if (failure) {
            // Waited for so no request outlives the call; its own error no longer matters.
            try {
                co_await std::move(task);
            } catch (...) {
            }
            continue;
        }
        try {
            // Rows are joined in the order of the array, not of arrival, which decides which copy
            // of a duplicate survives further down.
            joined.append((co_await std::move(task)).sessions);
        } catch (...) {
            // Only the first error met is kept for the caller. The remaining tasks are awaited in
            // later turns of the loop because co_await is not allowed inside a catch handler.
            failure = std::current_exception();
            children.cancel();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    QList<RawChatSession> result;
    if (joined.isEmpty()) {
        // Sent only after all three lists succeeded without a single row, so it is a fourth
        // request in sequence. It listens to the caller's token directly, as the children's token
        // has done its work.
        QCoro::Task<ChatSessionsPage> unfiltered
            = client.getSessionsPage({}, {}, limitA, std::nullopt, cancel);
        result = (co_await std::move(unfiltered)).sessions;
    } else {
        QSet<QString> seen;
        seen.reserve(joined.size());
        result.reserve(joined.size());
        for (RawChatSession& session : joined) {
            // The first copy of an id wins: a session found in both the "main"/"topic" list and
            // the archive keeps the row of the former.
            if (!seen.contains(session.id)) {
                seen.insert(session.id);
                result.append(std::move(session));
            }
        }
    }
    // Stable, so sessions that compare as equal keep the order in which they were joined, and the
    // same answers give the same list.
    std::stable_sort(result.begin(), result.end(), sessionSortsBefore);
    co_return result;
}

QCoro::Task<ChatMessagesPage> messagesPage(VorixURLSessionAPI client, QString sessionID,
    qint64 limit, std::optional<QString> cursor, CancelToken cancel)
{
    // One segment, whatever the id holds; "." and ".." are refused before anything is sent.
    const QString path = QStringLiteral("/api/agent/sessions/")
        + QString::fromLatin1(PathSegment::encode(sessionID)) + QStringLiteral("/messages");
    // The message request follows the pattern of sessionsPage: the limit goes into the query and
    // again into the decoder as the row cap, and an empty cursor is left out, which asks for the
    // first page.
    QueryItems query { { QStringLiteral("limit"), QString::number(limit) } };
    if (cursor && !cursor->isEmpty())
        query.append({ QStringLiteral("cursor"), *cursor });
    QCoro::Task<QByteArray> got = getBody(client, path, query, cancel);
    QByteArray body = co_await std::move(got);
    QCoro::Task<ChatMessagesPage> decoded = decodedInBackground<ChatMessagesPage>(
        std::move(body),
        [client, limit](
            const QByteArray& bytes) { return client.decodeMessagesPage(bytes, limit); },
        cancel);
    co_return co_await std::move(decoded);
}

QCoro::Task<VorixAPI::Components::Schemas::AgentMessageResponse> sendMultimodal(
    VorixURLSessionAPI client, QString message, QList<MultimodalPart> parts, bool debugContext,
    std::optional<QString> requestID, CancelToken cancel)
{
    const QUrl url = client.makeURL(QStringLiteral("/api/agent/message"));
    QCoro::Task<QNetworkRequest> prepared = client.prepareRequest(HttpExchange::makeRequest(url));
    // Unlike getBody, this sets no page cap, deadline or priority: the deadline is meant for list
    // pages, while a reply may take as long as the agent keeps the request making progress.
    QNetworkRequest request = co_await std::move(prepared);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    // An empty text is replaced by "[image]", whether or not there are parts. streamMessage sends
    // its text unchanged instead.
    QJsonObject body {
        { QStringLiteral("message"), message.isEmpty() ? QStringLiteral("[image]") : message },
        { QStringLiteral("debug_context"), debugContext },
    };
    if (requestID && !requestID->isEmpty())
        body.insert(QStringLiteral("request_id"), *requestID);
    if (!parts.isEmpty())
        body.insert(QStringLiteral("parts"), multimodalPartsToJson(parts));
    QCoro::Task<HttpResponse> sent = client.send(
        request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), true, cancel);
    const HttpResponse response = co_await std::move(sent);
    VorixURLSessionAPI::validateResponse(response);
    co_return VorixAPI::Components::Schemas::decodeBody<
        VorixAPI::Components::Schemas::AgentMessageResponse>(response.body);
}

} // namespace

// Type outranks time: a "main" session last active a week ago still comes before a "topic" used a
// minute ago. Equal times give false both ways, as the sort requires of its comparison.
bool sessionSortsBefore(const RawChatSession& a, const RawChatSession& b)
{
    const bool aMain = a.type == QStringLiteral("main");
    const bool bMain = b.type == QStringLiteral("main");
    if (aMain != bMain)
        return aMain;
    const QDateTime& aTime = a.lastActiveAt ? *a.lastActiveAt : a.updatedAt;
    const QDateTime& bTime = b.lastActiveAt ? *b.lastActiveAt : b.updatedAt;
    return aTime > bTime;
}

// The index keeps broken rows of one page apart: rows 3 and 5, both without id and role, share a
// hash but become "p3_..." and "p5_...". The hash is written as a signed number, so a minus sign
// may follow the underscore.
QString placeholderRowID(const QJsonObject& row, qsizetype index)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    const QJsonValue role = row.value(QStringLiteral("role"));
    const size_t idHash = qHash(id.isString() ? id.toString() : QStringLiteral("noid"));
    const size_t roleHash = qHash(role.isString() ? role.toString() : QStringLiteral("norole"));
    return QStringLiteral("p") + QString::number(index) + u'_'
        + QString::number(static_cast<qint64>(idHash ^ roleHash));
}

RawChatMessage decodeMessagesPageRow(
    const QJsonObject& row, qsizetype index, const RawJsonReading::Clock& clock)
{
    const std::optional<QDateTime> created
        = RawJsonReading::timestamp(row, QStringLiteral("created_at"));
    // Worked out before the id and role are checked, because a placeholder needs a time and a
    // session id too.
    const QDateTime createdAt = created ? *created : RawJsonReading::now(clock);
    const QString sessionID
        = RawJsonReading::text(row, QStringLiteral("session_id")).value_or(QString());
    const std::optional<QString> id = RawJsonReading::text(row, QStringLiteral("id"));
    const std::optional<QString> role = RawJsonReading::text(row, QStringLiteral("role"));
    if (!id || !role) {
        qCCritical(lcApiStreaming).noquote()
            << QStringLiteral("decodeMessagesPage: dropping wire row at index=%1 reason=%2")
                   .arg(QString::number(index), kMissingRequiredField);
        return RawChatMessage::unsupported(
            placeholderRowID(row, index), sessionID, createdAt, kMissingRequiredField);
    }

    auto [content, descriptor] = normalizeMessageContent(row, *id, kDecodeMessagesPageLogFormat);
    QMap<QString, QString> metadata;
    const QJsonValue metadataValue = row.value(QStringLiteral("metadata"));
    if (metadataValue.isObject())
        metadata = stringifyObjectValues(metadataValue.toObject());
    // All or nothing: if one element of "tags" is not an object, objectRows returns no rows and
    // the message has no tags.
    QList<QMap<QString, QString>> tags;
    for (const QJsonObject& tag : objectRows(row, QStringLiteral("tags")))
        tags.append(stringifyObjectValues(tag));

    return RawChatMessage(*id, sessionID, *role, std::move(content), createdAt, std::move(metadata),
        std::move(tags), RawJsonReading::text(row, QStringLiteral("trace_id")),
        RawJsonReading::text(row, QStringLiteral("assistant_turn_id")),
        AssistantSegment::decodeContentBlocks(row.value(QStringLiteral("content_blocks"))),
        std::move(descriptor), RawJsonReading::text(row, QStringLiteral("request_id")));
}

ChatSessionsPage VorixURLSessionAPI::decodeSessionsPage(
    const QByteArray& body, qsizetype maxRows) const
{
    const PageRows page
        = PageRows::read(body, QStringLiteral("sessions"), QStringLiteral("sessions"), maxRows);
    ChatSessionsPage result;
    result.cursor = pageCursor(page);
    result.hasMore = pageHasMore(page);
    // Rows that cannot be decoded are skipped, so the page may hold fewer sessions than rows, even
    // none, while its cursor and hasMore still point onwards. An empty list alone does not mean
    // the end.
    for (const QJsonObject& row : page.rows) {
        if (std::optional<RawChatSession> session = decodeRawChatSession(row, m_clock))
            result.sessions.append(std::move(*session));
    }
    return result;
}

ChatMessagesPage VorixURLSessionAPI::decodeMessagesPage(
    const QByteArray& body, qsizetype maxRows) const
{
    const PageRows page
        = PageRows::read(body, QStringLiteral("messages"), QStringLiteral("messages"), maxRows);
    ChatMessagesPage result;
    result.cursor = pageCursor(page);
    result.hasMore = pageHasMore(page);
    result.messages.reserve(page.rows.size());
    // Each row gives exactly one message, a placeholder if need be, so positions match those in
    // the answer and the index can serve in placeholder ids.
    for (qsizetype index = 0; index < page.rows.size(); ++index)
        result.messages.append(decodeMessagesPageRow(page.rows[index], index, m_clock));
    return result;
}

QCoro::Task<ChatSessionsPage> VorixURLSessionAPI::getSessionsPage(QStringList types,
    QStringList statuses, qint64 limit, std::optional<QString> cursor, CancelToken cancel) const
{
    return sessionsPage(
        *this, std::move(types), std::move(statuses), limit, std::move(cursor), std::move(cancel));
}

QCoro::Task<QList<RawChatSession>> VorixURLSessionAPI::listAllSessions(
    qint64 limitA, qint64 limitB, qint64 limitC, CancelToken cancel) const
{
    // The limits apply per request, not to the merged list: 50, 20 and 10 can give up to 80
    // sessions.
    return allSessions(*this, limitA, limitB, limitC, std::move(cancel));
}

QCoro::Task<ChatMessagesPage> VorixURLSessionAPI::getMessagesPage(
    QString sessionID, qint64 limit, std::optional<QString> cursor, CancelToken cancel) const
{
    return messagesPage(*this, std::move(sessionID), limit, std::move(cursor), std::move(cancel));
}

QCoro::Task<VorixAPI::Components::Schemas::AgentMessageResponse>
VorixURLSessionAPI::sendMessageMultimodal(QString message, QList<MultimodalPart> parts,
    bool debugContext, std::optional<QString> requestID, CancelToken cancel) const
{
    // `*this` is copied while the caller's object is certainly still there, before the coroutine
    // first suspends.
    return sendMultimodal(*this, std::move(message), std::move(parts), debugContext,
        std::move(requestID), std::move(cancel));
}

} // namespace Vorix
