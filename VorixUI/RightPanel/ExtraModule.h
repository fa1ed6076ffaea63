#pragma once

#include "RightPanelModule.h"

class ExtraModulePanel;

// The modules without a view of their own (knowledge, heartbeat, local executor, browser tools,
// and the vault while there is no vault controller) as a right panel module: the route's title
// and the snapshot's status for that route.
class ExtraModule : public RightPanelModule
{
    Q_OBJECT
public:
    ExtraModule(const RightPanelModuleInputs& inputs, QWidget* parent = nullptr);
    void setInputs(const RightPanelModuleInputs& inputs) override;
    ExtraModulePanel* panel() const { return m_panel; }

private:
    ExtraModulePanel* m_panel = nullptr;
};
