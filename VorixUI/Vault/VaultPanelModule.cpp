/*
 * Hosts one vault page in a layout without margins and swaps that page when setInputs brings a
 * different controller.
 */
#include "VaultPanelModule.h"

#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Vault/VaultManagerView.h"

#include <QVBoxLayout>

VaultPanelModule::VaultPanelModule(const RightPanelModuleInputs& inputs, QWidget* parent)
    : RightPanelModule(parent)
{
    setObjectName(QStringLiteral("vaultModule"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes after the layout is made, since setInputs adds the page through layout().
    setInputs(inputs);
}

void VaultPanelModule::setInputs(const RightPanelModuleInputs& inputs)
{
    auto* controller = qobject_cast<VaultManagementController*>(inputs.vaultController.data());
    if (m_view && controller == m_controller)
        return;
    // Another controller means another shell's vault: nothing of the old page may stay.
    delete m_view;
    m_controller = controller;
    // The delete above has cleared the QPointer m_view, so managerView() gives null here.
    if (!controller)
        return;
    m_view = new VaultManagerView(controller, this);
    layout()->addWidget(m_view);
}
