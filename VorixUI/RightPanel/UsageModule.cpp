/*
 * Hosts one UsagePanel for the module's whole life and passes it the parts of each new set of
 * inputs that it needs.
 */
#include "VorixUI/RightPanel/UsageModule.h"

#include "VorixUI/RightPanel/UsagePanel.h"

#include <QVBoxLayout>

namespace {

// openURL is not set here, so the panel opens addresses through the desktop's own handler.
UsagePanel::Actions panelActions(const RightPanelActions& actions)
{
    UsagePanel::Actions result;
    result.onSetAlertThreshold = actions.setSpendingCapAlertThreshold;
    result.onSetHardStop = actions.setSpendingCapHardStop;
    result.onUnlock = actions.unlockSpendingCap;
    return result;
}

} // namespace

UsageModule::UsageModule(const RightPanelModuleInputs& inputs, QWidget* parent)
    : RightPanelModule(parent)
{
    setObjectName(QStringLiteral("usageModule"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new UsagePanel(inputs.snapshot.usage, panelActions(inputs.actions), this);
    // The panel's constructor takes the usage and the actions; running writes and refused parts
    // follow through setters.
    m_panel->setWritesOnTheirWay(inputs.snapshot.writesOnTheirWay);
    m_panel->setRefusals(inputs.snapshot.refusedForSize);
    layout->addWidget(m_panel);
}

void UsageModule::setInputs(const RightPanelModuleInputs& inputs)
{
    m_panel->setActions(panelActions(inputs.actions));
    m_panel->setSnapshot(inputs.snapshot.usage);
    m_panel->setWritesOnTheirWay(inputs.snapshot.writesOnTheirWay);
    m_panel->setRefusals(inputs.snapshot.refusedForSize);
}
