#pragma once

#include "RightPanelModule.h"

#include <optional>

class ToolkitPanel;

// The toolkit panel as a right panel module: tools and skills from the snapshot, the tab from
// the route, the tool servers pane from the shared tool providers controller, grants and skill
// changes through the inputs' closures (the newest ones handed in).
class ToolkitModule : public RightPanelModule
{
    Q_OBJECT
public:
    ToolkitModule(const RightPanelModuleInputs& inputs, QWidget* parent = nullptr);
    void setInputs(const RightPanelModuleInputs& inputs) override;
    ToolkitPanel* panel() const { return m_panel; }

private:
    RightPanelActions m_actions;
    std::optional<ToolkitTab> m_routeTab;
    ToolkitPanel* m_panel = nullptr;
};
