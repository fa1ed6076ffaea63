/*
 * Adapts the right panel's module inputs to a ToolkitPanel. The constructor wraps the actions in
 * closures that look them up in m_actions when called, so setInputs can replace the actions
 * without touching the panel's callbacks. Later inputs pass through setInputs, which forwards the
 * snapshot's lists and the writes under way, and moves the tab only on a route change.
 */
#include "VorixUI/RightPanel/ToolkitModule.h"

#include "Core/MCP/ToolProvidersController.h"
#include "VorixUI/RightPanel/ToolkitPanel.h"

#include <QVBoxLayout>

ToolkitModule::ToolkitModule(const RightPanelModuleInputs& inputs, QWidget* parent)
    : RightPanelModule(parent)
    , m_actions(inputs.actions)
    , m_routeTab(inputs.route.toolkitTab())
{
    setObjectName(QStringLiteral("toolkitModule"));
    // An action absent now stays absent (its control is hidden or disabled); a present one always
    // calls the closure of the latest inputs.
    const RightPanelActions& a = inputs.actions;
    ToolkitPanel::Inputs panelInputs;
    panelInputs.initialTab = m_routeTab.value_or(ToolkitTab::tools);
    panelInputs.tools = inputs.snapshot.tools;
    panelInputs.skills = inputs.snapshot.skills;
    // The cast gives null for a missing object or one of another type, and the MCP tab then shows
    // its hint.
    panelInputs.toolProviders
        = qobject_cast<ToolProvidersController*>(inputs.toolProvidersController);
    if (a.setDeviceToolEnabled)
        panelInputs.onSetDeviceToolEnabled
            = [this](const QString& device, const QString& tool, bool enabled) {
                  m_actions.setDeviceToolEnabled(device, tool, enabled);
              };
    if (a.createSkill)
        panelInputs.onCreateSkill
            = [this](const SkillDraft& draft) { return m_actions.createSkill(draft); };
    if (a.updateSkill)
        panelInputs.onUpdateSkill = [this](const QString& name, const SkillDraft& draft) {
            return m_actions.updateSkill(name, draft);
        };
    if (a.deleteSkill)
        panelInputs.onDeleteSkill = [this](const QString& name) { m_actions.deleteSkill(name); };
    if (a.toggleSkill)
        panelInputs.onToggleSkill
            = [this](const QString& name, bool enabled) { m_actions.toggleSkill(name, enabled); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new ToolkitPanel(std::move(panelInputs), this);
    layout->addWidget(m_panel);
}

void ToolkitModule::setInputs(const RightPanelModuleInputs& inputs)
{
    m_actions = inputs.actions;
    // The route's tab wins only when the route changes it; a tab the user picked stays otherwise.
    const auto routeTab = inputs.route.toolkitTab();
    // If the route says skills and the user picks tools, further inputs with skills leave tools
    // open; a route to mcp switches. A route without a tab is remembered too, so naming skills
    // again afterwards counts as a change.
    if (routeTab != m_routeTab) {
        m_routeTab = routeTab;
        if (routeTab)
            m_panel->setSelectedTab(*routeTab);
    }
    m_panel->setTools(inputs.snapshot.tools);
    m_panel->setSkills(inputs.snapshot.skills);
    m_panel->setWritesOnTheirWay(inputs.snapshot.writesOnTheirWay);
}
