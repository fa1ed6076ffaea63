#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The reading rules shared by the right panel's record readers: a missing key, JSON null and a
// value of another kind all count as absent, so the reader's default applies.
namespace RightPanelJsonReading {

// A JSON string (numbers and booleans are not text).
std::optional<QString> text(const QJsonObject& object, const QString& key);
// The text of `first`, else of `second`.
std::optional<QString> firstText(
    const QJsonObject& object, const QString& first, const QString& second);
// A JSON string of at least one character.
std::optional<QString> nonEmptyText(const QJsonObject& object, const QString& key);
// true or false, or a number equal to 1 or 0; strings (also "true") are absent.
std::optional<bool> flag(const QJsonObject& object, const QString& key);
// An integral number in the signed 64-bit range (3 and 3.0 read as 3); true and false read as 1
// and 0; a fraction or a string is absent.
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
// An internet date-time text, untrimmed.
std::optional<QDateTime> dateTime(const QJsonObject& object, const QString& key);
// An array whose every element is an object; one element of another kind makes it absent.
std::optional<QList<QJsonObject>> objectList(const QJsonObject& object, const QString& key);
// The objectList of `first`, else of `second`: an empty first list wins.
std::optional<QList<QJsonObject>> firstObjectList(
    const QJsonObject& object, const QString& first, const QString& second);
// An array whose every element is a string.
std::optional<QStringList> textList(const QJsonObject& object, const QString& key);

// The first usable number among `keys`: a JSON number (true and false are 1 and 0), or a text
// that is a whole C-locale floating-point literal. Nothing usable gives 0; so does a value that
// is not finite, so a stray "nan" can never make two equal answers compare unequal.
double jsonNumber(const QJsonObject& object, const QStringList& keys);
// The integer of `key`, else its jsonNumber truncated toward zero (0 when out of range).
qint64 integerOrTruncated(const QJsonObject& object, const QString& key);
// Truncates toward zero; a value that is not finite or does not fit 64 bits gives 0.
qint64 truncatedToInteger(double value);

// An optional sign, digits, an optional fraction and exponent, nothing around it.
std::optional<double> decimalFloat(const QString& text);
// An optional "+" or "-" and ASCII digits only, within the signed 64-bit range.
std::optional<qint64> decimalInteger(const QString& text);

// Decimal text in the user's locale with at most two fraction digits ("12", "12.5", "1,234.57").
QString formatAmount(double value);
// A timestamp the way the right panel writes it: UTC, milliseconds, "Z".
QString timestampText(const QDateTime& dateTime);

// Removes tabs and space separators (Unicode Zs) from both ends; line breaks stay.
QString trimmed(QStringView text);

} // namespace RightPanelJsonReading
