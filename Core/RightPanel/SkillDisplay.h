#pragma once

#include <QString>
#include <QStringList>

namespace VorixAPI::Components::Schemas {
struct SkillResponse;
}

// One of the agent's skills: a named instruction set with its triggers and the tools it needs.
// Identified by `name`.
struct SkillDisplay
{
    QString name;
    QString description;
    bool enabled = true;
    qint64 priority = 0;
    QStringList requiredTools;
    QStringList triggerConditions;
    QString instructions;
    QStringList examples;

    // Absent members take empty texts and lists, enabled, priority 0.
    static SkillDisplay fromSkillResponse(
        const VorixAPI::Components::Schemas::SkillResponse& response);

    bool operator==(const SkillDisplay&) const = default;
};

// The editable form of a skill; the skill's examples are not edited.
struct SkillDraft
{
    QString name;
    QString description;
    QString instructions;
    QStringList triggerConditions;
    QStringList requiredTools;
    qint64 priority = 0;
    bool enabled = true;

    static SkillDraft fromSkill(const SkillDisplay& skill);

    bool operator==(const SkillDraft&) const = default;
};
