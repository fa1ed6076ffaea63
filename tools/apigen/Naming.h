#pragma once

#include <QString>

// How names in the API document become C++ names.
namespace Apigen::Naming {

// A JSON key in lowerCamelCase: "model_used" -> "modelUsed"; the key "type" gives "_type".
QString memberName(const QString& key);

// A raw value of a closed set of strings as a case name: split at "_" and "-"
// ("allow_once" -> "allowOnce", "audit-log" -> "auditLog"); "self" gives "_self".
QString caseName(const QString& rawValue);

// The name of a type nested for an inline schema under a member: "runtimeEvents" ->
// "RuntimeEventsPayload" (a leading underscore is dropped: "_type" -> "TypePayload").
QString nestedTypeName(const QString& member);

// A name that C++ reserves (keywords, and an underscore followed by a capital) gets a trailing
// underscore; the wire name does not change.
QString escaped(const QString& name);

bool isKeyword(const QString& name);

} // namespace Apigen::Naming
