/*
 * Turns a cron expression into one bit mask per field and searches the calendar for the next
 * minute whose bits are all set. `parse` builds the masks through `cronFieldBits` and
 * `cronValueOf`, and refuses the whole expression at the first bad field. `nextRunAfter` then only
 * tests bits, skipping whole days and hours that can't match before it looks at minutes.
 */
#include "CronSchedule.h"

#include <QStringList>
#include <QTimeZone>

namespace Vorix {

namespace {

// Both tables are inclusive and indexed by the order of `Field`, so reordering the enum means
// reordering them too.
constexpr int kCronMinimum[5] = { 0, 0, 1, 1, 0 };
constexpr int kCronMaximum[5] = { 59, 23, 31, 12, 7 };

// A number, or a month or weekday name where the field has names. -1 when it is neither.
int cronValueOf(const QString& text, CronSchedule::Field field)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok) {
        for (const QChar c : text) {
            if (!c.isDigit())
                return -1; // no signs or spaces
        }
        return number;
    }
    static const char* const months[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
        "sep", "oct", "nov", "dec" };
    static const char* const weekdays[] = { "sun", "mon", "tue", "wed", "thu", "fri", "sat" };
    const QString lower = text.toLower();
    if (field == CronSchedule::Field::month) {
        for (int i = 0; i < 12; ++i) {
            if (lower == QLatin1String(months[i]))
                return i + 1;
        }
    } else if (field == CronSchedule::Field::dayOfWeek) {
        for (int i = 0; i < 7; ++i) {
            if (lower == QLatin1String(weekdays[i]))
                return i;
        }
    }
    // Every minimum is at least 0, so -1 fails the caller's range check. Empty text ends up here
    // as well.
    return -1;
}

// The bits of one field's text; none when any part of it is wrong.
std::optional<quint64> cronFieldBits(const QString& text, CronSchedule::Field field)
{
    const int low = CronSchedule::minimum(field);
    const int high = CronSchedule::maximum(field);
    quint64 bits = 0;
    // Empty items are kept by the split, so "1,,2" is refused rather than read as "1,2".
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        QString range = item;
        int step = 1;
        if (const qsizetype slash = item.indexOf(QLatin1Char('/')); slash >= 0) {
            bool ok = false;
            const QString stepText = item.mid(slash + 1);
            step = stepText.toInt(&ok);
            if (!ok || step < 1 || stepText.startsWith(QLatin1Char('+')))
                return std::nullopt;
            range = item.left(slash);
        }
        int from = low;
        int to = high;
        if (range != QLatin1String("*")) {
            const qsizetype dash = range.indexOf(QLatin1Char('-'));
            from = cronValueOf(dash >= 0 ? range.left(dash) : range, field);
            // A single value with a step runs on to the field's maximum: "5/15" in the minute
            // field gives 5, 20, 35 and 50. Without a step it stands for itself alone.
            to = dash >= 0 ? cronValueOf(range.mid(dash + 1), field)
                : item.contains(QLatin1Char('/')) ? high
                                                 : from;
            // Ranges don't wrap around: "fri-mon" is 5 to 1 and is refused, while "fri-7" covers
            // Friday to Sunday.
            if (from < low || to > high || from < 0 || to < 0 || from > to)
                return std::nullopt;
        }
        for (int value = from; value <= to; value += step)
            bits |= quint64(1) << value;
    }
    return bits;
}

} // namespace

int CronSchedule::minimum(Field field) { return kCronMinimum[int(field)]; }

int CronSchedule::maximum(Field field) { return kCronMaximum[int(field)]; }

std::optional<CronSchedule> CronSchedule::parse(const QString& expression, Problem* problem)
{
    // Runs of spaces count as one separator, and leading or trailing ones add no field.
    const QStringList fields = expression.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Problem found;
    found.fieldCount = fields.size();
    if (fields.size() != 5) {
        if (problem)
            *problem = found;
        return std::nullopt;
    }
    CronSchedule schedule;
    for (int i = 0; i < 5; ++i) {
        const auto field = Field(i);
        const std::optional<quint64> bits = cronFieldBits(fields[i], field);
        if (!bits) {
            found.field = field;
            found.value = fields[i];
            if (problem)
                *problem = found;
            return std::nullopt;
        }
        schedule.m_allowed[i] = *bits;
    }
    // Sunday is 0 and 7.
    quint64& weekdays = schedule.m_allowed[int(Field::dayOfWeek)];
    // `matchesDay` looks Sunday up as bit 0 only, so a 7 in the expression has to be copied there.
    if (weekdays & (quint64(1) << 7))
        weekdays |= 1;
    schedule.m_anyDayOfMonth = fields[2].startsWith(QLatin1Char('*'));
    schedule.m_anyDayOfWeek = fields[4].startsWith(QLatin1Char('*'));
    return schedule;
}

bool CronSchedule::matchesDay(const QDate& date) const
{
    const bool dayOfMonth = m_allowed[int(Field::dayOfMonth)] & (quint64(1) << date.day());
    // `QDate` numbers Monday to Sunday as 1 to 7; the remainder turns Sunday into 0.
    const bool dayOfWeek = m_allowed[int(Field::dayOfWeek)] & (quint64(1) << (date.dayOfWeek() % 7));
    // "0 0 13 * 5" runs on every 13th and on every Friday. With a star in either field both masks
    // must match, and a plain star has all its bits set, so the other field decides.
    if (!m_anyDayOfMonth && !m_anyDayOfWeek)
        return dayOfMonth || dayOfWeek;
    return dayOfMonth && dayOfWeek;
}

std::optional<QDateTime> CronSchedule::nextRunAfter(const QDateTime& after) const
{
    if (!after.isValid())
        return std::nullopt;
    const auto allowed = [this](Field field, int value) {
        return (m_allowed[int(field)] & (quint64(1) << value)) != 0;
    };
    QDate date = after.date();
    // Seconds are dropped and a minute added, so 10:15:30 starts the search at 10:16. From 23:59
    // the time wraps to 00:00, which is why the date then moves on by a day.
    QTime time(after.time().hour(), after.time().minute());
    time = time.addSecs(60);
    if (time == QTime(0, 0))
        date = date.addDays(1);
    // Day by day for up to eight years (long enough for a 29th of February on a weekday), then
    // within the day hour by hour and minute by minute.
    for (int days = 0; days < 366 * 8; ++days, date = date.addDays(1), time = QTime(0, 0)) {
        if (!allowed(Field::month, date.month()) || !matchesDay(date))
            continue;
        for (int hour = time.hour(); hour < 24; ++hour) {
            if (!allowed(Field::hour, hour))
                continue;
            // The starting minute applies only to the starting hour; later hours begin at 0. With
            // "30 9 * * 1-5" after Friday 09:30, the search starts at 09:31, finds nothing left
            // that day, skips the weekend and returns Monday 09:30.
            const int firstMinute = hour == time.hour() ? time.minute() : 0;
            for (int minute = firstMinute; minute < 60; ++minute) {
                if (!allowed(Field::minute, minute))
                    continue;
                const QDateTime next = after.timeSpec() == Qt::TimeZone
                    ? QDateTime(date, QTime(hour, minute), after.timeZone())
                    : QDateTime(date, QTime(hour, minute), after.timeSpec(), after.offsetFromUtc());
                // Around a clock change a local time may not exist or may map to an instant that
                // isn't later, so the full date-time is checked too.
                if (next.isValid() && next > after)
                    return next;
            }
        }
    }
    return std::nullopt;
}

} // namespace Vorix
