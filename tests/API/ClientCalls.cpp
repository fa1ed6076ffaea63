/*
 * Builds tables of client calls, writes and reads, each row pairing a label, method, path and
 * expected request body with a closure that makes the call. The closures go through one of three
 * coroutines, which reduce both the hand-written client and the generated runtime to a task
 * yielding the answer's bytes. Nothing is sent while a table is built; a request belongs to the
 * run of its closure. A separate helper unwraps the generated runtime's error, so failures from
 * both clients can be compared.
 */
#include "ClientCalls.h"

#include "API/Generated/ClientError.h"
#include "API/Generated/NetworkTransport.h"
#include "API/Generated/OperationRuntime.h"
#include "API/HttpExchange.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Vorix;

namespace {

// Re-encodes the parsed object compactly, so the bytes show what was read, not the whitespace or
// key order the backend sent.
QCoro::Task<QByteArray> rawJSON(QCoro::Task<QJsonObject> call)
{
    const QJsonObject answer = co_await std::move(call);
    co_return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Sends with no body and returns the response bytes untouched, unlike the JSON paths. The
// parameters are taken by value because the coroutine's frame must keep them across suspensions.
QCoro::Task<QByteArray> rawBodiless(VorixURLSessionAPI api, QByteArray method, QString path)
{
    QCoro::Task<QNetworkRequest> prepared
        = api.prepareRequest(HttpExchange::makeRequest(api.makeURL(path)));
    const QNetworkRequest request = co_await std::move(prepared);
    QCoro::Task<HttpResponse> sent = api.send(request, method);
    const HttpResponse response = co_await std::move(sent);
    co_return response.body;
}

// The descriptor is held by pointer, so it must outlive the task; the tables pass function-local
// statics. Without a body, setJsonBody is not called at all, rather than sending an empty object.
QCoro::Task<QByteArray> generated(
    QUrl baseURL, const OpenAPI::OperationDescriptor* operation, std::optional<QJsonObject> body)
{
    const OpenAPI::OperationRuntime runtime(
        baseURL, {}, std::make_shared<OpenAPI::NetworkTransport>(), {});
    QByteArray answer;
    const OpenAPI::OperationRuntime::Build build = [body](OpenAPI::RequestBuilder& request) {
        if (body)
            request.setJsonBody(*body);
        request.setAccept(OpenAPI::defaultAccept({ OpenAPI::AcceptableContentType::json() }));
    };
    // Writes into this frame's answer by reference, which holds because the send is awaited before
    // the frame ends. JSON that is not an object becomes {} here.
    const OpenAPI::OperationRuntime::Read read = [&answer](const OpenAPI::ReceivedResponse& r) {
        answer = QJsonDocument(r.json.toObject()).toJson(QJsonDocument::Compact);
    };
    co_await runtime.send(*operation, build, read);
    co_return answer;
}

} // namespace

QList<ClientCall> everyWrite(const VorixURLSessionAPI& api, const QUrl& baseURL)
{
    static const OpenAPI::OperationDescriptor post { "post", "POST", "/api/w/gen-post", okJson };
    static const OpenAPI::OperationDescriptor bodilessPost { "archive", "POST",
        "/api/w/gen-archive", okJson };
    static const OpenAPI::OperationDescriptor patch { "patch", "PATCH", "/api/w/gen-patch",
        okJson };
    static const OpenAPI::OperationDescriptor put { "put", "PUT", "/api/w/gen-put", okJson };
    static const OpenAPI::OperationDescriptor remove { "delete", "DELETE", "/api/w/gen-delete",
        okJson };
    const QJsonObject object { { QStringLiteral("title"), QStringLiteral("Trip") } };
    const QByteArray compact = R"({"title":"Trip"})";
    // Qt's indented form spreads {"title":"Trip"} over several lines and ends with a newline, so
    // raw and generated rows expect different bytes for the same object.
    const QByteArray indented = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Each path stands twice, in the row and in its call or descriptor, and the two must change
    // together. Capturing by value copies the client and base URL, so the closures may outlive the
    // arguments.
    return {
        { "raw POST", "POST", "/api/w/post", compact,
            [=] { return rawJSON(api.postJSON(QStringLiteral("/api/w/post"), object)); } },
        { "raw bodiless POST", "POST", "/api/w/bodiless", std::nullopt,
            [=] { return rawBodiless(api, "POST", QStringLiteral("/api/w/bodiless")); } },
        { "raw PATCH", "PATCH", "/api/w/patch", compact,
            [=] { return rawJSON(api.patchJSON(QStringLiteral("/api/w/patch"), object)); } },
        { "raw PUT", "PUT", "/api/w/put", compact,
            [=] { return rawJSON(api.putJSON(QStringLiteral("/api/w/put"), object)); } },
        { "raw DELETE", "DELETE", "/api/w/delete", std::nullopt,
            [=] { return rawJSON(api.deleteJSON(QStringLiteral("/api/w/delete"))); } },
        { "generated POST", "POST", "/api/w/gen-post", indented,
            [=] { return generated(baseURL, &post, object); } },
        { "generated bodiless POST", "POST", "/api/w/gen-archive", std::nullopt,
            [=] { return generated(baseURL, &bodilessPost, std::nullopt); } },
        { "generated PATCH", "PATCH", "/api/w/gen-patch", indented,
            [=] { return generated(baseURL, &patch, object); } },
        { "generated PUT", "PUT", "/api/w/gen-put", indented,
            [=] { return generated(baseURL, &put, object); } },
        { "generated DELETE with a body", "DELETE", "/api/w/gen-delete", indented,
            [=] { return generated(baseURL, &remove, object); } },
    };
}

QList<ClientCall> everyRead(const VorixURLSessionAPI& api, const QUrl& baseURL)
{
    static const OpenAPI::OperationDescriptor get { "get", "GET", "/api/r/gen-get", okJson };
    return {
        { "raw GET", "GET", "/api/r/get", std::nullopt,
            [=] { return rawJSON(api.getJSON(QStringLiteral("/api/r/get"))); } },
        { "generated GET", "GET", "/api/r/gen-get", std::nullopt,
            [=] { return generated(baseURL, &get, std::nullopt); } },
    };
}

// Strips one ClientError layer and returns any other error unchanged. The pointer must not be
// null, as rethrow_exception requires.
std::exception_ptr withoutClientError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OpenAPI::ClientError& client) {
        return client.underlyingError();
    } catch (...) {
    }
    return error;
}
