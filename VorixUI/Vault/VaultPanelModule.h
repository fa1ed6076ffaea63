#pragma once

#include "VorixUI/RightPanel/RightPanelModule.h"

#include <QPointer>

class VaultManagementController;
class VaultManagerView;

// The right panel's vault module: the vault manager page on the shell's vault controller, which
// arrives in the inputs. The page keeps its own state (search, open sheets) across new inputs and
// is built again only when another controller arrives.
class VaultPanelModule : public RightPanelModule
{
    Q_OBJECT
public:
    VaultPanelModule(const RightPanelModuleInputs& inputs, QWidget* parent = nullptr);

    void setInputs(const RightPanelModuleInputs& inputs) override;

    // Null while the inputs carry no vault controller.
    VaultManagerView* managerView() const { return m_view; }

private:
    QPointer<VaultManagementController> m_controller;
    QPointer<VaultManagerView> m_view;
};
