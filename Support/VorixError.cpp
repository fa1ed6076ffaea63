/*
 * Gives the application's errors their texts and turns an exception into words for the user or for
 * a controller. The virtual methods supply defaults that error types may replace, and the free
 * functions at the end pick between them by the exception's dynamic type, with what() as the
 * fallback for foreign exceptions.
 */
#include "VorixError.h"

namespace Vorix {

VorixError::VorixError(QString description)
    : m_description(std::move(description))
{
}

VorixError::~VorixError() = default;

QString VorixError::userFacingDescription() const
{
    return m_description;
}

QString VorixError::kindAndDescription() const
{
    return m_description;
}

QString VorixError::kindAndPayload(const QString &kind, const QString &payload)
{
    // The payload goes in as it is: a quote inside it is not escaped.
    return kind + QStringLiteral("(\"") + payload + QStringLiteral("\")");
}

const char *VorixError::what() const noexcept
{
    // The UTF-8 bytes are made on first use and kept in the error, because the returned pointer
    // must stay valid after this call.
    if (m_what.isEmpty())
        m_what = m_description.toUtf8();
    return m_what.constData();
}

CancelledError::CancelledError()
    : VorixError(QStringLiteral("cancelled"))
{
}

NetworkError::NetworkError(Code code, QString description)
    : VorixError(std::move(description))
    , m_code(code)
{
}

bool NetworkError::isConnectivity() const
{
    switch (m_code) {
    case Code::cannotConnectToHost:
    case Code::cannotFindHost:
    case Code::networkConnectionLost:
    case Code::notConnectedToInternet:
    case Code::timedOut:
    case Code::secureConnectionFailed:
    case Code::dnsLookupFailed:
    case Code::resourceUnavailable:
        return true;
    case Code::badURL:
    case Code::other:
        return false;
    }
    return false;
}

QString userFacingErrorMessage(const std::exception &error)
{
    if (auto vorix = dynamic_cast<const VorixError *>(&error)) {
        const QString text = vorix->userFacingDescription();
        return text.isEmpty() ? vorix->description() : text;
    }
    return QString::fromUtf8(error.what());
}

bool shouldSurfaceError(const std::exception &error)
{
    if (auto vorix = dynamic_cast<const VorixError *>(&error))
        return vorix->shouldSurfaceToUser();
    return true;
}

QString plainDescription(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined. VorixError is
        // caught before its base std::exception, or its kind would be lost.
        std::rethrow_exception(error);
    } catch (const VorixError &e) {
        return e.kindAndDescription();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace Vorix
