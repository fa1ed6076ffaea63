#pragma once

#include <QString>

#include <optional>

// The one rule for backend base URLs: https to any host, plain http only to a loopback or
// private-network address. Pure functions, safe on any thread.
namespace VorixBaseURL {

// The accepted base URL, or the empty text when `raw` is not acceptable. The result is the text as
// written, trimmed and with a trailing "/", "/app" and "/" dropped from its path (each at most
// once; "https://app" keeps its host "app"); it is not rebuilt from the parsed URL, and it is
// accepted again when normalized once more. For plain http the host is judged as the network
// stack will read it, so "010.1.2.3" counts as 8.1.2.3 (public) and a host name other than
// "localhost" is refused.
QString normalize(const std::optional<QString>& raw);

// Whether a dotted IPv4 text lies in 10/8, 100.64/10, 172.16/12 or 192.168/16. Parts are read as
// decimal integers; empty parts (a trailing dot) are left out.
bool isPrivateIPv4Host(const QString& host);

// The host of a URL text, trimmed and lower-cased; nullopt when there is none.
std::optional<QString> normalizedHost(const QString& text);

} // namespace VorixBaseURL
