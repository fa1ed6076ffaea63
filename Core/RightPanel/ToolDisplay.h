#pragma once

#include <QString>

#include <optional>

enum class ToolRiskTier { safe, restricted, highRisk };

// One of the agent's tools with its risk and policy; a device tool names its device. Identified
// by `id()`, so one tool on two devices gives two rows.
struct ToolDisplay
{
    QString name;
    ToolRiskTier riskTier = ToolRiskTier::safe;
    bool requiresConfirmation = false;
    bool autoExecute = false;
    std::optional<QString> deviceId;
    bool enabled = true;

    // "<device>:<name>" for a device tool, else the name.
    QString id() const;
    static QString toRaw(ToolRiskTier tier);
    static std::optional<ToolRiskTier> riskTierFromRaw(const QString& raw);

    bool operator==(const ToolDisplay&) const = default;
};
