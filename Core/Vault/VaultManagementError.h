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

private:
    VaultManagementError(Kind kind, const QString& message);

    Kind m_kind;
};

namespace VaultErrors {

// The text a vault controller keeps for a failure: the error's kind and payload, as in
// `unexpectedAuthResponse("HTTP 500 ...")` or `malformedResponse("...")`; other errors give their
// description.
QString plainDescription(const std::exception_ptr& error);

} // namespace VaultErrors
