#pragma once

#include <QString>

#include <exception>

// Removes a secret a request carried from a text kept about it (a log line, a diagnostic). A
// backend that echoes its input returns the secret escaped as it was sent or as it writes JSON, so
// every common spelling goes: as typed, JSON-escaped (also with every non-ASCII character as
// \uXXXX, either case), and percent-encoded (also with "+" for a space).
namespace SecretRedaction {

QString without(QString text, const QString& secret);

// What the log keeps of a failed request that carried `secret`: a failure without an answer (the
// connection) as it describes itself, without the secret; any other as its kind and the status the
// backend answered with, never the text of the answer, which may echo the secret in an escaping
// no redaction knows (a Python repr, "&quot;", "\u0022").
QString failureWithoutAnswer(const std::exception_ptr& failure, const QString& secret);

} // namespace SecretRedaction
