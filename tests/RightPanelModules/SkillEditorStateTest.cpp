/*
 * Checks the values behind the skill editor without any widget: how a state starts for a new or an
 * existing skill, when the typed fields may be saved, and how they become a draft. A state carries
 * a draft, fromDraft turns its lists into editable text, and buildDraft parses that text back. The
 * two directions have to agree, or opening and saving a skill untouched would alter it.
 */
#include "VorixUI/RightPanel/SkillEditorState.h"

#include <gtest/gtest.h>

TEST(SkillEditorState, NewAndEditingStates)
{
    const SkillEditorState fresh = SkillEditorState::forNewSkill();
    EXPECT_TRUE(fresh.id.startsWith("new-"));
    EXPECT_EQ(fresh.id.size(), 4 + 36);
    // Upper-casing also changes the prefix, which replace puts back, so the two are equal only if
    // the part after "new-" holds no lower-case letter.
    EXPECT_EQ(fresh.id, fresh.id.toUpper().replace("NEW-", "new-"));
    EXPECT_NE(fresh.id, SkillEditorState::forNewSkill().id);
    EXPECT_TRUE(fresh.isNew);
    EXPECT_TRUE(fresh.originalName.isEmpty());
    EXPECT_EQ(fresh.draft, SkillDraft {});

    SkillDisplay skill;
    skill.name = "summarise";
    skill.description = "Short";
    skill.instructions = "Read it";
    skill.triggerConditions = { "user shares a link", "asks for a summary" };
    skill.requiredTools = { "web_fetch", "web_search" };
    skill.priority = 7;
    skill.enabled = false;
    const SkillEditorState editing = SkillEditorState::forEditing(skill);
    EXPECT_EQ(editing.id, "edit-summarise");
    EXPECT_EQ(editing.originalName, "summarise");
    EXPECT_FALSE(editing.isNew);
    const SkillEditorFields fields = SkillEditorFields::fromDraft(editing.draft);
    // Triggers are joined one per line, so a trigger may hold spaces; tools are joined with a
    // comma and a space.
    EXPECT_EQ(fields.triggerConditions, "user shares a link\nasks for a summary");
    EXPECT_EQ(fields.requiredTools, "web_fetch, web_search");
    EXPECT_EQ(fields.priority, 7);
    EXPECT_FALSE(fields.enabled);
    // Unchanged fields give back the draft they came from.
    EXPECT_EQ(fields.buildDraft(), editing.draft);
}

TEST(SkillEditorState, CanSaveNeedsNameAndInstructions)
{
    // Name and instructions count only once blanks and line breaks are trimmed. "." and ".." are
    // refused as names, also with spaces around them, while "..." passes.
    const struct
    {
        const char* name;
        const char* instructions;
        bool canSave;
    } cases[] = {
        { "", "", false },
        { "skill", "", false },
        { "", "do it", false },
        { "skill", " \n\t\r\n", false },
        { "  \n", "do it", false },
        { "skill", "do it", true },
        { "my skill", "do it", true },
        { ".", "do it", false },
        { " .. ", "do it", false },
        { "...", "do it", true },
    };
    for (const auto& c : cases) {
        SkillEditorFields fields;
        fields.name = c.name;
        fields.instructions = c.instructions;
        // Blank in each case, so the rows that can be saved show that a description is not needed.
        fields.description = "   ";
        EXPECT_EQ(fields.canSave(), c.canSave) << c.name << "|" << c.instructions;
    }
}

TEST(SkillEditorState, BuildDraftSplitsAndTrims)
{
    SkillEditorFields fields;
    fields.name = "  my skill  ";
    fields.description = "  as typed ";
    fields.instructions = "Step one\n";
    // The empty line and the trailing line break give no entry, so two triggers remain, each
    // trimmed.
    fields.triggerConditions = "user shares a link\n\n  asks for a summary  \r\n";
    fields.requiredTools = "web_fetch, ,web_search,";
    fields.priority = 100;
    fields.enabled = false;
    const SkillDraft draft = fields.buildDraft();
    EXPECT_EQ(draft.name, "my skill");
    // Only the name is trimmed; description and instructions keep their spaces and line breaks as
    // typed.
    EXPECT_EQ(draft.description, "  as typed ");
    EXPECT_EQ(draft.instructions, "Step one\n");
    EXPECT_EQ(
        draft.triggerConditions, (QStringList { "user shares a link", "asks for a summary" }));
    EXPECT_EQ(draft.requiredTools, (QStringList { "web_fetch", "web_search" }));
    EXPECT_EQ(draft.priority, 100);
    EXPECT_FALSE(draft.enabled);
}
