#include "ChatTimeText.h"

#include "Core/L10n/VorixLocaleFormat.h"

#include <QLocale>
#include <QRegularExpression>

namespace ChatTimeText {

QString text(const QDateTime& createdAt, const QDateTime& now)
{
    if (!createdAt.isValid())
        return {};
    const QLocale locale = VorixLocaleFormat::locale();
    const QDateTime local = createdAt.toLocalTime();
    // Hour and minute: some locales' short format carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    const QString time = locale.toString(local.time(), timeFormat.trimmed());
    if (local.date() == now.toLocalTime().date())
        return time;
    // Qt has no date skeletons: the month-and-day order per language is a small table.
    QString pattern = QStringLiteral("MMM d");
    switch (locale.language()) {
    case QLocale::Chinese:
    case QLocale::Japanese:
        pattern = QStringLiteral("M月d日");
        break;
    case QLocale::Korean:
        pattern = QStringLiteral("M월 d일");
        break;
    case QLocale::Spanish:
    case QLocale::Portuguese:
    case QLocale::Hindi:
        pattern = QStringLiteral("d MMM");
        break;
    default:
        break;
    }
    return locale.toString(local.date(), pattern) + u' ' + time;
}

} // namespace ChatTimeText
