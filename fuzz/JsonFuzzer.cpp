// Json::parse on any bytes: it never fails other than by refusing, a value it accepts is written
// back by Json::serialize into text that reads as the same value, and for an object or array it
// agrees with Qt's own document reader (which it wraps to let top-level scalars through).
//
// Input: the text, expanded (VorixFuzz::expanded, up to 256 KiB), so that a nesting as deep as the
// reader allows, long strings and many members cost a few bytes.

#include "FuzzSupport.h"

#include "Support/JsonHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

void checkNumbers(const QJsonValue& value, const QString& input)
{
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            checkNumbers(element, input);
        return;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            checkNumbers(it.value(), input);
        return;
    }
    VorixFuzz::check(
        std::isfinite(Vorix::Json::toFiniteDouble(value)), "toFiniteDouble is finite", input);
    VorixFuzz::check(!Vorix::Json::kindName(value).isEmpty(), "every kind has a name", input);
    const std::optional<qint64> integer = Vorix::Json::toInt64(value);
    VorixFuzz::check(integer.has_value() == Vorix::Json::isIntegerLiteral(value),
        "toInt64 reads exactly the integer literals", input);
    if (integer) {
        VorixFuzz::check(
            double(*integer) == value.toDouble(), "an integer literal keeps its value", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = VorixFuzz::expanded(data, size, qsizetype(1) << 18);
    const QString input = QString::fromUtf8(text);
    QString error;
    const std::optional<QJsonValue> value = Vorix::Json::parse(text, &error);
    VorixFuzz::check(value.has_value() || !error.isEmpty(), "a refusal says why", input);

    QJsonParseError documentError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &documentError);
    if (documentError.error == QJsonParseError::NoError) {
        VorixFuzz::check(value.has_value(), "a JSON document is accepted", input);
        const QJsonValue expected
            = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        VorixFuzz::check(*value == expected, "a JSON document reads as Qt reads it", input);
    }
    if (!value)
        return 0;
    VorixFuzz::check(!value->isUndefined(), "an accepted text has a value", input);
    if (value->isObject() || value->isArray()) {
        VorixFuzz::check(documentError.error == QJsonParseError::NoError,
            "an object or array is accepted only when Qt's reader accepts it", input);
    }

    const QByteArray written = Vorix::Json::serialize(*value);
    const std::optional<QJsonValue> again = Vorix::Json::parse(written);
    VorixFuzz::check(again.has_value(), "serialized JSON reads back",
        input + QStringLiteral("\nwritten: ") + QString::fromUtf8(written));
    VorixFuzz::check(*again == *value, "serialized JSON reads back as the same value",
        input + QStringLiteral("\nwritten: ") + QString::fromUtf8(written));
    VorixFuzz::check(Vorix::Json::serialize(*again) == written, "serializing is stable", input);
    checkNumbers(*value, input);
    return 0;
}
