/*
 * Copies a service response into the skill value the UI works with, and that value into the draft
 * a user edits, replacing each absent optional on the way.
 */
#include "SkillDisplay.h"

#include "API/Generated/Schemas.h"

SkillDisplay SkillDisplay::fromSkillResponse(
    const VorixAPI::Components::Schemas::SkillResponse& response)
{
    SkillDisplay skill;
    skill.name = response.name;
    skill.description = response.description.value_or(QString());
    skill.enabled = response.enabled.value_or(true);
    skill.priority = response.priority.value_or(0);
    skill.requiredTools = response.requiredTools.value_or(QStringList());
    skill.triggerConditions = response.triggerConditions.value_or(QStringList());
    skill.instructions = response.instructions.value_or(QString());
    skill.examples = response.examples.value_or(QStringList());
    return skill;
}

SkillDraft SkillDraft::fromSkill(const SkillDisplay& skill)
{
    // Filled by position, so this order must follow SkillDraft's members; swapping the two string
    // lists would still compile.
    return { skill.name, skill.description, skill.instructions, skill.triggerConditions,
        skill.requiredTools, skill.priority, skill.enabled };
}
