#pragma once

#include "RightPanelModule.h"

class UsagePanel;

// The usage panel as a right panel module: the snapshot's usage, the spending-cap actions from
// the inputs (the newest ones handed in). The route's mode changes nothing the panel shows.
class UsageModule : public RightPanelModule
{
    Q_OBJECT
public:
    UsageModule(const RightPanelModuleInputs& inputs, QWidget* parent = nullptr);
    void setInputs(const RightPanelModuleInputs& inputs) override;
    UsagePanel* panel() const { return m_panel; }

private:
    UsagePanel* m_panel = nullptr;
};
