#pragma once

#include "RightPanelModule.h"

class VorixCard;
class VorixStateNotice;

// The plain module panel: the module's title over its status from the snapshot's extras (or
// "Module status is not registered." when there is none). It stands for the knowledge, heartbeat,
// local executor and browser tools modules, and for module views not plugged in yet.
class ModulePlaceholder : public RightPanelModule
{
    Q_OBJECT
public:
    // `extrasKey` names the snapshot's extras entry; empty for modules without one.
    ModulePlaceholder(const QString& title, const QString& extrasKey, QWidget* parent = nullptr);
    void setInputs(const RightPanelModuleInputs& inputs) override;
    QString statusTitle() const;
    QString statusDetail() const;

private:
    QString m_title;
    QString m_extrasKey;
    VorixStateNotice* m_notice = nullptr;
};
