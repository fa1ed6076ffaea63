#pragma once

#include "API/AuthMeResponse.h"
#include "API/ClientCompatResponse.h"
#include "API/DevAuthConfig.h"
#include "API/Generated/ClientInterface.h"
#include "API/Generated/Schemas.h"

namespace Vorix {

// Sign-in, registration, refresh and the session checks over the generated
// client. Each call returns the documented success and throws
// VorixAPIError::unexpectedAuthResponse otherwise: "validation_error" for a
// documented 422, "HTTP " and the code for any other status. Failures of the
// call itself (transport, undecodable body) pass through as the runtime reports
// them.
class AuthAPI
{
public:
    explicit AuthAPI(VorixAPI::Client client);

    QCoro::Task<VorixAPI::Components::Schemas::LoginResponse> login(
        QString email, QString password) const;
    QCoro::Task<VorixAPI::Components::Schemas::RegisterResponse> register_(
        QString email, QString password) const;
    QCoro::Task<VorixAPI::Components::Schemas::LoginResponse> refresh() const;
    QCoro::Task<AuthMeResponse> me() const;
    QCoro::Task<ClientCompatResponse> clientCompat() const;
    QCoro::Task<DevAuthConfig> devConfig() const;
    QCoro::Task<VorixAPI::Components::Schemas::LoginResponse> devLoginEmail(QString email) const;

    const VorixAPI::Client& client() const { return m_client; }

private:
    VorixAPI::Client m_client;
};

// Throws VorixAPIError::unexpectedAuthResponse for an outcome that is not the
// success case: "HTTP <code>" for an undocumented status, "validation_error"
// for anything else (a 422).
[[noreturn]] void throwUnexpectedAuthResponse(const OpenAPI::Undocumented* undocumented);

} // namespace Vorix
