#pragma once

#include <QJsonValue>
#include <QString>

#include <iosfwd>

namespace VorixAPI::Wire {

// Whether a member or entry under this key holds a secret (passwords, tokens, API keys, stream
// tickets): such values never reach a log or a test printer.
bool isSecretKey(QStringView key);

// The value with every secret replaced, at any depth (free-form objects included).
QJsonValue redactSecrets(const QJsonValue& value);

// Compact JSON text of an encoded value with its secrets redacted.
QString debugText(const QJsonValue& encoded);

void printTo(const QString& text, std::ostream* os);

} // namespace VorixAPI::Wire
