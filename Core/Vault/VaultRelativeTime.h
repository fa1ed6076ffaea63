#pragma once

#include <QDateTime>
#include <QString>

namespace VaultRelativeTime {

// How long ago `then` was at `now`, in the current locale: "just now" under a minute (and for a
// time in the future), then minutes, hours and days ("5m ago", "3h ago", "2d ago").
QString text(const QDateTime& then, const QDateTime& now);

} // namespace VaultRelativeTime
