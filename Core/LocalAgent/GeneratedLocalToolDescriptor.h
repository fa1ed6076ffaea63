#pragma once

#include "Support/VorixError.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class LocalToolSafetyLevel { safe, cautious, dangerous };
enum class LocalToolCategory { filesystem, perception, system, other };
enum class GeneratedToolAdvisoryTier { A, B, C, D };

QString toRaw(LocalToolSafetyLevel level);
QString toRaw(LocalToolCategory category);
QString toRaw(GeneratedToolAdvisoryTier tier);
std::optional<GeneratedToolAdvisoryTier> generatedToolAdvisoryTierFromRaw(QStringView raw);

namespace LocalToolSafety {
// Lower-cased: "cautious", "restricted", "review" are cautious; "dangerous", "high_risk",
// "high-risk" dangerous; anything else, or nothing, safe.
LocalToolSafetyLevel fromText(const std::optional<QString>& text);
} // namespace LocalToolSafety

namespace LocalToolCategories {
// Lower-cased raw value, else other.
LocalToolCategory fromText(const std::optional<QString>& text);
} // namespace LocalToolCategories

class ToolCatalogueDecodingError : public Vorix::VorixError
{
public:
    using VorixError::VorixError;
};

// One possible response of a local tool.
struct GeneratedToolResponseVariant
{
    std::optional<QString> summary;
    std::optional<QString> code;
    GeneratedToolAdvisoryTier tier = GeneratedToolAdvisoryTier::A;
    QStringList optionIDs;
    std::optional<QString> when;
    std::optional<QString> notes;

    // "tier" and "option_ids" always; the other keys only when present.
    QJsonObject toJson() const;
    // Throws ToolCatalogueDecodingError without "tier" or "option_ids", or for a bad value.
    static GeneratedToolResponseVariant fromJson(const QJsonObject& object);

    bool operator==(const GeneratedToolResponseVariant&) const = default;
};

// The success, advisory and failure responses of one tool.
struct GeneratedToolResponseSet
{
    QList<GeneratedToolResponseVariant> success;
    QList<GeneratedToolResponseVariant> advisory;
    QList<GeneratedToolResponseVariant> failure;

    QJsonObject toJson() const;
    // All three keys are required. Throws ToolCatalogueDecodingError.
    static GeneratedToolResponseSet fromJson(const QJsonObject& object);

    bool operator==(const GeneratedToolResponseSet&) const = default;
};

// One entry of the catalogue of local tools the daemon runs for the agent.
struct GeneratedLocalToolDescriptor
{
    QString name;
    LocalToolCategory category = LocalToolCategory::other;
    LocalToolSafetyLevel safetyLevel = LocalToolSafetyLevel::safe;
    QString description;
    GeneratedToolResponseSet responses;

    bool operator==(const GeneratedLocalToolDescriptor&) const = default;

    // The eight local tools, built once on first access (from any thread) and never changed.
    static const QList<GeneratedLocalToolDescriptor>& catalogue();
};
