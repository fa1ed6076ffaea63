#pragma once

#include "API/Generated/ClientTransport.h"

#include <QPointer>

class QNetworkAccessManager;

namespace Vorix::OpenAPI {

// The default transport: QNetworkAccessManager on the GUI thread. Requests time out after 60 s
// without progress, follow redirects only within their origin (a bearer token never leaves it),
// send a POST without a body with no Content-Type, and resume as soon as the response head
// arrives; the body is read only when asked for, and dropping it aborts the transfer.
class NetworkTransport : public ClientTransport
{
public:
    static constexpr int transferTimeoutMs = 60000;

    // Over the process-wide manager of the GUI thread.
    NetworkTransport();
    explicit NetworkTransport(QNetworkAccessManager* manager);

    // The one manager that every default transport shares; it lives as long as the application.
    static QNetworkAccessManager* sharedManager();

    // The request's URL: the base URL's own path, without a trailing "/", followed by the
    // request's already encoded path and query. Never re-encodes or normalises the path.
    static QUrl requestURL(const QUrl& baseURL, const QByteArray& pathAndQuery);

    QCoro::Task<TransportResponse> send(HttpRequest request, std::optional<QByteArray> body,
        QUrl baseURL, QString operationId, CancelToken cancel) override;

private:
    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace Vorix::OpenAPI
