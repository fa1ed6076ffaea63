#pragma once

#include "Core/RightPanel/RightPanelSnapshot.h"

#include <QWidget>

#include <optional>

class VorixBadge;
class VorixLabel;

// The panel of a module without a view of its own: a card with the module's title, a badge
// saying how far the module is supported, and the status's detail. Without a status the module
// counts as unsupported and says its status is not registered.
class ExtraModulePanel : public QWidget
{
    Q_OBJECT
public:
    ExtraModulePanel(const QString& title, const std::optional<ExtraModuleStatus>& status,
        QWidget* parent = nullptr);
    void setStatus(const std::optional<ExtraModuleStatus>& status);

    VorixBadge* badge() const { return m_badge; }
    VorixLabel* detailLabel() const { return m_detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorixBadge* m_badge = nullptr;
    VorixLabel* m_detail = nullptr;
};
