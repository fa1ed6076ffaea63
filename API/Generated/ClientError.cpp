/*
 * Turns a failed operation call into text and answers questions about it from the error
 * underneath. The constructor fixes the descriptions once, while the cancellation, user text and
 * surfacing checks each go through visitUnderlying, which rethrows the stored exception to recover
 * its type. A null or non-VorixError underlying error yields the fallback that each check passes
 * in.
 */
#include "ClientError.h"

namespace Vorix::OpenAPI {

QString describeException(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so null gets its own text.
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const VorixError& vorix) {
        return vorix.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {

QString clientErrorText(const QString& operationId, const QString& cause, const QString& underlying)
{
    // One pass, so a '%1' inside the texts is never substituted again. The sentence ends with
    // the underlying description's own full stop when it has one.
    return QStringLiteral("Client encountered an error invoking the operation \"%1\", caused by "
                          "\"%2\", underlying error: %3%4")
        .arg(operationId, cause, underlying,
            underlying.endsWith(u'.') ? QString() : QStringLiteral("."));
}

// The visitor's return type sets the fallback's type; decltype never runs the visitor, so it isn't
// called with null. The pointer it gets is good only during the call, so results must not refer to
// the error.
template <typename Visitor>
auto visitUnderlying(std::exception_ptr error, Visitor visitor, decltype(visitor(nullptr)) fallback)
{
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const VorixError& vorix) {
        return visitor(&vorix);
    } catch (...) {
        return fallback;
    }
}

} // namespace

// The base is initialised first, so its text reads the context and cause before they are moved
// from.
ClientError::ClientError(Context context, QString causeDescription, std::exception_ptr underlying)
    : VorixError(
        clientErrorText(context.operationId, causeDescription, describeException(underlying)))
    , m_context(std::move(context))
    , m_causeDescription(std::move(causeDescription))
    , m_underlying(underlying)
    , m_underlyingDescription(describeException(underlying))
{
}

bool ClientError::isCancellation() const
{
    return visitUnderlying(
        m_underlying,
        [](const VorixError* error) {
            // The cast also matches types derived from CancelledError.
            return dynamic_cast<const CancelledError*>(error) != nullptr;
        },
        false);
}

QString ClientError::userFacingDescription() const
{
    // A transport failure reads best in the transport's own words.
    return visitUnderlying(
        m_underlying,
        [this](const VorixError* error) {
            if (dynamic_cast<const NetworkError*>(error))
                return error->userFacingDescription();
            // Other VorixErrors give the full sentence with operation and cause.
            return description();
        },
        description());
}

bool ClientError::shouldSurfaceToUser() const
{
    // A null or foreign error falls back to true and is surfaced.
    return visitUnderlying(
        m_underlying, [](const VorixError* error) { return error->shouldSurfaceToUser(); }, true);
}

RuntimeError RuntimeError::unexpectedContentType(const QString& expected, const QString& received)
{
    return RuntimeError(QStringLiteral("Unexpected content type, expected: %1, received: %2")
                            .arg(expected, received));
}

RuntimeError RuntimeError::missingRequiredResponseBody()
{
    return RuntimeError(QStringLiteral("Missing required response body"));
}

// The base copies both texts into its message before the members take them by move.
UnexpectedResponseStatusError::UnexpectedResponseStatusError(
    QString expectedStatus, QString response)
    : VorixError(QStringLiteral("Unexpected response, expected status code: %1, response: %2")
                     .arg(expectedStatus, response))
    , m_expectedStatus(std::move(expectedStatus))
    , m_response(std::move(response))
{
}

} // namespace Vorix::OpenAPI
