/*
 * Reads single members of a JSON object by strict rules of kind and converts between numbers and
 * text. Two numeric paths run through it: `integer` accepts only whole values by way of
 * integralNumber, while jsonNumber also takes text by way of cLocaleDouble and falls back to 0.
 * integerOrTruncated tries the first path and then the second. The optional readers leave the
 * default to their caller, and no call depends on an earlier one.
 */
#include "RightPanelJsonReading.h"

#include "API/RawJsonReading.h"
#include "Support/JsonHelpers.h"
#include "Support/Rfc3339.h"
#include "Support/SpaceTrimming.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace RightPanelJsonReading {

namespace {

// 2^63, which a double holds exactly. The largest qint64, 2^63 - 1, has no exact double, so the
// range checks include the lower bound and exclude the upper one.
constexpr double kInt64Limit = 9223372036854775808.0;

std::optional<qint64> integralNumber(const QJsonValue& value)
{
    // Tried first because a double holds whole numbers exactly only up to 2^53: 9007199254740993
    // would come out of the path below as 9007199254740992.
    if (const std::optional<qint64> exact = Vorix::Json::toInt64(value))
        return exact;
    const double number = value.toDouble();
    // The range is checked before the cast, since casting a double that does not fit qint64 is
    // undefined behaviour.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -kInt64Limit
        && number < kInt64Limit)
        return static_cast<qint64>(number);
    return std::nullopt;
}

// A whole C-locale floating-point literal (decimal, hexadecimal, inf, nan), as a double parser
// reads it; independent of the process locale.
std::optional<double> cLocaleDouble(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray bytes = text.toUtf8();
    // The sign is taken off by hand because std::from_chars refuses a leading "+" and, in hex
    // format, a "0x" after the sign. "-0x10" becomes the digits "10" read as hex, 16, and is
    // negated to -16.
    bool negative = false;
    qsizetype start = 0;
    if (bytes.front() == '+' || bytes.front() == '-') {
        negative = bytes.front() == '-';
        start = 1;
    }
    const char* first = bytes.constData() + start;
    const char* last = bytes.constData() + bytes.size();
    // A second sign is refused here; from_chars would accept the "-5" left over from "+-5".
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    // A bare "0x" stays in the general format, where parsing stops after the "0" and the check for
    // leftover characters refuses it.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        format = std::chars_format::hex;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, format);
    // Both tests are needed: the error catches values out of range such as "1e999", the end
    // pointer catches trailing characters as in "12 ZPU".
    if (error != std::errc() || end != last)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    return RawJsonReading::text(object, key);
}

std::optional<QString> firstText(
    const QJsonObject& object, const QString& first, const QString& second)
{
    std::optional<QString> value = text(object, first);
    return value ? value : text(object, second);
}

std::optional<QString> nonEmptyText(const QJsonObject& object, const QString& key)
{
    std::optional<QString> value = text(object, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<bool> flag(const QJsonObject& object, const QString& key)
{
    // A missing key gives an undefined value, which is neither bool nor double and so ends as
    // absent. Numbers other than 1 and 0, such as 2, end there too.
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == 1.0)
            return true;
        if (number == 0.0)
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return std::nullopt;
    return integralNumber(value);
}

std::optional<QDateTime> dateTime(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> value = text(object, key);
    if (!value)
        return std::nullopt;
    return Vorix::Rfc3339::parse(*value);
}

std::optional<QList<QJsonObject>> objectList(const QJsonObject& object, const QString& key)
{
    return Vorix::Json::objects(object.value(key));
}

std::optional<QList<QJsonObject>> firstObjectList(
    const QJsonObject& object, const QString& first, const QString& second)
{
    if (std::optional<QList<QJsonObject>> objects = objectList(object, first))
        return objects;
    return objectList(object, second);
}

std::optional<QStringList> textList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    // An empty array gives an empty list, not an absent one.
    const QJsonArray array = value.toArray();
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

double jsonNumber(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        std::optional<double> number;
        if (value.isBool())
            number = value.toBool() ? 1.0 : 0.0;
        else if (value.isDouble())
            number = value.toDouble();
        else if (value.isString())
            number = cLocaleDouble(value.toString());
        // A value that is not finite ends the search with 0 instead of moving on: with "nan" under
        // the first key and 5 under the second, the result is 0.
        if (number)
            return std::isfinite(*number) ? *number : 0.0;
    }
    return 0.0;
}

// The fallback serves fractions and text: 12.7 and "12.7" both miss `integer` and give 12, and
// -3.9 gives -3.
qint64 integerOrTruncated(const QJsonObject& object, const QString& key)
{
    if (const std::optional<qint64> exact = integer(object, key))
        return *exact;
    return truncatedToInteger(jsonNumber(object, { key }));
}

qint64 truncatedToInteger(double value)
{
    const double truncated = std::trunc(value);
    // The finite test is what stops NaN, for which both range comparisons are false.
    if (!std::isfinite(truncated) || truncated < -kInt64Limit || truncated >= kInt64Limit)
        return 0;
    return static_cast<qint64>(truncated);
}

std::optional<double> decimalFloat(const QString& text)
{
    // The pattern keeps out the hexadecimal, "inf" and "nan" forms that cLocaleDouble would
    // accept. Its "$" also matches before a final line feed, but cLocaleDouble must consume the
    // whole text and refuses that.
    static const QRegularExpression literal(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!literal.match(text).hasMatch())
        return std::nullopt;
    const std::optional<double> value = cLocaleDouble(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<qint64> decimalInteger(const QString& text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')))
        start = 1;
    // Covers both the empty text and a lone sign.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Only the range is still open here: "9223372036854775808" passes the digit check, but clears
    // `ok`.
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString formatAmount(double value)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', 2);
    if (text.isEmpty())
        return QString::number(value);
    const QString decimal = locale.decimalPoint();
    // Zeros go only after a decimal point was found, so whole digits survive: "1,200.00" shrinks
    // to "1,200." and then "1,200". Each chop uses the length of the locale's own symbol, as a
    // digit or separator may take more than one UTF-16 unit.
    if (text.contains(decimal)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    return text;
}

QString timestampText(const QDateTime& dateTime) { return Vorix::Rfc3339::format(dateTime, true); }

QString trimmed(QStringView text) { return Vorix::trimmedSpaces(text).toString(); }

} // namespace RightPanelJsonReading
