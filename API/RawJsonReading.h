#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Tolerant member readers shared by the raw chat records: a member of the wrong JSON kind counts
// as absent, so one odd field never costs the whole row.
namespace RawJsonReading {

// Supplies "now" for a record whose timestamp is missing. An empty clock is the system clock;
// tests pass a fixed one.
using Clock = std::function<QDateTime()>;
QDateTime now(const Clock& clock);

// A string member (the empty string counts as present).
std::optional<QString> text(const QJsonObject& object, const QString& key);
// A number with an exact integer value that fits 64 bits (3 and 3.0 read as 3; 3.5, "3" and
// booleans read as absent).
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
// A string member holding an internet date-time ("Z" or a "±hh:mm" offset, fraction optional).
std::optional<QDateTime> timestamp(const QJsonObject& object, const QString& key);
// The same rule on a text; empty or malformed gives nothing.
std::optional<QDateTime> parseTimestamp(const QString& text);

} // namespace RawJsonReading
