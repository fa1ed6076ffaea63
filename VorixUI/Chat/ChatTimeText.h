#pragma once

#include <QDateTime>
#include <QString>

// The time a message shows: hour and minute for a message of the current day, otherwise the
// abbreviated month and day before them. Written in the interface language (VorixLocaleFormat).
namespace ChatTimeText {

QString text(const QDateTime& createdAt, const QDateTime& now);

} // namespace ChatTimeText
