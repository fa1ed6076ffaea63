#include "VaultManagementError.h"

#include "API/VorixAPIError.h"

VaultManagementError::VaultManagementError(Kind kind, const QString& message)
    : VorixError(message)
    , m_kind(kind)
{
}

VaultManagementError VaultManagementError::malformedResponse(const QString& message)
{
    return VaultManagementError(Kind::malformedResponse, message);
}

VaultManagementError VaultManagementError::authorizationDenied(const QString& message)
{
    return VaultManagementError(Kind::authorizationDenied, message);
}

QString VaultManagementError::userFacingDescription() const
{
    if (m_kind == Kind::authorizationDenied)
        return QStringLiteral("vault: authorization denied \u2014 ") + message();
    return QStringLiteral("vault: ") + message();
}

namespace VaultErrors {

namespace {
QString kindAndPayload(const QString& kind, const QString& payload)
{
    return kind + QStringLiteral("(\"") + payload + QStringLiteral("\")");
}
} // namespace

QString plainDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VaultManagementError& e) {
        return kindAndPayload(e.kind() == VaultManagementError::Kind::malformedResponse
                ? QStringLiteral("malformedResponse")
                : QStringLiteral("authorizationDenied"),
            e.message());
    } catch (const Vorix::VorixAPIError& e) {
        return kindAndPayload(e.kind() == Vorix::VorixAPIError::Kind::invalidServerURL
                ? QStringLiteral("invalidServerURL")
                : QStringLiteral("unexpectedAuthResponse"),
            e.text());
    } catch (const Vorix::VorixError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace VaultErrors
