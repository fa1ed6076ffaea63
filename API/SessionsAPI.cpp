/*
 * Turns each chat session action into one call of the generated client and unpacks the typed
 * answer. An action fills the operation's input, awaits the call, and then either returns the
 * decoded JSON of the success alternative or hands the whole output to a shared failure helper
 * that throws. Session creation takes a different path: it drives the client's runtime itself with
 * a request builder and a response reader. Nothing is kept between calls except the client.
 */
#include "SessionsAPI.h"

#include "API/AuthAPI.h"
#include "API/Generated/Operations/ArchiveSessionApiAgentSessionsSessionIdArchivePost.h"
#include "API/Generated/Operations/CancelSessionApiAgentSessionsSessionIdCancelPost.h"
#include "API/Generated/Operations/CreateSessionApiAgentSessionsPost.h"
#include "API/Generated/Operations/DeleteSessionApiAgentSessionsSessionIdDelete.h"
#include "API/Generated/Operations/GetMessagesApiAgentSessionsSessionIdMessagesGet.h"
#include "API/Generated/Operations/ListSessionsApiAgentSessionsGet.h"
#include "API/Generated/Operations/RestoreSessionApiAgentSessionsSessionIdRestorePost.h"

namespace Vorix {

namespace Schemas = VorixAPI::Components::Schemas;
namespace Operations = VorixAPI::Operations;

namespace {

// Undocumented is the alternative for a status the API description does not list. For a documented
// failure get_if gives null, so the thrower must cope with a null pointer. It must also never
// return, since callers have no co_return after this call.
template <typename Output> [[noreturn]] void fail(const Output& output)
{
    throwUnexpectedAuthResponse(std::get_if<OpenAPI::Undocumented>(&output.value));
}

} // namespace

SessionsAPI::SessionsAPI(VorixAPI::Client client)
    : m_client(std::move(client))
{
}

QCoro::Task<Schemas::ChatSessionsListResponse> SessionsAPI::listSessions(qint64 limit) const
{
    namespace Op = Operations::ListSessionsApiAgentSessionsGet;
    // The copy lives in the coroutine's frame. QCoro starts a task at once, so it is made before
    // the first suspension, and the SessionsAPI object may go away while the answer is pending.
    VorixAPI::Client client = m_client;
    Op::Input input;
    input.query.limit = limit;
    QCoro::Task<Op::Output> call = client.listSessionsApiAgentSessionsGet(std::move(input));
    const Op::Output output = co_await std::move(call);
    if (const auto* ok = std::get_if<Op::Output::Ok>(&output.value))
        co_return ok->body.json;
    // Reached for each alternative but Ok; being noreturn, it keeps the coroutine from running off
    // its end without a value.
    fail(output);
}

QCoro::Task<Schemas::ChatMessagesListResponse> SessionsAPI::getMessages(
    QString sessionId, qint64 limit) const
{
    namespace Op = Operations::GetMessagesApiAgentSessionsSessionIdMessagesGet;
    VorixAPI::Client client = m_client;
    Op::Input input;
    // The parameter is taken by value, so the identifier belongs to this frame and can be moved on
    // into the input.
    input.path.sessionId = std::move(sessionId);
    input.query.limit = limit;
    QCoro::Task<Op::Output> call
        = client.getMessagesApiAgentSessionsSessionIdMessagesGet(std::move(input));
    const Op::Output output = co_await std::move(call);
    if (const auto* ok = std::get_if<Op::Output::Ok>(&output.value))
        co_return ok->body.json;
    fail(output);
}

QCoro::Task<Schemas::ChatSessionResponse> SessionsAPI::createSession(
    std::optional<QString> sessionType) const
{
    // Straight through the runtime with the operation's own builder and reader.
    namespace Op = Operations::CreateSessionApiAgentSessionsPost;
    // Fetched before the first suspension and held as a local, so the member is not needed again
    // once the call is under way.
    const OpenAPI::OperationRuntime runtime = m_client.runtime();
    Op::Input input;
    input.body.json._type = std::move(sessionType);
    std::optional<Op::Output> output;
    // Both callbacks capture locals by reference. That holds because this frame stays suspended,
    // with input and output alive, until the send has ended; neither callback may be kept and
    // called later.
    const OpenAPI::OperationRuntime::Build build
        = [&input](OpenAPI::RequestBuilder& request) { Op::buildRequest(input, request); };
    const OpenAPI::OperationRuntime::Read read
        = [&output](
              const OpenAPI::ReceivedResponse& response) { output = Op::readResponse(response); };
    // Bound to a local before the await: g++ 12 may destroy the temporaries of a
    // co_await expression twice when the awaited call throws.
    QCoro::Task<void> call = runtime.send(Op::descriptor, build, read);
    co_await std::move(call);
    // Creation succeeds with Created, not Ok as in the other actions. The dereference relies on
    // the reader having filled the output by the time the await returns without throwing.
    if (const auto* created = std::get_if<Op::Output::Created>(&output->value))
        co_return created->body.json;
    fail(*output);
}

QCoro::Task<void> SessionsAPI::archiveSession(QString sessionId) const
{
    namespace Op = Operations::ArchiveSessionApiAgentSessionsSessionIdArchivePost;
    VorixAPI::Client client = m_client;
    QCoro::Task<Op::Output> call = client.archiveSessionApiAgentSessionsSessionIdArchivePost(
        Op::Input { { std::move(sessionId) }, {} });
    const Op::Output output = co_await std::move(call);
    // The success body is not used, so it is enough to test which alternative the output holds.
    if (!std::holds_alternative<Op::Output::Ok>(output.value))
        fail(output);
}

QCoro::Task<void> SessionsAPI::deleteSession(QString sessionId) const
{
    namespace Op = Operations::DeleteSessionApiAgentSessionsSessionIdDelete;
    VorixAPI::Client client = m_client;
    QCoro::Task<Op::Output> call = client.deleteSessionApiAgentSessionsSessionIdDelete(
        Op::Input { { std::move(sessionId) }, {} });
    const Op::Output output = co_await std::move(call);
    if (!std::holds_alternative<Op::Output::Ok>(output.value))
        fail(output);
}

QCoro::Task<void> SessionsAPI::cancelSession(QString sessionId) const
{
    namespace Op = Operations::CancelSessionApiAgentSessionsSessionIdCancelPost;
    VorixAPI::Client client = m_client;
    QCoro::Task<Op::Output> call = client.cancelSessionApiAgentSessionsSessionIdCancelPost(
        Op::Input { { std::move(sessionId) }, {} });
    const Op::Output output = co_await std::move(call);
    if (!std::holds_alternative<Op::Output::Ok>(output.value))
        fail(output);
}

QCoro::Task<void> SessionsAPI::restoreSession(QString sessionId) const
{
    namespace Op = Operations::RestoreSessionApiAgentSessionsSessionIdRestorePost;
    VorixAPI::Client client = m_client;
    QCoro::Task<Op::Output> call = client.restoreSessionApiAgentSessionsSessionIdRestorePost(
        Op::Input { { std::move(sessionId) }, {} });
    const Op::Output output = co_await std::move(call);
    if (!std::holds_alternative<Op::Output::Ok>(output.value))
        fail(output);
}

} // namespace Vorix
