#pragma once

#include "RightPanelModule.h"

class WorkingMemoryPanel;

// The working memory panel as a right panel module: items and the open session from the inputs,
// every action through the inputs' closures (the newest ones handed in).
class WorkingMemoryModule : public RightPanelModule
{
    Q_OBJECT
public:
    WorkingMemoryModule(const RightPanelModuleInputs& inputs, QWidget* parent = nullptr);
    void setInputs(const RightPanelModuleInputs& inputs) override;
    WorkingMemoryPanel* panel() const { return m_panel; }

private:
    RightPanelActions m_actions;
    WorkingMemoryPanel* m_panel = nullptr;
};
