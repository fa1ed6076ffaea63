#include "VorixBaseURL.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace VorixBaseURL {

namespace {

// Where the path begins: after "scheme://" and the authority (or 0 without "://"). The suffixes
// are path suffixes: "https://app" names the host "app" and must keep it.
qsizetype pathStart(const QString& text)
{
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator < 0)
        return 0;
    qsizetype end = separator + 3;
    while (
        end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' && text.at(end) != u'#') {
        ++end;
    }
    return end;
}

QString dropSuffixes(QString text)
{
    const qsizetype path = pathStart(text);
    const auto endsWithInPath = [&](QStringView suffix) {
        return text.endsWith(suffix) && text.size() - suffix.size() >= path;
    };
    if (endsWithInPath(u"/"))
        text.chop(1);
    if (endsWithInPath(u"/app"))
        text.chop(4);
    if (endsWithInPath(u"/"))
        text.chop(1);
    return text;
}

// A decimal integer as the rule reads it: optional sign, then digits only.
std::optional<int> readPart(const QString& part)
{
    qsizetype start = 0;
    if (part.startsWith(u'+') || part.startsWith(u'-'))
        start = 1;
    if (start == part.size())
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = start; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 100000)
            value = 100000; // out of range already; keep it from growing
    }
    return int(part.startsWith(u'-') ? -value : value);
}

// The host is an IPv4 address literal in its canonical dotted form, the form QUrl gives every
// address it recognises. "10.0.0.1." is a name to the resolver, not an address.
bool isCanonicalIPv4(const QString& host)
{
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol
        && address.toString() == host;
}

} // namespace

bool isPrivateIPv4Host(const QString& host)
{
    const QStringList parts = host.split(u'.', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const auto value = readPart(parts.at(i));
        if (!value || *value < 0 || *value > 255)
            return false;
        values[i] = *value;
    }
    const int a = values[0];
    const int b = values[1];
    return a == 10 || (a == 100 && b >= 64 && b <= 127) || (a == 172 && b >= 16 && b <= 31)
        || (a == 192 && b == 168);
}

QString normalize(const std::optional<QString>& raw)
{
    const QString trimmed = raw ? raw->trimmed() : QString();
    if (trimmed.isEmpty())
        return {};
    const QString text = dropSuffixes(trimmed);
    // Strict parsing: a text with an inner space or another invalid character is refused instead
    // of being silently percent-encoded.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    const QString host = url.host().trimmed().toLower();
    if (host.isEmpty())
        return {};
    if (scheme == QLatin1String("https"))
        return text;
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")
        || host == QLatin1String("::1")) {
        return text;
    }
    return isCanonicalIPv4(host) && isPrivateIPv4Host(host) ? text : QString();
}

std::optional<QString> normalizedHost(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().trimmed().toLower();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

} // namespace VorixBaseURL
