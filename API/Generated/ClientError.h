#pragma once

#include "API/Generated/HttpTypes.h"
#include "Support/VorixError.h"

#include <QUrl>

#include <exception>
#include <optional>

namespace Vorix::OpenAPI {

// Every failure of a generated operation call: the operation, what had been built and received
// so far, why it failed and the error underneath. The description names only the operation, the
// cause and the underlying error, never the request or its body (they may hold secrets).
class ClientError : public VorixError
{
public:
    struct Context
    {
        QString operationId;
        std::optional<HttpRequest> request;
        std::optional<QByteArray> requestBody;
        QUrl baseURL;
        std::optional<HttpResponse> response;
    };

    ClientError(Context context, QString causeDescription, std::exception_ptr underlying);

    const QString& operationId() const { return m_context.operationId; }
    const Context& context() const { return m_context; }
    const QString& causeDescription() const { return m_causeDescription; }
    std::exception_ptr underlyingError() const { return m_underlying; }
    const QString& underlyingDescription() const { return m_underlyingDescription; }
    // True when the underlying error is a deliberate cancellation.
    bool isCancellation() const;

    QString userFacingDescription() const override;
    bool shouldSurfaceToUser() const override;

private:
    Context m_context;
    QString m_causeDescription;
    std::exception_ptr m_underlying;
    QString m_underlyingDescription;
};

// The runtime's own failures while reading a documented answer; they become the underlying error
// of a ClientError whose cause is their description.
class RuntimeError : public VorixError
{
public:
    using VorixError::VorixError;

    static RuntimeError unexpectedContentType(const QString& expected, const QString& received);
    static RuntimeError missingRequiredResponseBody();
};

// Thrown by an output's case getter when the output holds another case. Not wrapped in a
// ClientError: it is the caller's reading that failed, not the call.
class UnexpectedResponseStatusError : public VorixError
{
public:
    UnexpectedResponseStatusError(QString expectedStatus, QString response);

    const QString& expectedStatus() const { return m_expectedStatus; }
    const QString& response() const { return m_response; }

private:
    QString m_expectedStatus;
    QString m_response;
};

// The description of any exception: a VorixError's plain description, else what().
QString describeException(std::exception_ptr error);

} // namespace Vorix::OpenAPI
