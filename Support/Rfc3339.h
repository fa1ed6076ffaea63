#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace Vorix::Rfc3339 {

// Strict reader for wire timestamps: "YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|±HH:MM)". The fraction is
// kept to milliseconds (truncated). A missing zone, a date alone, a space or lower-case "t" in
// place of "T", and out-of-range fields are refused: Qt's ISO reader would accept them as local time.
// So is an instant whose UTC date falls outside the years 1..9999: it could not be written back.
std::optional<QDateTime> parse(QStringView text);

// Writes UTC with "Z". Milliseconds are written as three digits when non-zero (or when
// `alwaysFraction` is set), omitted otherwise.
QString format(const QDateTime &dateTime, bool alwaysFraction = false);

} // namespace Vorix::Rfc3339
