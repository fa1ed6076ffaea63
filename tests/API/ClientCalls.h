#pragma once

#include "API/Generated/OperationDescriptor.h"
#include "API/VorixURLSessionAPI.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// One call as a caller makes it, through either client: its method and path, the body it sends
// (none: no body at all), and the call, which yields the answer's body.
struct ClientCall
{
    const char* name;
    QByteArray method;
    QByteArray path;
    std::optional<QByteArray> body;
    std::function<QCoro::Task<QByteArray>()> call;
};

inline constexpr Vorix::OpenAPI::ResponseDescriptor okJson[]
    = { { 200, Vorix::OpenAPI::ContentKind::json } };

// Every kind of write of both clients, each to a path of its own under /api/w/.
QList<ClientCall> everyWrite(const Vorix::VorixURLSessionAPI& api, const QUrl& baseURL);
// A read of each client, each to a path of its own under /api/r/.
QList<ClientCall> everyRead(const Vorix::VorixURLSessionAPI& api, const QUrl& baseURL);

// The generated client's error carries the transport's underneath.
std::exception_ptr withoutClientError(const std::exception_ptr& error);
