/*
 * Both overrides ignore their arguments, and false reports that no cookie was stored.
 */
#include "CookielessJar.h"

#include <QNetworkCookie>

namespace Vorix {

QList<QNetworkCookie> CookielessJar::cookiesForUrl(const QUrl&) const { return {}; }

bool CookielessJar::setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) { return false; }

} // namespace Vorix
