#pragma once

#include "Core/RightPanel/UsageSnapshot.h"

#include <QList>
#include <QString>

// What the usage panel derives from a usage snapshot: bar heights, totals, shares, the grant,
// the selected alert threshold and which subscription and plan are current. Every figure that is
// not a finite number counts as 0.
namespace UsagePanelModel {

enum class ThresholdTone { success, warning, danger };
struct ThresholdPreset
{
    QString label; // shown as it stands in every locale
    double value = 0;
    ThresholdTone tone = ThresholdTone::success;
};
// 50 %, 80 % and 100 %, in this order.
const QList<ThresholdPreset>& thresholdPresets();
// The chip whose value lies within 0.001 of the snapshot's threshold is selected.
bool isThresholdSelected(double threshold, double presetValue);

// The tallest bar is 96 points when the peak is above 1; a peak of 1 or less is not scaled up;
// every bar is at least 2 points.
double peak(const QList<UsageDayDatum>& days);
double barHeight(double zpu, double peak);
double total(const QList<UsageDayDatum>& days);
double dailyAverage(const QList<UsageDayDatum>& days);
// "2026-03-14" -> "03-14": the pieces after the first "-" (empty pieces dropped).
QString shortDayLabel(const QString& date);

// A purpose's part of the total of every purpose (also those not shown), 0 to 1.
double purposeTotal(const QList<UsagePurposeDatum>& purposes);
double purposeShare(double zpu, double total);

// The grant bar's fill, 0 to 1, and the grant row's whole percentage, 0 to 100.
double grantFraction(const UsageSnapshot& usage);
int grantPercent(const UsageSnapshot& usage);

// A model's bar: its percentage over 100, 0 to 1.
double modelFraction(double pct);

// A transaction counts as positive (a "+" and the success colour) only above 0.
bool isPositive(double amount);
// "+100", "-3.5", "0", "+1,234.6": the sign and the locale decimal.
QString signedAmount(double amount);

// A plan id and the exact status "active" or "trialing".
bool hasCurrentSubscription(const std::optional<SubscriptionDisplay>& subscription);
// The plan the subscription names, whatever its status.
bool isCurrentPlan(const CreditPlanOption& plan, const std::optional<SubscriptionDisplay>& sub);

} // namespace UsagePanelModel
