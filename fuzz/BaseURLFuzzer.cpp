// VorixBaseURL::normalize on any text: whatever it accepts is https, or plain http to a loopback or
// private-network address as the network stack will read the host; the result is the input's own
// text (trimmed, suffixes dropped); and it is accepted again when normalized once more.

#include "FuzzSupport.h"

#include "Core/Auth/VorixBaseURL.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// Judged independently of the code under test: through QHostAddress, with the address ranges
// written out.
bool isLoopbackOrPrivate(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return address == QHostAddress(QHostAddress::LocalHostIPv6);
    const quint32 ip = address.toIPv4Address();
    const auto inRange = [ip](quint32 network, int prefix) {
        return (ip >> (32 - prefix)) == (network >> (32 - prefix));
    };
    return ip == 0x7f000001 // 127.0.0.1
        || inRange(0x0a000000, 8) // 10/8
        || inRange(0x64400000, 10) // 100.64/10
        || inRange(0xac100000, 12) // 172.16/12
        || inRange(0xc0a80000, 16); // 192.168/16
}

bool endsWithDroppableSuffix(const QString& text)
{
    return text.endsWith(u'/') || text.endsWith(QLatin1String("/app"));
}

void checkNormalize(const QString& raw)
{
    const QString normalized = VorixBaseURL::normalize(raw);
    if (normalized.isEmpty())
        return;
    const QString detail = raw + QStringLiteral("\n-> ") + normalized;
    VorixFuzz::check(
        raw.trimmed().startsWith(normalized), "the result is the input's own text", detail);

    const QUrl url(normalized, QUrl::StrictMode);
    VorixFuzz::check(url.isValid(), "the result is a valid URL", detail);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    VorixFuzz::check(!host.isEmpty(), "the result names a host", detail);
    if (scheme != QLatin1String("https")) {
        VorixFuzz::check(scheme == QLatin1String("http"), "the result is http or https", detail);
        VorixFuzz::check(isLoopbackOrPrivate(host),
            "plain http goes only to a loopback or private address", detail + u' ' + host);
    }

    // Each suffix is dropped at most once per call, so a second call may drop one more "/" or
    // "/app" (".../app/app/" gives ".../app", then "..."): the result is accepted again, and it
    // is a fixed point unless it still ends in such a suffix.
    const QString again = VorixBaseURL::normalize(normalized);
    VorixFuzz::check(!again.isEmpty(), "a normalized URL is accepted again",
        detail + QStringLiteral("\n-> ") + again);
    if (!endsWithDroppableSuffix(normalized)) {
        VorixFuzz::check(again == normalized, "normalizing a normalized URL changes nothing",
            detail + QStringLiteral("\n-> ") + again);
    }
    VorixFuzz::check(VorixBaseURL::normalizedHost(normalized).has_value(),
        "a normalized URL has a host", detail);
}

} // namespace

// Input: the text, expanded (VorixFuzz::expanded, up to 64 KiB), so that hosts and labels past
// the lengths a host name may have cost a few bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = VorixFuzz::expanded(data, size, qsizetype(1) << 16);
    checkNormalize(QString::fromUtf8(bytes));
    // The host rule on its own, for texts that are not URLs.
    (void)VorixBaseURL::isPrivateIPv4Host(QString::fromUtf8(bytes));
    return 0;
}
