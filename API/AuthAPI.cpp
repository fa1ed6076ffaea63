/*
 * Runs the generated client's sign-in and session operations and reduces each output to its
 * documented success. The outcome is picked from the output's variant by expect, which turns any
 * other case into an exception. Operations with a typed answer return the body as it is. Those
 * with a free-form answer go through freeFormAnswer, where the result type reads the object
 * itself.
 */
#include "AuthAPI.h"

#include "API/Generated/Operations/ClientCompatApiClientCompatGet.h"
#include "API/Generated/Operations/DevConfigApiAuthDevConfigGet.h"
#include "API/Generated/Operations/DevLoginEmailApiAuthDevLoginEmailPost.h"
#include "API/Generated/Operations/LoginApiAuthLoginPost.h"
#include "API/Generated/Operations/MeApiAuthMeGet.h"
#include "API/Generated/Operations/RefreshApiAuthRefreshPost.h"
#include "API/Generated/Operations/RegisterApiAuthRegisterPost.h"
#include "API/VorixAPIError.h"

namespace Vorix {

namespace Schemas = VorixAPI::Components::Schemas;
namespace Operations = VorixAPI::Operations;

void throwUnexpectedAuthResponse(const OpenAPI::Undocumented* undocumented)
{
    // Callers pass the result of std::get_if, which is null when the output holds some other case.
    // An undocumented status 503 gives "HTTP 503", a null pointer gives "validation_error".
    if (undocumented)
        throw VorixAPIError::unexpectedAuthResponse(
            QStringLiteral("HTTP %1").arg(undocumented->statusCode));
    throw VorixAPIError::unexpectedAuthResponse(QStringLiteral("validation_error"));
}

namespace {

// The success case of an output, or the wrapper's error for any other case.
template <typename Case, typename Output> const Case& expect(const Output& output)
{
    // The returned reference points into the output, so the output has to outlive it. The callers
    // hold the output in a local of their coroutine frame and copy the body out before that frame
    // ends.
    if (const auto* success = std::get_if<Case>(&output.value))
        return *success;
    // No return is needed after this call, because the helper is declared noreturn.
    throwUnexpectedAuthResponse(std::get_if<OpenAPI::Undocumented>(&output.value));
}

// A headers-only operation whose success is a free-form object, read by the tolerant reader of
// `Result`. The client is a copy: the frame does not depend on the wrapper staying alive.
template <typename Result, typename Output, typename Input>
QCoro::Task<Result> freeFormAnswer(
    VorixAPI::Client client, QCoro::Task<Output> (VorixAPI::Client::*operation)(Input))
{
    // The operation comes in as a pointer to a member of the client, from which Input is deduced;
    // callers name only Result and Output. The input is sent with its default values.
    QCoro::Task<Output> call = (client.*operation)(Input());
    const Output output = co_await std::move(call);
    co_return Result::fromJSONObject(
        expect<typename Output::Ok>(output).body.json.additionalProperties);
}

} // namespace

AuthAPI::AuthAPI(VorixAPI::Client client)
    : m_client(std::move(client))
{
}

// Every method copies the client before its first suspension: the frame must
// not depend on this wrapper staying alive.

QCoro::Task<Schemas::LoginResponse> AuthAPI::login(QString email, QString password) const
{
    namespace Op = Operations::LoginApiAuthLoginPost;
    VorixAPI::Client client = m_client;
    Op::Input input;
    input.body.json.email = std::move(email);
    input.body.json.password = std::move(password);
    QCoro::Task<Op::Output> call = client.loginApiAuthLoginPost(std::move(input));
    const Op::Output output = co_await std::move(call);
    co_return expect<Op::Output::Ok>(output).body.json;
}

QCoro::Task<Schemas::RegisterResponse> AuthAPI::register_(QString email, QString password) const
{
    namespace Op = Operations::RegisterApiAuthRegisterPost;
    VorixAPI::Client client = m_client;
    Op::Input input;
    input.body.json.email = std::move(email);
    input.body.json.password = std::move(password);
    QCoro::Task<Op::Output> call = client.registerApiAuthRegisterPost(std::move(input));
    const Op::Output output = co_await std::move(call);
    // Registration is the one call here whose success case is Created; the others expect Ok.
    co_return expect<Op::Output::Created>(output).body.json;
}

QCoro::Task<Schemas::LoginResponse> AuthAPI::refresh() const
{
    namespace Op = Operations::RefreshApiAuthRefreshPost;
    VorixAPI::Client client = m_client;
    // The input stays at its defaults, so the wrapper itself contributes no token to the request.
    QCoro::Task<Op::Output> call = client.refreshApiAuthRefreshPost(Op::Input());
    const Op::Output output = co_await std::move(call);
    co_return expect<Op::Output::Ok>(output).body.json;
}

QCoro::Task<AuthMeResponse> AuthAPI::me() const
{
    // This is a plain function that hands on the task of freeFormAnswer. The client is copied into
    // that coroutine's parameter during the call, so nothing of this object is read once the
    // method has returned. The two other free-form calls work the same way.
    return freeFormAnswer<AuthMeResponse, Operations::MeApiAuthMeGet::Output>(
        m_client, &VorixAPI::Client::meApiAuthMeGet);
}

QCoro::Task<ClientCompatResponse> AuthAPI::clientCompat() const
{
    return freeFormAnswer<ClientCompatResponse, Operations::ClientCompatApiClientCompatGet::Output>(
        m_client, &VorixAPI::Client::clientCompatApiClientCompatGet);
}

QCoro::Task<DevAuthConfig> AuthAPI::devConfig() const
{
    return freeFormAnswer<DevAuthConfig, Operations::DevConfigApiAuthDevConfigGet::Output>(
        m_client, &VorixAPI::Client::devConfigApiAuthDevConfigGet);
}

QCoro::Task<Schemas::LoginResponse> AuthAPI::devLoginEmail(QString email) const
{
    namespace Op = Operations::DevLoginEmailApiAuthDevLoginEmailPost;
    VorixAPI::Client client = m_client;
    Op::Input input;
    // The request body has no typed field for the address, so it goes in as a named member of the
    // free-form properties.
    input.body.json.additionalProperties.insert(QStringLiteral("email"), email);
    QCoro::Task<Op::Output> call = client.devLoginEmailApiAuthDevLoginEmailPost(std::move(input));
    const Op::Output output = co_await std::move(call);
    co_return expect<Op::Output::Ok>(output).body.json;
}

} // namespace Vorix
