/*
 * Turns usage figures into bar sizes, fractions and labels, using free functions that change no
 * shared state. Sums and ratios pass their inputs through `finite` first, and fractions end in
 * `unit`, which clamps them to 0 to 1. The peak and the totals are passed in by the caller, so
 * they must come from the same list as the value being scaled.
 */
#include "Core/RightPanel/UsagePanelModel.h"

#include "Core/RightPanel/NumberText.h"

#include <algorithm>
#include <cmath>

namespace UsagePanelModel {

namespace {

double finite(double value) { return std::isfinite(value) ? value : 0.0; }

double unit(double value)
{
    // NaN fails both comparisons and ends as 0.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

} // namespace

const QList<ThresholdPreset>& thresholdPresets()
{
    static const QList<ThresholdPreset> presets {
        { QStringLiteral("50%"), 0.5, ThresholdTone::success },
        { QStringLiteral("80%"), 0.8, ThresholdTone::warning },
        { QStringLiteral("100%"), 1.0, ThresholdTone::danger },
    };
    return presets;
}

bool isThresholdSelected(double threshold, double presetValue)
{
    // The tolerance absorbs rounding in a stored threshold: 0.8004 still selects the 80 % chip,
    // 0.802 selects none.
    return std::abs(finite(threshold) - presetValue) < 0.001;
}

double peak(const QList<UsageDayDatum>& days)
{
    // Starting at 0 makes an empty list, or one without positive days, peak at 0.
    double result = 0;
    for (const UsageDayDatum& day : days)
        result = std::max(result, finite(day.zpu));
    return result;
}

double barHeight(double zpu, double peak)
{
    // Keeps the divisor at 1 or more, which also rules out dividing by zero. With a peak of 200, a
    // day of 50 is 50 / 200 * 96 = 24 high; with a peak of 0.5, a day of 0.5 is 48.
    const double divisor = finite(peak) > 1 ? peak : 1.0;
    const double height = finite(zpu) / divisor * 96;
    if (!(height >= 2))
        return 2;
    return height;
}

double total(const QList<UsageDayDatum>& days)
{
    double sum = 0;
    for (const UsageDayDatum& day : days)
        sum += finite(day.zpu);
    return sum;
}

double dailyAverage(const QList<UsageDayDatum>& days)
{
    // The minimum of 1 turns an empty list into 0 / 1 = 0 instead of 0 / 0.
    return total(days) / std::max<qsizetype>(days.size(), 1);
}

QString shortDayLabel(const QString& date)
{
    QStringList pieces = date.split(u'-', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeFirst();
    return pieces.join(u'-');
}

double purposeTotal(const QList<UsagePurposeDatum>& purposes)
{
    double sum = 0;
    for (const UsagePurposeDatum& purpose : purposes)
        sum += finite(purpose.zpu);
    return sum;
}

double purposeShare(double zpu, double total)
{
    if (!(finite(total) > 0))
        return 0;
    return unit(finite(zpu) / total);
}

double grantFraction(const UsageSnapshot& usage)
{
    if (!usage.grantCurrent || !usage.grantTotal || !(finite(*usage.grantTotal) > 0))
        return 0;
    return unit(finite(*usage.grantCurrent) / *usage.grantTotal);
}

// Truncated, not rounded: 199 of 200 is 99.5 and gives 99.
int grantPercent(const UsageSnapshot& usage) { return int(std::trunc(grantFraction(usage) * 100)); }

double modelFraction(double pct) { return unit(finite(pct) / 100); }

bool isPositive(double amount) { return finite(amount) > 0; }

QString signedAmount(double amount)
{
    return (isPositive(amount) ? QStringLiteral("+") : QString()) + NumberText::decimal(amount);
}

bool hasCurrentSubscription(const std::optional<SubscriptionDisplay>& subscription)
{
    return subscription && subscription->isActive();
}

bool isCurrentPlan(const CreditPlanOption& plan, const std::optional<SubscriptionDisplay>& sub)
{
    return sub && sub->planId && *sub->planId == plan.id;
}

} // namespace UsagePanelModel
