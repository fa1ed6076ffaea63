#pragma once

#include "Core/RightPanel/SkillDisplay.h"

// One opening of the skill editor: a fresh id per opening, so a new opening starts from fresh
// fields; the name under which an existing skill is updated; and the values the form starts
// from.
struct SkillEditorState
{
    QString id;
    QString originalName; // empty for a new skill
    bool isNew = true;
    SkillDraft draft;

    // "new-" and a random upper-case UUID; an empty, enabled draft at priority 0.
    static SkillEditorState forNewSkill();
    // "edit-" and the skill's name; the draft copies the skill.
    static SkillEditorState forEditing(const SkillDisplay& skill);

    bool operator==(const SkillEditorState&) const = default;
};

// The editor's fields as the user types them, and what Save makes of them.
struct SkillEditorFields
{
    QString name;
    QString description;
    QString instructions;
    QString triggerConditions; // one per line
    QString requiredTools; // separated by commas
    qint64 priority = 0;
    bool enabled = true;

    static SkillEditorFields fromDraft(const SkillDraft& draft);

    // A name and instructions that are not blank. "." and ".." are no names: a skill is
    // addressed by its name in the request path, where they would name another place.
    bool canSave() const;
    // Triggers split at line feeds and tools at commas, each trimmed, blanks dropped; the name
    // trimmed; description and instructions as typed.
    SkillDraft buildDraft() const;
};
