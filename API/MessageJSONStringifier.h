#pragma once

#include <QJsonValue>
#include <QString>

// Renders a value read from a backend JSON document as text: free-form objects of the backend
// become maps from text to text through it.
namespace MessageJSONStringifier {

// null gives the empty text, a string itself (unquoted), a boolean "true"/"false", an integral
// number its digits, another number its shortest decimal text, an array or object its compact
// JSON text. Never fails.
QString stringify(const QJsonValue& value);

} // namespace MessageJSONStringifier
