/*
 * Turns wire timestamps into UTC date-times and back. The reader walks the text by position: the
 * nineteen fixed characters up to the seconds, then an optional fraction, then the zone. Anything
 * left over refuses the whole text. The writer knows only milliseconds, so finer digits do not
 * survive a round trip.
 */
#include "Rfc3339.h"

#include <QTimeZone>

namespace Vorix::Rfc3339 {

namespace {

// Reads exactly `count` ASCII digits at `pos`.
bool readDigits(QStringView text, qsizetype pos, int count, int &out)
{
    // Checked before the loop, which indexes without a test of its own. On failure `out` keeps
    // what it held.
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    out = value;
    return true;
}

} // namespace

std::optional<QDateTime> parse(QStringView text)
{
    int year, month, day, hour, minute, second;
    // Nineteen characters up to the seconds and a "Z" make the shortest timestamp, so every fixed
    // index below is in range.
    if (text.size() < 20)
        return std::nullopt;
    if (!readDigits(text, 0, 4, year) || text[4] != u'-' || !readDigits(text, 5, 2, month)
        || text[7] != u'-' || !readDigits(text, 8, 2, day) || text[10] != u'T'
        || !readDigits(text, 11, 2, hour) || text[13] != u':' || !readDigits(text, 14, 2, minute)
        || text[16] != u':' || !readDigits(text, 17, 2, second))
        return std::nullopt;

    qsizetype pos = 19;
    int millis = 0;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            // Digits past the third are counted for the limit of nine but dropped: ".123456" gives
            // 123.
            if (digits < 3)
                millis = millis * 10 + (text[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits < 1 || digits > 9)
            return std::nullopt;
        // Pads a short fraction to milliseconds: ".5" is read as 5 and becomes 500, ".05" becomes
        // 50.
        for (int i = digits; i < 3; ++i)
            millis *= 10;
    }

    if (pos >= text.size())
        return std::nullopt;
    int offsetSeconds = 0;
    const QChar zone = text[pos];
    if (zone == u'Z') {
        ++pos;
    } else if (zone == u'+' || zone == u'-') {
        int offHour, offMinute;
        if (!readDigits(text, pos + 1, 2, offHour) || pos + 3 >= text.size()
            || text[pos + 3] != u':' || !readDigits(text, pos + 4, 2, offMinute))
            return std::nullopt;
        if (offHour > 23 || offMinute > 59)
            return std::nullopt;
        // "-01:30" gives (1 * 60 + 30) * 60 * -1 = -5400 seconds.
        offsetSeconds = (offHour * 60 + offMinute) * 60 * (zone == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    // A leap second is read as the last second of its minute.
    if (second == 60)
        second = 59;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, QTimeZone(offsetSeconds));
    if (!result.isValid())
        return std::nullopt;
    // The offset can carry a date at either end of the four-digit years past it
    // ("9999-12-31T23:30:00-01:00"); such an instant could not be written back as a wire date.
    result = result.toUTC();
    const int utcYear = result.date().year();
    if (utcYear < 1 || utcYear > 9999)
        return std::nullopt;
    return result;
}

QString format(const QDateTime &dateTime, bool alwaysFraction)
{
    // The "Z" in the patterns is literal text and converts nothing, so the time must be in UTC
    // before it is written.
    const QDateTime utc = dateTime.toUTC();
    const int millis = utc.time().msec();
    if (millis != 0 || alwaysFraction)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace Vorix::Rfc3339
