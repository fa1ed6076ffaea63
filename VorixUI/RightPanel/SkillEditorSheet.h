#pragma once

#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/RightPanel/SkillEditorState.h"

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class VorixLabel;
class VorixSwitch;

// The form in which the user writes a new skill or changes one. Save hands the built draft to
// `onSave`, Cancel calls `onCancel`; the sheet never closes itself nor talks to the backend: its
// owner closes it. The fields start from the state's draft once and then follow the user only.
class SkillEditorSheet : public VorixSheet
{
    Q_OBJECT
public:
    SkillEditorSheet(const SkillEditorState& state, std::function<void(SkillDraft)> onSave,
        std::function<void()> onCancel, QWidget* parent = nullptr);

    const SkillEditorState& state() const { return m_state; }
    const SkillEditorFields& fields() const { return m_fields; }
    bool canSave() const { return m_fields.canSave(); }

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPlainTextEdit* instructionsField() const { return m_instructions; }
    QPlainTextEdit* triggersField() const { return m_triggers; }
    QLineEdit* requiredToolsField() const { return m_tools; }
    QSpinBox* priorityField() const { return m_priority; }
    VorixLabel* priorityLabel() const { return m_priorityLabel; }
    VorixSwitch* enabledToggle() const { return m_enabled; }
    VorixPrimaryButton* saveButton() const { return m_save; }
    VorixSecondaryButton* cancelButton() const { return m_cancel; }

private:
    void refresh();
    void save();

    SkillEditorState m_state;
    SkillEditorFields m_fields;
    std::function<void(SkillDraft)> m_onSave;
    std::function<void()> m_onCancel;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
    QPlainTextEdit* m_triggers = nullptr;
    QLineEdit* m_tools = nullptr;
    QSpinBox* m_priority = nullptr;
    VorixLabel* m_priorityLabel = nullptr;
    VorixSwitch* m_enabled = nullptr;
    VorixPrimaryButton* m_save = nullptr;
    VorixSecondaryButton* m_cancel = nullptr;
};
