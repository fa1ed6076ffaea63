/*
 * Runs the authentication calls through the generated wrapper and gives the controller plain
 * grants and errors. make() checks the base URL and builds an instance, and the constructor fixes
 * the token, cancel token and deadline in the wrapper's client, so they hold for the life of the
 * object. Each request then goes through unwrapped(), which picks the error to surface. The four
 * calls that yield an access token also go through grantOf().
 */
#include "GeneratedAuthAPIClient.h"

#include "API/AuthAPI.h"
#include "API/Generated/ClientError.h"
#include "API/Generated/RequestDispatch.h"
#include "API/VorixAPIClientFactory.h"
#include "Core/Auth/VorixBaseURL.h"

namespace {

namespace Schemas = VorixAPI::Components::Schemas;

// Awaits a wrapper call; a client error that only wraps a transport failure or a cancellation is
// replaced by that error, which is what the controller classifies.
template <typename T> QCoro::Task<T> unwrapped(QCoro::Task<T> task)
{
    try {
        co_return co_await std::move(task);
    } catch (const Vorix::OpenAPI::ClientError& error) {
        // A client error with no underlying error skips this block and leaves through the last
        // throw.
        if (const std::exception_ptr underlying = error.underlyingError()) {
            try {
                std::rethrow_exception(underlying);
            } catch (const Vorix::NetworkError&) {
                throw;
            } catch (const Vorix::CancelledError&) {
                throw;
            } catch (...) {
            }
        }
        // The inner handlers have ended by now, so this rethrows the ClientError itself, not the
        // underlying error that catch (...) swallowed.
        throw;
    }
}

// A template because login and registration answer with distinct types that share these two
// members.
template <typename Response> AuthAPIClient::Grant grantOf(const Response& response)
{
    return { response.accessToken, response.owner };
}

} // namespace

GeneratedAuthAPIClient::GeneratedAuthAPIClient(const QUrl& baseURL, std::optional<QString> token,
    Vorix::CancelToken cancel, std::chrono::milliseconds deadline)
    : m_api(std::make_unique<Vorix::AuthAPI>(
        Vorix::VorixAPIClientFactory::makeClient(baseURL, std::move(token), deadline)
            .withCancelToken(std::move(cancel))))
{
}

// Delegates with the dispatch layer's limit for calls a user waits on; make() takes this path, so
// the application's clients get that deadline.
GeneratedAuthAPIClient::GeneratedAuthAPIClient(
    const QUrl& baseURL, std::optional<QString> token, Vorix::CancelToken cancel)
    : GeneratedAuthAPIClient(
        baseURL, std::move(token), std::move(cancel), Vorix::RequestDispatch::userWaitDeadline)
{
}

// Defined here, where AuthAPI is complete: the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
GeneratedAuthAPIClient::~GeneratedAuthAPIClient() = default;

std::unique_ptr<AuthAPIClient> GeneratedAuthAPIClient::make(
    const QString& baseURL, const std::optional<QString>& token, const Vorix::CancelToken& cancel)
{
    const QString normalized = VorixBaseURL::normalize(baseURL);
    // A refused URL gives a null pointer, so the caller must check the result before using it.
    if (normalized.isEmpty())
        return nullptr;
    return std::make_unique<GeneratedAuthAPIClient>(QUrl(normalized), token, cancel);
}

// Each method starts the wrapper's call before its first suspension: the wrapper copies its client
// into the call, so nothing here is touched once the call is under way.

QCoro::Task<AuthAPIClient::Grant> GeneratedAuthAPIClient::login(QString email, QString password)
{
    QCoro::Task<Schemas::LoginResponse> call = m_api->login(std::move(email), std::move(password));
    const Schemas::LoginResponse response = co_await unwrapped(std::move(call));
    co_return grantOf(response);
}

QCoro::Task<AuthAPIClient::Grant> GeneratedAuthAPIClient::registerAccount(
    QString email, QString password)
{
    // The wrapper's name ends in an underscore because "register" is a reserved word in C++.
    QCoro::Task<Schemas::RegisterResponse> call
        = m_api->register_(std::move(email), std::move(password));
    const Schemas::RegisterResponse response = co_await unwrapped(std::move(call));
    co_return grantOf(response);
}

QCoro::Task<AuthAPIClient::Grant> GeneratedAuthAPIClient::refresh()
{
    QCoro::Task<Schemas::LoginResponse> call = m_api->refresh();
    const Schemas::LoginResponse response = co_await unwrapped(std::move(call));
    co_return grantOf(response);
}

// Not a coroutine: the answer needs no conversion, so the task from unwrapped() is returned as it
// is.
QCoro::Task<AuthAPIClient::Me> GeneratedAuthAPIClient::me() { return unwrapped(m_api->me()); }

QCoro::Task<AuthAPIClient::ClientCompat> GeneratedAuthAPIClient::clientCompat()
{
    return unwrapped(m_api->clientCompat());
}

QCoro::Task<AuthAPIClient::DevConfig> GeneratedAuthAPIClient::devConfig()
{
    return unwrapped(m_api->devConfig());
}

QCoro::Task<AuthAPIClient::Grant> GeneratedAuthAPIClient::devLoginEmail(QString email)
{
    QCoro::Task<Schemas::LoginResponse> call = m_api->devLoginEmail(std::move(email));
    const Schemas::LoginResponse response = co_await unwrapped(std::move(call));
    co_return grantOf(response);
}
