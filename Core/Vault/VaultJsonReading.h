#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The member rules the vault readers share: a member counts only when it has the expected JSON
// type; nothing is converted ("42" is no number, 42 no text).
namespace VaultJsonReading {

std::optional<QString> text(const QJsonObject& object, const char* key);
std::optional<bool> boolean(const QJsonObject& object, const char* key);
std::optional<qint64> integer(const QJsonObject& object, const char* key);
// A strict RFC 3339 text (fraction optional); any other text or type gives nothing.
std::optional<QDateTime> instant(const QJsonObject& object, const char* key);
// A JSON array whose every element is an object; anything else gives nothing.
std::optional<QList<QJsonObject>> objectList(const QJsonObject& object, const char* key);

// Reads each object with `read`, dropping those it rejects, in order.
template <typename Record, typename Read>
QList<Record> readEach(const QList<QJsonObject>& objects, Read read)
{
    QList<Record> records;
    records.reserve(objects.size());
    for (const QJsonObject& object : objects) {
        if (std::optional<Record> record = read(object))
            records.append(std::move(*record));
    }
    return records;
}

} // namespace VaultJsonReading
