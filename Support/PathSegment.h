#pragma once

#include <QByteArray>
#include <QString>

namespace Vorix::PathSegment {

// Percent-encodes an identifier taken from data as exactly one URL path segment: every reserved
// character, "/", "?", "#" and "%" included, is encoded. "." and ".." are refused (throws
// VorixError) because the network stack would fold them into the path, reaching another endpoint;
// so is the empty text, which would leave an empty segment ("/sessions//messages") that a server
// may fold the same way.
QByteArray encode(const QString &value);

// Whether `value` can be used as a path segment (not empty, "." or "..").
bool isAllowed(const QString &value);

} // namespace Vorix::PathSegment
