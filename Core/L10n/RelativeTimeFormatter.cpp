/*
 * Words the distance between a date and the clock's now. The labels share one signed difference in
 * seconds, positive for the past, and count it in the largest unit that fits, rounded down.
 */
#include "RelativeTimeFormatter.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"

#include <limits>

using VorixL10n::Key;

namespace {

QString count(qint64 value) { return QString::number(value); }

} // namespace

RelativeTimeFormatter::RelativeTimeFormatter()
    : m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

// An empty std::function throws when called, so an empty clock is replaced by the system one.
RelativeTimeFormatter::RelativeTimeFormatter(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

QDateTime RelativeTimeFormatter::now() const { return m_clock(); }

qint64 RelativeTimeFormatter::secondsSince(const QDateTime& date) const
{
    // An invalid date counts as now: elapsedLabel gives "just now" for it, shortRelativeLabel zero
    // seconds.
    if (!date.isValid())
        return 0;
    const qint64 nowMs = now().toMSecsSinceEpoch();
    const qint64 thenMs = date.toMSecsSinceEpoch();
    qint64 diff = 0;
    // On overflow the comparison gives the sign, and the limit is divided by 1000 to stay in
    // seconds like the normal result.
    if (__builtin_sub_overflow(nowMs, thenMs, &diff))
        return nowMs > thenMs ? std::numeric_limits<qint64>::max() / 1000
                              : std::numeric_limits<qint64>::min() / 1000;
    // Division truncates toward zero: 1999 ms gives 1, and a date 999 ms ahead gives 0, which
    // counts as past.
    return diff / 1000;
}

QString RelativeTimeFormatter::elapsedLabel(const QDateTime& date) const
{
    const qint64 d = secondsSince(date);
    if (d < 60)
        return VorixL10n::text(Key::commonRelativeTimeJustNow);
    if (d < 3600)
        return VorixL10n::text(Key::commonRelativeTimeMinutesAgo, { { u"count", count(d / 60) } });
    if (d < 86400)
        return VorixL10n::text(Key::commonRelativeTimeHoursAgo, { { u"count", count(d / 3600) } });
    return VorixL10n::text(Key::commonRelativeTimeDaysAgo, { { u"count", count(d / 86400) } });
}

QString RelativeTimeFormatter::pastLabel(const QDateTime& date) const
{
    // Seven days in seconds: 604799 still reads as 6 days, 604800 becomes the date. Future dates
    // are negative and stay with elapsedLabel.
    if (secondsSince(date) < 604800)
        return elapsedLabel(date);
    return VorixLocaleFormat::locale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

QString RelativeTimeFormatter::shortRelativeLabel(const QDateTime& date) const
{
    // Qt has no relative date formatter, so the short units come from the text table, on the same
    // saturating difference as pastLabel.
    const qint64 d = secondsSince(date);
    const bool future = d < 0;
    // Negating the smallest qint64 would overflow, so it maps to the largest.
    const qint64 a = future
        ? (d == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -d)
        : d;
    struct Unit
    {
        qint64 seconds;
        Key past;
        Key ahead;
    };
    // Largest first, since the loop takes the first unit that fits: 7199 seconds gives 1 hour,
    // -300 gives 5 minutes ahead.
    static const Unit units[] = {
        { 86400, Key::commonRelativeTimeDaysAgo, Key::commonRelativeTimeInDays },
        { 3600, Key::commonRelativeTimeHoursAgo, Key::commonRelativeTimeInHours },
        { 60, Key::commonRelativeTimeMinutesAgo, Key::commonRelativeTimeInMinutes },
        { 1, Key::commonRelativeTimeSecondsAgo, Key::commonRelativeTimeInSeconds },
    };
    for (const Unit& unit : units) {
        // The one-second unit also takes a difference of 0, so the loop returns there at the
        // latest.
        if (a >= unit.seconds || unit.seconds == 1) {
            const QString n = count(a / unit.seconds);
            return VorixL10n::text(future ? unit.ahead : unit.past, { { u"count", n } });
        }
    }
    return {};
}
