#pragma once

#include "Core/RightPanel/SkillDisplay.h"
#include "Core/RightPanel/ToolDisplay.h"
#include "Core/RightPanel/ToolPolicyStore.h"
#include "Shell/AppRoute.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ModuleChipButton;
class QVBoxLayout;
class RightPanelController;
class ToolkitSkillsView;
class ToolkitToolsView;
class ToolProvidersController;
namespace Vorix {
class UserDefaults;
}

// The right panel's toolkit module: a Tools / Skills / MCP tab bar over the chosen tab. The tools
// tab is built when shown and dropped when another tab is chosen, so its policy store reads the
// stored policies afresh each time. The skills tab lists and edits the skills. The MCP tab hosts
// the tool servers pane when a controller is given, else a hint. The panel draws its own ground.
class ToolkitPanel : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        ToolkitTab initialTab = ToolkitTab::tools;
        QList<ToolDisplay> tools;
        QList<SkillDisplay> skills;
        // The writes on their way (RightPanelWrite keys).
        QSet<QString> writing;
        ToolPolicyStore::GrantAction onSetDeviceToolEnabled;
        // The skills tab's actions; an absent one hides or disables its control.
        // What failed, in the user's words; none when the backend took it.
        std::function<QCoro::Task<std::optional<QString>>(const SkillDraft&)> onCreateSkill;
        std::function<QCoro::Task<std::optional<QString>>(const QString&, const SkillDraft&)>
            onUpdateSkill;
        std::function<void(const QString&)> onDeleteSkill;
        std::function<void(const QString&, bool)> onToggleSkill;
        ToolProvidersController* toolProviders = nullptr;
        Vorix::UserDefaults* defaults = nullptr; // the standard store when null
    };

    explicit ToolkitPanel(Inputs inputs, QWidget* parent = nullptr);
    // Follows the controller's tools and skills and sends device grants to it.
    ToolkitPanel(RightPanelController* controller, ToolProvidersController* toolProviders,
        ToolkitTab initialTab = ToolkitTab::tools, QWidget* parent = nullptr);

    void setTools(const QList<ToolDisplay>& tools);
    void setSkills(const QList<SkillDisplay>& skills);
    // The writes on their way: the control that started one is busy until it ended.
    void setWritesOnTheirWay(const QSet<QString>& writing);

    ToolkitTab selectedTab() const { return m_tab; }
    void setSelectedTab(ToolkitTab tab);
    ModuleChipButton* tabButton(ToolkitTab tab) const;
    ToolkitToolsView* toolsView() const;
    ToolkitSkillsView* skillsView() const;
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTab();

    Inputs m_inputs;
    ToolkitTab m_tab;
    QList<ModuleChipButton*> m_tabs;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QPointer<ToolkitToolsView> m_toolsView;
    QPointer<ToolkitSkillsView> m_skillsView;
};
