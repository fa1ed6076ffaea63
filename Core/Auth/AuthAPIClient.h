#pragma once

#include "API/AuthMeResponse.h"
#include "API/ClientCompatResponse.h"
#include "API/DevAuthConfig.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The backend calls of signing in and keeping a session, as the authentication controller needs
// them. The application implements it over the generated client's authentication wrapper; one
// instance serves one base URL and, when built with a token, sends it as the bearer credential.
// Every call throws on failure; the error's text says what happened ("validation_error",
// "HTTP 401", a transport failure's message), which the controller classifies.
class AuthAPIClient
{
public:
    // A token issued by the backend (sign-in, registration, development sign-in, refresh).
    struct Grant
    {
        QString accessToken;
        QString owner;
        bool operator==(const Grant&) const = default;
    };

    // What the backend says about the signed-in user, its answer to the client-compatibility check
    // (kept whole) and the development sign-in configuration, as the tolerant readers of the
    // backend client take them.
    using Me = Vorix::AuthMeResponse;
    using ClientCompat = Vorix::ClientCompatResponse;
    using DevConfig = Vorix::DevAuthConfig;

    virtual ~AuthAPIClient() = default;

    virtual QCoro::Task<Grant> login(QString email, QString password) = 0;
    virtual QCoro::Task<Grant> registerAccount(QString email, QString password) = 0;
    virtual QCoro::Task<Grant> refresh() = 0;
    virtual QCoro::Task<Me> me() = 0;
    virtual QCoro::Task<ClientCompat> clientCompat() = 0;
    virtual QCoro::Task<DevConfig> devConfig() = 0;
    virtual QCoro::Task<Grant> devLoginEmail(QString email) = 0;
};
