#pragma once

#include "Support/VorixError.h"

#include <exception>

// The vault provider's own failure: a reply it cannot use.
class VaultManagementError : public Vorix::VorixError
{
public:
    enum class Kind { malformedResponse, authorizationDenied };

    static VaultManagementError malformedResponse(const QString& message);
    static VaultManagementError authorizationDenied(const QString& message);

    Kind kind() const { return m_kind; }
    const QString& message() const { return description(); }
    // "vault: <message>" or "vault: authorization denied — <message>".
    QString userFacingDescription() const override;
    // `malformedResponse("<message>")` or `authorizationDenied("<message>")`.
    QString kindAndDescription() const override;

private:
    VaultManagementError(Kind kind, const QString& message);

    Kind m_kind;
};
