#include "Core/RightPanel/NumberText.h"

#include "Core/L10n/VorixLocaleFormat.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace NumberText {

QString fixed(double value, int digits)
{
    if (!std::isfinite(value))
        value = 0;
    // to_chars rounds the exact binary value like printf does, without the C locale's comma.
    char buffer[400];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return QString::number(value, 'f', digits);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString decimal(double value)
{
    if (!std::isfinite(value))
        value = 0;
    const QLocale locale;
    QString text = locale.toString(value, 'f', 1);
    // At most one fraction digit and no minimum: a whole number drops its ".0".
    const QString zeroFraction = locale.decimalPoint() + locale.zeroDigit();
    if (text.endsWith(zeroFraction))
        text.chop(zeroFraction.size());
    if (text.isEmpty())
        return fixed(value, 1);
    return text;
}

QString abbreviatedDate(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QLocale locale = VorixLocaleFormat::locale();
    // Qt has no date skeletons: the abbreviated order per language is a small table.
    QString pattern = QStringLiteral("MMM d, yyyy");
    switch (locale.language()) {
    case QLocale::Chinese:
    case QLocale::Japanese:
        pattern = QStringLiteral("yyyy年M月d日");
        break;
    case QLocale::Korean:
        pattern = QStringLiteral("yyyy. M. d.");
        break;
    case QLocale::Spanish:
    case QLocale::Portuguese:
    case QLocale::Hindi:
        pattern = QStringLiteral("d MMM yyyy");
        break;
    default:
        break;
    }
    return locale.toString(dateTime.toLocalTime().date(), pattern);
}

} // namespace NumberText
