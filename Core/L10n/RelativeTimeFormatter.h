#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The one relative-time wording of the app ("just now", "5m ago", "in 5m") and the clock it reads.
// Views take a formatter by value; tests hand in a fixed clock so the boundaries can be checked
// without waiting. It knows no widgets; every text comes from the localisation table.
class RelativeTimeFormatter
{
public:
    using Clock = std::function<QDateTime()>;

    // The system clock.
    RelativeTimeFormatter();
    explicit RelativeTimeFormatter(Clock clock);

    QDateTime now() const;

    // Past-only wording in whole units: "just now" under a minute (and for any future date), then
    // minutes, hours and days however many ("5m ago", "3h ago", "40d ago"). The vault's audit
    // times read this way.
    QString elapsedLabel(const QDateTime& date) const;

    // As elapsedLabel for heartbeat runs, but from a week on the abbreviated date.
    QString pastLabel(const QDateTime& date) const;

    // Wording in both directions for cron runs, in short units: "in 5m", "3h ago".
    QString shortRelativeLabel(const QDateTime& date) const;

    // Seconds from `date` to now (positive for the past), saturating instead of overflowing.
    qint64 secondsSince(const QDateTime& date) const;

private:
    Clock m_clock;
};
