#include "Core/L10n/RelativeTimeFormatter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

} // namespace

// The elapsed wording never turns into a date and never looks ahead; the heartbeat's past wording
// is the same text up to a week.
TEST(RelativeTimeFormatter, ElapsedLabelCountsWholeUnitsWithoutEnd)
{
    const RelativeTimeFormatter time([] { return now; });
    const std::pair<qint64, QString> cases[] = {
        { 0, "just now" },
        { 59, "just now" },
        { -3600, "just now" },
        { 60, "1m ago" },
        { 300, "5m ago" },
        { 3599, "59m ago" },
        { 3600, "1h ago" },
        { 86399, "23h ago" },
        { 86400, "1d ago" },
        { 40 * 86400, "40d ago" },
    };
    for (const auto& [ago, label] : cases) {
        const QDateTime then = now.addSecs(-ago);
        EXPECT_EQ(time.elapsedLabel(then), label) << ago;
        if (ago < 7 * 86400) {
            EXPECT_EQ(time.pastLabel(then), label) << ago;
        }
    }
    EXPECT_EQ(time.elapsedLabel(QDateTime()), "just now");
    EXPECT_FALSE(
        time.elapsedLabel(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2))
            .isEmpty());
}
