/*
 * Turns the gap between two times into a localized phrase, using the largest unit that fits.
 */
#include "VaultRelativeTime.h"

#include "Core/L10n/VorixL10n.h"

namespace VaultRelativeTime {

QString text(const QDateTime& then, const QDateTime& now)
{
    using VorixL10n::Key;
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return VorixL10n::text(Key::commonRelativeTimeJustNow);
    const auto with = [](Key key, qint64 count) {
        const QString number = QString::number(count);
        return VorixL10n::text(key, { { u"count", number } });
    };
    // Integer division drops the remainder: 3599 seconds gives 59 minutes, 7199 gives 1 hour and
    // 172799 gives 1 day.
    if (seconds < 3600)
        return with(Key::commonRelativeTimeMinutesAgo, seconds / 60);
    if (seconds < 86400)
        return with(Key::commonRelativeTimeHoursAgo, seconds / 3600);
    return with(Key::commonRelativeTimeDaysAgo, seconds / 86400);
}

} // namespace VaultRelativeTime
