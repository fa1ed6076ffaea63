#pragma once

#include <QNetworkCookieJar>

namespace Vorix {

// The cookie jar of every access manager: it keeps nothing and hands out nothing. The bearer
// token is the client's only credential; cookies a backend or a proxy sets would otherwise be
// kept without bound and sent back on every request.
class CookielessJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
};

} // namespace Vorix
