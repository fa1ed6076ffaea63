#pragma once

#include <QString>

// Removes a secret a request carried from a text kept about it (a log line, a diagnostic). A
// backend that echoes its input returns the secret escaped as it was sent or as it writes JSON, so
// every common spelling goes: as typed, JSON-escaped (also with every non-ASCII character as
// \uXXXX, either case), and percent-encoded (also with "+" for a space).
namespace SecretRedaction {

QString without(QString text, const QString& secret);

} // namespace SecretRedaction
