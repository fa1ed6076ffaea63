#pragma once

#include "Core/RightPanel/WorkingMemoryItemDisplay.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <functional>
#include <optional>

class ModuleChipButton;
class QPlainTextEdit;
class VorixSecondaryButton;

// Edits one working-memory item: replaces its text, moves it between global and the open chat
// session, or deletes it. Every control reports through exactly one action; the sheet never
// closes itself, its owner does.
class WorkingMemoryEditSheet : public VorixSheet
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const QString&)> onSave;
        std::function<void(const std::optional<QString>&)> onToggleScope;
        std::function<void()> onDelete;
        std::function<void()> onCancel;
    };

    WorkingMemoryEditSheet(const WorkingMemoryItemDisplay& item,
        std::optional<QString> activeSessionId, Actions actions, QWidget* parent = nullptr);

    const WorkingMemoryItemDisplay& item() const { return m_item; }
    QPlainTextEdit* editor() const { return m_editor; }
    ModuleChipButton* saveButton() const { return m_save; }
    ModuleChipButton* deleteButton() const { return m_delete; }
    VorixSecondaryButton* cancelButton() const { return m_cancel; }
    VorixSecondaryButton* scopeButton() const { return m_scope; }

private:
    void save();

    WorkingMemoryItemDisplay m_item;
    std::optional<QString> m_activeSessionId;
    Actions m_actions;
    QPlainTextEdit* m_editor = nullptr;
    ModuleChipButton* m_save = nullptr;
    ModuleChipButton* m_delete = nullptr;
    VorixSecondaryButton* m_cancel = nullptr;
    VorixSecondaryButton* m_scope = nullptr;
};
