#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The reading rules shared by the right panel's record readers: a missing key, JSON null and a
// value of another kind all count as absent, so the reader's default applies.
namespace RightPanelJsonReading {

// A JSON string (numbers and booleans are not text).
std::optional<QString> text(const QJsonObject& object, const QString& key);
// A JSON string of at least one character.
std::optional<QString> nonEmptyText(const QJsonObject& object, const QString& key);
// true or false, or a number equal to 1 or 0; strings (also "true") are absent.
std::optional<bool> flag(const QJsonObject& object, const QString& key);
// An integral number in the signed 64-bit range (3 and 3.0 read as 3); true and false read as 1
// and 0; a fraction or a string is absent.
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
// An internet date-time text, untrimmed.
std::optional<QDateTime> dateTime(const QJsonObject& object, const QString& key);

// Removes tabs and space separators (Unicode Zs) from both ends; line breaks stay.
QString trimmed(QStringView text);

} // namespace RightPanelJsonReading
