/*
 * Decides whether a subscription counts as current, builds the placeholder snapshot and works out
 * the used part of the grant.
 */
#include "UsageSnapshot.h"

#include <algorithm>

bool SubscriptionDisplay::isActive() const
{
    return planId.has_value()
        && (status == QLatin1String("active") || status == QLatin1String("trialing"));
}

UsageSnapshot UsageSnapshot::unavailable()
{
    UsageSnapshot usage;
    usage.balanceLabel = QStringLiteral("Not yet");
    usage.monthlyLimitLabel = QStringLiteral("Not yet");
    return usage;
}

double UsageSnapshot::grantFraction() const
{
    // The negated comparison also turns away a NaN total, which `<= 0` would let through.
    if (!grantCurrent || !grantTotal || !(*grantTotal > 0))
        return 0;
    return std::clamp(*grantCurrent / *grantTotal, 0.0, 1.0);
}
