// The strict date reader on any text: what it accepts has exactly the internet date-time shape,
// stands for the fields it was written with (read back at its own offset), and is written by
// Rfc3339::format as text the reader takes back as the same instant.

#include "FuzzSupport.h"

#include "Support/Rfc3339.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& shape()
{
    static const QRegularExpression expression(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?"
        "(?:Z|([+-])([0-9]{2}):([0-9]{2}))$"));
    return expression;
}

void checkAccepted(const QString& text, const QDateTime& value)
{
    const QRegularExpressionMatch match = shape().match(text);
    VorixFuzz::check(match.hasMatch(), "an accepted date has the internet date-time shape", text);
    VorixFuzz::check(value.isValid(), "an accepted date is valid", text);
    VorixFuzz::check(value.timeSpec() == Qt::UTC, "an accepted date is in UTC", text);

    const auto field = [&](int index) { return match.captured(index).toInt(); };
    int offsetSeconds = (field(9) * 60 + field(10)) * 60;
    if (match.captured(8) == QLatin1String("-"))
        offsetSeconds = -offsetSeconds;
    const QString fraction = (match.captured(7) + QStringLiteral("000")).left(3);
    const int second = field(6) == 60 ? 59 : field(6);
    const QDateTime local = value.toOffsetFromUtc(offsetSeconds);
    VorixFuzz::check(local.date() == QDate(field(1), field(2), field(3))
            && local.time() == QTime(field(4), field(5), second, fraction.toInt()),
        "an accepted date stands for the fields it was written with",
        text + QStringLiteral(" read as ") + local.toString(Qt::ISODateWithMs));

    for (const bool alwaysFraction : { false, true }) {
        const QString written = Vorix::Rfc3339::format(value, alwaysFraction);
        const std::optional<QDateTime> again = Vorix::Rfc3339::parse(written);
        VorixFuzz::check(again.has_value() && *again == value,
            "a written date reads back as the same instant",
            text + QStringLiteral(" written as ") + written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = VorixFuzz::bytes(data, size);
    // The same bytes as UTF-8 and as Latin-1, so a non-ASCII character lands on every position.
    for (const QString& text : { QString::fromUtf8(bytes), QString::fromLatin1(bytes) }) {
        if (const std::optional<QDateTime> value = Vorix::Rfc3339::parse(text))
            checkAccepted(text, *value);
    }
    return 0;
}
