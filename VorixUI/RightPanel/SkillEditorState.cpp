/*
 * Converts a skill's draft into text that form fields can hold, and back. forNewSkill() and
 * forEditing() supply the starting draft, fromDraft() joins its lists into single strings, and
 * buildDraft() splits them again. buildDraft() doesn't check its input, so callers ask canSave()
 * first.
 */
#include "VorixUI/RightPanel/SkillEditorState.h"

#include <QUuid>

namespace {

QStringList pieces(const QString& text, QChar separator)
{
    QStringList result;
    for (const QString& piece : text.split(separator, Qt::SkipEmptyParts)) {
        // Trimmed of line breaks too, so text pasted with CRLF keeps no stray "\r".
        const QString trimmed = piece.trimmed();
        // SkipEmptyParts drops only pieces without a single character; one made of spaces becomes
        // empty through the trimming. "a, ,b," split at commas gives "a" and "b", in the order
        // typed; duplicates stay.
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

} // namespace

SkillEditorState SkillEditorState::forNewSkill()
{
    SkillEditorState state;
    state.id
        = QStringLiteral("new-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    state.isNew = true;
    state.draft.priority = 0;
    state.draft.enabled = true;
    return state;
}

SkillEditorState SkillEditorState::forEditing(const SkillDisplay& skill)
{
    SkillEditorState state;
    state.id = QStringLiteral("edit-") + skill.name;
    state.originalName = skill.name;
    state.isNew = false;
    state.draft = SkillDraft::fromSkill(skill);
    return state;
}

SkillEditorFields SkillEditorFields::fromDraft(const SkillDraft& draft)
{
    SkillEditorFields fields;
    fields.name = draft.name;
    fields.description = draft.description;
    fields.instructions = draft.instructions;
    fields.triggerConditions = draft.triggerConditions.join(u'\n');
    // The space after the comma is for the reader; pieces() trims it off again.
    fields.requiredTools = draft.requiredTools.join(QStringLiteral(", "));
    fields.priority = draft.priority;
    fields.enabled = draft.enabled;
    return fields;
}

bool SkillEditorFields::canSave() const
{
    // Tested in trimmed form because buildDraft() trims as well: " .. " would otherwise pass and
    // be saved as "..".
    const QString trimmedName = name.trimmed();
    if (trimmedName == QLatin1String(".") || trimmedName == QLatin1String(".."))
        return false;
    return !trimmedName.isEmpty() && !instructions.trimmed().isEmpty();
}

SkillDraft SkillEditorFields::buildDraft() const
{
    SkillDraft draft;
    draft.name = name.trimmed();
    draft.description = description;
    draft.instructions = instructions;
    draft.triggerConditions = pieces(triggerConditions, u'\n');
    draft.requiredTools = pieces(requiredTools, u',');
    draft.priority = priority;
    draft.enabled = enabled;
    return draft;
}
