/*
 * Builds a tool's row identity and converts its risk tier to and from text, with `toRaw` as the
 * single source of the spellings.
 */
#include "ToolDisplay.h"

QString ToolDisplay::id() const
{
    if (deviceId && !deviceId->isEmpty())
        return *deviceId + QLatin1Char(':') + name;
    return name;
}

QString ToolDisplay::toRaw(ToolRiskTier tier)
{
    switch (tier) {
    case ToolRiskTier::safe:
        return QStringLiteral("safe");
    case ToolRiskTier::restricted:
        return QStringLiteral("restricted");
    case ToolRiskTier::highRisk:
        break;
    }
    return QStringLiteral("highRisk");
}

std::optional<ToolRiskTier> ToolDisplay::riskTierFromRaw(const QString& raw)
{
    for (ToolRiskTier tier :
        { ToolRiskTier::safe, ToolRiskTier::restricted, ToolRiskTier::highRisk }) {
        // Exact case: "highRisk" matches, "highrisk" gives none.
        if (toRaw(tier) == raw)
            return tier;
    }
    return std::nullopt;
}
