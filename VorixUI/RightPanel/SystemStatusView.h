#pragma once

#include "Core/RightPanel/RightPanelSnapshot.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

// The content of the dashboard's status card: agent, account and backend chips (in a row when
// they fit, else stacked), the gateway's version and latency, three counters and the gateway's
// detail when it is not healthy. It only reads what it is given.
class SystemStatusView : public QWidget
{
    Q_OBJECT
public:
    explicit SystemStatusView(QWidget* parent = nullptr);

    void setInputs(const DashboardSnapshot& snapshot, const std::optional<QString>& backendURL,
        const std::optional<QString>& accountEmail);

    // Whether the chips are stacked because the row does not fit.
    bool chipsStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void chooseChipLayout();

    DashboardSnapshot m_snapshot;
    std::optional<QString> m_backendURL;
    std::optional<QString> m_accountEmail;
    bool m_built = false;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_chipRow = nullptr;
    QWidget* m_chipColumn = nullptr;
};
