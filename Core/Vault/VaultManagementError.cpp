/*
 * Named factories pair a message with a kind; both text forms branch on that kind, while the
 * message is handed to the base class without any prefix.
 */
#include "VaultManagementError.h"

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

QString VaultManagementError::kindAndDescription() const
{
    // This is a two-way choice: a kind added to the enum would print as authorizationDenied here,
    // yet get the plain "vault: " prefix in userFacingDescription().
    return kindAndPayload(m_kind == Kind::malformedResponse ? QStringLiteral("malformedResponse")
                                                            : QStringLiteral("authorizationDenied"),
        message());
}
