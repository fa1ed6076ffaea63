#pragma once

#include "Core/RightPanel/SkillDisplay.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ModuleChipButton;
class QAbstractButton;
class QVBoxLayout;
class VorixLabel;
class VorixSheet;
class VorixSwitch;

// One skill of the toolkit's skills list: a header that expands and collapses the row and, while
// expanded, the skill's description, instructions and required tools with the enable switch and
// the Edit and Delete buttons. An absent action hides its control. The switch keeps no value of
// its own: it shows the skill's flag until a skill with another flag is handed in. Delete asks
// first.
class SkillRow : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onTapHeader;
        std::function<void()> onEdit; // absent: no Edit button
        std::function<void()> onDelete; // absent: no Delete button
        std::function<void(bool)> onToggle; // absent: no switch
    };

    SkillRow(const SkillDisplay& skill, bool expanded, Actions actions, QWidget* parent = nullptr);

    void setSkill(const SkillDisplay& skill);
    // While the skill's switch or deletion is on its way, that control is greyed and takes no
    // press; live again once it ended.
    void setBusy(bool toggling, bool deleting);
    const SkillDisplay& skill() const { return m_skill; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    QAbstractButton* header() const { return m_header; }
    QWidget* details() const { return m_details; }
    VorixSwitch* enabledSwitch() const { return m_switch; }
    ModuleChipButton* editButton() const { return m_edit; }
    ModuleChipButton* deleteButton() const { return m_delete; }
    // The open delete confirmation, if any.
    VorixSheet* deleteConfirmation() const;
    void askToDelete();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildDetails();

    SkillDisplay m_skill;
    bool m_expanded = false;
    bool m_toggling = false;
    bool m_deleting = false;
    Actions m_actions;
    QVBoxLayout* m_column = nullptr;
    QAbstractButton* m_header = nullptr;
    QWidget* m_details = nullptr;
    VorixSwitch* m_switch = nullptr;
    VorixLabel* m_switchLabel = nullptr;
    ModuleChipButton* m_edit = nullptr;
    ModuleChipButton* m_delete = nullptr;
    QPointer<VorixSheet> m_confirmation;
};
