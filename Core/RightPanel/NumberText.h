#pragma once

#include <QDateTime>
#include <QString>

// How the right panel writes numbers and dates that are not plain counts.
namespace NumberText {

// The C format "%.<digits>f": a point in every locale, no grouping, correctly rounded. A value
// that is not a finite number is written as 0.
QString fixed(double value, int digits);

// The current locale's decimal style with grouping and at most one fraction digit ("1,234.6",
// "2"). A value that is not a finite number is written as 0.
QString decimal(double value);

// A date in the locale's abbreviated style without time ("Mar 14, 2026"), in local time.
QString abbreviatedDate(const QDateTime& dateTime);

} // namespace NumberText
