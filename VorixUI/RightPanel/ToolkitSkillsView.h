#pragma once

#include "Core/RightPanel/SkillDisplay.h"
#include "VorixUI/RightPanel/SkillEditorState.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ModuleChipButton;
class QVBoxLayout;
class SkillEditorSheet;
class SkillRow;
class VorixLazyColumn;
class VorixStateNotice;

// The toolkit's skills tab: "Add Skill", one row per skill (at most one expanded, remembered by
// name), and the skill editor for a new or an existing skill. It changes nothing itself: Save
// hands the draft to the create or update action and closes the editor once the backend took
// it (a failure is shown in the editor, with everything typed kept); the change shows when a
// skills list with it is handed in. Rows are kept per skill name across new lists; only those
// in view (and the expanded one) are built.
class ToolkitSkillsView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        // What failed, in the user's words; none when the backend took it.
        using Outcome = QCoro::Task<std::optional<QString>>;
        std::function<Outcome(const SkillDraft&)> onCreate; // absent: "Add Skill" disabled
        std::function<Outcome(const QString&, const SkillDraft&)> onUpdate; // absent: no Edit
        std::function<void(const QString&)> onDelete; // absent: no Delete
        std::function<void(const QString&, bool)> onToggle; // absent: no switch
    };

    ToolkitSkillsView(
        const QList<SkillDisplay>& skills, Actions actions, QWidget* parent = nullptr);

    void setSkills(const QList<SkillDisplay>& skills);
    // The writes on their way (RightPanelWrite keys): a skill's switch or deletion on its way
    // makes that control busy.
    void setWritesOnTheirWay(const QSet<QString>& writing);

    void beginCreateSkill();
    void beginEditSkill(const SkillDisplay& skill);
    void toggleExpanded(const QString& name);
    void saveEditedSkill(const SkillDraft& draft, const SkillEditorState& state);
    void cancelEditor();

    const std::optional<QString>& expandedName() const { return m_expanded; }
    const std::optional<SkillEditorState>& editorState() const { return m_editorState; }
    SkillEditorSheet* editor() const;
    ModuleChipButton* addButton() const { return m_add; }
    VorixStateNotice* emptyNotice() const { return m_empty; }
    // The row built for the skill named `name`, if any.
    SkillRow* row(const QString& name) const;
    // The rows built, in list order.
    QList<SkillRow*> rows() const;
    VorixLazyColumn* rowList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateRows();
    SkillRow* makeRow(const SkillDisplay& skill, QWidget* parent);
    void showState(SkillRow* row, const QString& name) const;
    void openEditor(const SkillEditorState& state);
    void closeEditor();

    QList<SkillDisplay> m_skills;
    // The skills shown: a repeated name once.
    QList<SkillDisplay> m_shown;
    QSet<QString> m_writing;
    Actions m_actions;
    std::optional<QString> m_expanded;
    std::optional<SkillEditorState> m_editorState;
    QPointer<SkillEditorSheet> m_editor;
    ModuleChipButton* m_add = nullptr;
    VorixStateNotice* m_empty = nullptr;
    VorixLazyColumn* m_list = nullptr;
    // The rows built, by skill name.
    QHash<QString, QPointer<SkillRow>> m_rows;
};
