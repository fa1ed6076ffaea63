/*
 * Sends JSON requests to the backend and turns the answers into objects or lists. The public verbs
 * pass a copy of the client to free coroutines: one builds the URL, waits for a write's turn,
 * prepares the headers, sends and checks the status; others parse the body and shape the result.
 * Sending repeats a request at most once, after a 401 and a successful token refresh. A bad status
 * throws, while a body that does not parse comes back as an empty object or list.
 */
#include "VorixURLSessionAPI.h"

#include "HttpExchange.h"
#include "VorixAPIError.h"

#include "API/Generated/AnswerParsing.h"
#include "API/Generated/RequestSession.h"
#include "API/Generated/ResourceWriteQueue.h"

#include "Support/JsonHelpers.h"
#include "Support/VorixError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace Vorix {

namespace {

// What may stand literally in a path besides the unreserved characters.
bool isPathCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The slash is in the set, so separators survive. The percent sign is not, which leaves
    // encodePathText to decide whether it starts an escape.
    return QByteArrayView("-._~/!$&'()*+,;=:@").contains(c);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encodes what a path cannot hold; escapes already present (from PathSegment::encode)
// are kept as they are, so an encoded "/" inside an identifier stays one segment.
QByteArray encodePathText(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        // A percent sign is kept only when two hex digits follow within the text. So "a b%2Fc%"
        // becomes "a%20b%2Fc%25": the existing escape stays and the lone sign at the end is
        // encoded.
        if (isPathCharacter(c)
            || (c == '%' && i + 2 < utf8.size() && isHexDigit(utf8.at(i + 1))
                && isHexDigit(utf8.at(i + 2)))) {
            encoded.append(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            // Plain char may be signed; without the cast a byte such as 0xC3 could give a negative
            // index into the digit table. Its halves are 12 and 3, which gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            encoded.append('%').append(hex[byte >> 4]).append(hex[byte & 0xF]);
        }
    }
    return encoded;
}

// Encoding "+" matters because form-style query parsers read a bare one as a space: "a+b c"
// becomes "a%2Bb%20c".
QByteArray encodeQueryComponent(const QString& text)
{
    // "+", "&", "=", "#", "%", the space and every non-ASCII byte are always encoded.
    return QUrl::toPercentEncoding(text, "!$'()*,;:@/?");
}

QString decodeUtf8OrEmpty(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens when the decoder's result is assigned to the string, so the error
    // flag can be asked only after this line. One malformed sequence drops the whole text.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString();
    return text;
}

TokenProvider fixedTokenProvider(std::optional<QString> token)
{
    return [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
}

// This is a callable that yields nothing, not an empty provider. After a 401 it is still asked,
// and its empty result makes sendWithRefresh return the first answer.
TokenProvider noTokenProvider()
{
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

// The answer of one verb, its status checked: the verbs share everything but the method and the
// body. Runs on its own copy of the client. A write waits for the earlier writes to its resource;
// its token is read once its turn came.
QCoro::Task<HttpResponse> answered(VorixURLSessionAPI client, QByteArray method, QString path,
    std::optional<QJsonObject> body, QueryItems queryItems, CancelToken cancel)
{
    // makeURL refuses a question mark in the path, so a query written there is split off first.
    // Its items precede the separate ones: "/x?a=1" with an item b=2 goes out as a=1&b=2.
    auto [bare, ownItems] = VorixURLSessionAPI::splitPathAndQuery(path);
    ownItems.append(queryItems);
    const QUrl url = client.makeURL(bare, ownItems);

    std::shared_ptr<ResourceWriteQueue::Turn> turn;
    if (ResourceWriteQueue::isOrdered(method, url)) {
        // Joined before the first co_await. A QCoro task runs at once up to its first suspension,
        // so writes join in the order the calls were made; asking for the token first could let a
        // later write get ahead.
        turn = ResourceWriteQueue::join(url);
        if (ResourceWriteQueue::mustWait(*turn)) {
            // The write was made in the session signed in now; it goes nowhere once that ended,
            // not even without a token.
            std::shared_ptr<RequestSession> session;
            // The session stays null when there is no provider or no token, and the check after
            // the wait is then skipped.
            if (client.currentToken()) {
                QCoro::Task<std::optional<QString>> asking = client.currentToken()();
                const std::optional<QString> token = co_await std::move(asking);
                if (token && !token->isEmpty())
                    session = RequestSession::of("Bearer " + token->toUtf8());
            }
            QCoro::Task<void> waiting = ResourceWriteQueue::wait(turn, cancel);
            co_await std::move(waiting);
            // The session may end during the wait, so it is tested only now. Throwing destroys
            // this frame and its hold on the turn, so a dropped write does not keep its place.
            if (session && session->hasEnded())
                throw CancelledError();
        }
    }

    // Asks for the token again, after any wait, so the header carries the token current at sending
    // and not the one read above.
    QCoro::Task<QNetworkRequest> prepared = client.prepareRequest(HttpExchange::makeRequest(url));
    QNetworkRequest request = co_await std::move(prepared);
    request.setRawHeader("Accept", "application/json");
    QByteArray bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    // A refresh and its repeat happen inside this call, so both attempts fall within the same
    // turn. If it throws, the turn is released as the frame unwinds.
    QCoro::Task<HttpResponse> sent = client.send(request, method, bytes, body.has_value(), cancel);
    HttpResponse response = co_await std::move(sent);
    // The write has been answered: the next one to the resource may go.
    turn.reset();
    VorixURLSessionAPI::validateResponse(response);
    co_return response;
}

QCoro::Task<std::optional<QJsonDocument>> requestJSON(VorixURLSessionAPI client, QByteArray method,
    QString path, std::optional<QJsonObject> body, QueryItems queryItems, CancelToken cancel)
{
    QCoro::Task<HttpResponse> asked = answered(std::move(client), std::move(method),
        std::move(path), std::move(body), std::move(queryItems), cancel);
    HttpResponse response = co_await std::move(asked);

    // Parsed off the GUI thread past a small size, within the budget of decoded bytes; the bytes
    // are gone before the value is handed on.
    const qsizetype size = response.body.size();
    // Input and result are shared with the parsing work, so they stay alive for it even if this
    // coroutine ends first.
    auto answer = std::make_shared<QByteArray>(std::exchange(response.body, {}));
    auto document = std::make_shared<std::optional<QJsonDocument>>();
    QCoro::Task<void> parsing = parseAnswer(
        size,
        [answer, document] {
            // Moved into a local of the work, so the bytes are freed when it returns, although the
            // shared pointer still exists in the coroutine.
            const QByteArray taken = std::exchange(*answer, {});
            QJsonParseError error;
            QJsonDocument parsed = QJsonDocument::fromJson(taken, &error);
            // An empty or malformed body leaves the result unset and raises no error; objectResult
            // and arrayResult map that to an empty value.
            if (error.error == QJsonParseError::NoError)
                *document = std::move(parsed);
        },
        cancel);
    co_await std::move(parsing);
    co_return std::move(*document);
}

QCoro::Task<QJsonObject> objectResult(QCoro::Task<std::optional<QJsonDocument>> pending)
{
    const auto document = co_await std::move(pending);
    // An array at the top level is treated like an unparsed body and gives an empty object.
    if (document && document->isObject())
        co_return document->object();
    co_return QJsonObject();
}

QCoro::Task<QList<QJsonObject>> arrayResult(QCoro::Task<std::optional<QJsonDocument>> pending)
{
    const auto document = co_await std::move(pending);
    if (!document)
        co_return QList<QJsonObject>();
    if (document->isArray())
        co_return Json::objects(document->array()).value_or(QList<QJsonObject>());
    const QJsonObject object = document->object();
    // Accepts a list wrapped in an object, trying the names in this order. For
    // {"models":[{"id":1}]}, "items" and "presets" are skipped and the list under "models" is
    // used.
    for (const char* key : { "items", "presets", "models", "entries" }) {
        const auto found = object.constFind(QLatin1String(key));
        if (found == object.constEnd())
            continue;
        // The first present member decides, even when it holds null.
        co_return Json::objects(*found).value_or(QList<QJsonObject>());
    }
    co_return QList<QJsonObject>();
}

QCoro::Task<HttpResponse> sendWithRefresh(VorixURLSessionAPI client, QNetworkRequest request,
    QByteArray verb, QByteArray body, bool hasBody, CancelToken cancel)
{
    HttpResponse response = co_await HttpExchange::perform(request, verb, body, hasBody, cancel);
    // A missing status also differs from 401, so such an answer is returned as it is, without a
    // refresh.
    if (response.statusCode != 401 || !client.refreshToken())
        co_return response;
    const std::optional<QString> fresh = co_await client.refreshToken()();
    // Cancellation may have come while the refresh was pending; without this check the request
    // would be sent a second time.
    cancel.throwIfCancelled();
    if (!fresh || fresh->isEmpty())
        co_return response;
    // Replaces the old token in this coroutine's own copy of the request; the other headers stay.
    // The second answer is final, even if it is another 401.
    request.setRawHeader("Authorization", "Bearer " + fresh->toUtf8());
    co_return co_await HttpExchange::perform(request, verb, body, hasBody, cancel);
}

QCoro::Task<QNetworkRequest> prepare(VorixURLSessionAPI client, QNetworkRequest request)
{
    request.setRawHeader("Content-Type", "application/json");
    // Qt measures this timeout in milliseconds without transfer progress, so a long answer that
    // keeps flowing is not cut off.
    request.setTransferTimeout(int(client.idleTimeout().count()));
    if (client.hasOwnConnection())
        RequestDispatch::setOwnConnection(request);
    if (client.readsInBackground())
        RequestDispatch::setBackgroundRead(request);
    if (client.answerKind())
        RequestDispatch::setAnswerLimit(request, *client.answerKind());
    std::optional<QString> token;
    // The provider is asked for each request, so a token changed since the last one is used.
    if (client.currentToken())
        token = co_await client.currentToken()();
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    co_return request;
}

} // namespace

VorixURLSessionAPI::VorixURLSessionAPI(
    QUrl baseURL, TokenProvider currentToken, TokenProvider refreshToken)
    : m_baseURL(std::move(baseURL))
    , m_currentToken(std::move(currentToken))
    , m_refreshToken(std::move(refreshToken))
{
}

VorixURLSessionAPI::VorixURLSessionAPI(QUrl baseURL, std::optional<QString> token)
    : m_baseURL(std::move(baseURL))
    , m_currentToken(fixedTokenProvider(std::move(token)))
    , m_refreshToken(noTokenProvider())
{
}

QUrl VorixURLSessionAPI::makeURL(const QString& path, const QueryItems& queryItems) const
{
    const QString baseText = m_baseURL.toString(QUrl::FullyEncoded);
    // encodePathText would turn these into %3F and %23 and make them part of a segment, so a query
    // has to come through the items instead.
    if (path.contains(u'?') || path.contains(u'#'))
        throw VorixAPIError::invalidServerURL(baseText);
    // A host is required, which also rules out local file URLs and bare relative text.
    if (!m_baseURL.isValid() || m_baseURL.isRelative() || m_baseURL.host().isEmpty())
        throw VorixAPIError::invalidServerURL(baseText);

    QByteArray basePath = m_baseURL.path(QUrl::FullyEncoded).toUtf8();
    // Slashes are trimmed on both sides of the joint and exactly one is put back: base path
    // "/api/" with "//items" gives "/api/items". An empty path gives "/api/".
    while (basePath.endsWith('/'))
        basePath.chop(1);
    QByteArray tail = encodePathText(path);
    qsizetype leading = 0;
    while (leading < tail.size() && tail.at(leading) == '/')
        ++leading;
    QUrl url = m_baseURL;
    // Tolerant mode takes the escapes as already encoded; the default decoded mode would turn
    // "%2F" into "%252F".
    url.setPath(QString::fromLatin1(basePath + '/' + tail.mid(leading)), QUrl::TolerantMode);

    // The URL began as a copy of the base, so a query in the base stays when there are no items
    // and is replaced when there are.
    if (!queryItems.isEmpty()) {
        QByteArray query;
        for (const QueryItem& item : queryItems) {
            if (!query.isEmpty())
                query.append('&');
            query.append(encodeQueryComponent(item.name));
            // An absent value and an empty one differ: the first gives "flag", the second "flag=".
            if (item.value)
                query.append('=').append(encodeQueryComponent(*item.value));
        }
        url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    }
    if (!url.isValid())
        throw VorixAPIError::invalidServerURL(baseText);
    return url;
}

std::pair<QString, QueryItems> VorixURLSessionAPI::splitPathAndQuery(const QString& path)
{
    const qsizetype mark = path.indexOf(u'?');
    if (mark < 0)
        return { path, {} };
    QueryItems items;
    const QString query = path.mid(mark + 1);
    if (!query.isEmpty()) {
        // Decoded here because makeURL encodes the items again; otherwise "%20" would go out as
        // "%2520".
        const auto decode = [](QStringView text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
        };
        for (QStringView pair : QStringView(query).split(u'&')) {
            // The first equals sign divides the pair, so "a=b=c" is the name "a" with the value
            // "b=c". A pair with no sign keeps an absent value, unlike "a=", whose value is empty.
            const qsizetype equals = pair.indexOf(u'=');
            if (equals < 0)
                items.append({ decode(pair), std::nullopt });
            else
                items.append({ decode(pair.left(equals)), decode(pair.mid(equals + 1)) });
        }
    }
    return { path.left(mark), items };
}

QCoro::Task<QNetworkRequest> VorixURLSessionAPI::prepareRequest(QNetworkRequest request) const
{
    return prepare(*this, std::move(request));
}

QCoro::Task<HttpResponse> VorixURLSessionAPI::send(QNetworkRequest request, QByteArray verb,
    QByteArray body, bool hasBody, CancelToken cancel) const
{
    return sendWithRefresh(
        *this, std::move(request), std::move(verb), std::move(body), hasBody, std::move(cancel));
}

void VorixURLSessionAPI::validateResponse(const HttpResponse& response)
{
    if (response.isSuccess())
        return;
    // Gives text such as "HTTP 404 not found here"; a body that is not valid UTF-8 leaves just the
    // status and a trailing space.
    throw VorixAPIError::unexpectedAuthResponse(QStringLiteral("HTTP ")
        + QString::number(*response.statusCode) + u' ' + decodeUtf8OrEmpty(response.body));
}

QCoro::Task<QJsonObject> VorixURLSessionAPI::getJSON(
    QString path, QueryItems queryItems, CancelToken cancel) const
{
    return objectResult(requestJSON(
        *this, "GET", std::move(path), std::nullopt, std::move(queryItems), std::move(cancel)));
}

QCoro::Task<QList<QJsonObject>> VorixURLSessionAPI::getJSONArray(
    QString path, QueryItems queryItems, CancelToken cancel) const
{
    return arrayResult(requestJSON(
        *this, "GET", std::move(path), std::nullopt, std::move(queryItems), std::move(cancel)));
}

// The reader may run off the GUI thread, so it must not touch objects bound to that thread. The
// client is copied into the request before the first suspension, and no member is used after it.
QCoro::Task<void> VorixURLSessionAPI::readJSON(QString path, QueryItems queryItems,
    std::function<void(const QJsonObject&)> read, CancelToken cancel) const
{
    QCoro::Task<HttpResponse> asked
        = answered(*this, "GET", std::move(path), std::nullopt, std::move(queryItems), cancel);
    HttpResponse response = co_await std::move(asked);
    const qsizetype size = response.body.size();
    auto answer = std::make_shared<QByteArray>(std::exchange(response.body, {}));
    const auto work = [answer, read = std::move(read)] {
        // Parsed, read and let go here: the document never reaches the caller's thread.
        const QJsonDocument document = QJsonDocument::fromJson(std::exchange(*answer, {}));
        // The reader is called even for a body that is malformed or no object; it then gets an
        // empty object.
        read(document.isObject() ? document.object() : QJsonObject());
    };
    QCoro::Task<void> reading = parseAnswer(size, work, cancel);
    co_await std::move(reading);
}

QCoro::Task<QJsonObject> VorixURLSessionAPI::postJSON(
    QString path, QJsonObject body, QueryItems queryItems, CancelToken cancel) const
{
    return sendJSON(
        "POST", std::move(path), std::move(body), std::move(queryItems), std::move(cancel));
}

QCoro::Task<QJsonObject> VorixURLSessionAPI::putJSON(
    QString path, QJsonObject body, QueryItems queryItems, CancelToken cancel) const
{
    return sendJSON(
        "PUT", std::move(path), std::move(body), std::move(queryItems), std::move(cancel));
}

QCoro::Task<QJsonObject> VorixURLSessionAPI::patchJSON(
    QString path, QJsonObject body, QueryItems queryItems, CancelToken cancel) const
{
    return sendJSON(
        "PATCH", std::move(path), std::move(body), std::move(queryItems), std::move(cancel));
}

QCoro::Task<QJsonObject> VorixURLSessionAPI::deleteJSON(
    QString path, QueryItems queryItems, CancelToken cancel) const
{
    // No body is passed at all, so the request is sent without one, unlike the verbs that go
    // through sendJSON.
    return objectResult(requestJSON(
        *this, "DELETE", std::move(path), std::nullopt, std::move(queryItems), std::move(cancel)));
}

QCoro::Task<QJsonObject> VorixURLSessionAPI::sendJSON(QByteArray method, QString path,
    QJsonObject body, QueryItems queryItems, CancelToken cancel) const
{
    // The body is present here even when the object has no members: it is then sent as "{}".
    return objectResult(requestJSON(*this, std::move(method), std::move(path), std::move(body),
        std::move(queryItems), std::move(cancel)));
}

} // namespace Vorix
