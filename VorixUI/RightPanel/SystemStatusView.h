#pragma once

#include "Core/RightPanel/RightPanelSnapshot.h"

#include <QWidget>

#include <optional>

class ColorDot;
class QVBoxLayout;
class VorixLabel;

// The content of the dashboard's status card: agent, account and backend chips (in a row when
// they fit, else stacked), the gateway's version and latency, three counters and the gateway's
// detail when it is not healthy. It only reads what it is given. Its controls are made once and
// new inputs change their texts and colours in place: the poll's new latency changes one text,
// and assistive technology hears of that text alone.
class SystemStatusView : public QWidget
{
    Q_OBJECT
public:
    explicit SystemStatusView(QWidget* parent = nullptr);

    // `nodesNeverLoaded`: no device list ever loaded, so the local agent is not known to be
    // missing, and its chip claims nothing.
    void setInputs(const DashboardSnapshot& snapshot, const std::optional<QString>& backendURL,
        const std::optional<QString>& accountEmail, bool nodesNeverLoaded);

    // Whether the chips are stacked because the row does not fit.
    bool chipsStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One chip as it shows in the row or in the column.
    struct Chip
    {
        QWidget* frame = nullptr;
        ColorDot* dot = nullptr;
        VorixLabel* label = nullptr;
        VorixLabel* value = nullptr;
    };
    struct Tile
    {
        VorixLabel* value = nullptr;
        VorixLabel* caption = nullptr;
    };
    void build();
    void showInputs();
    void chooseChipLayout();
    bool chipsFit(int width) const;
    int heightForWidth(int width, int shownHeight) const;

    DashboardSnapshot m_snapshot;
    std::optional<QString> m_backendURL;
    std::optional<QString> m_accountEmail;
    bool m_nodesNeverLoaded = false;
    bool m_updated = false;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_chipRow = nullptr;
    QWidget* m_chipColumn = nullptr;
    // Agent, account and backend, in the row and in the column.
    Chip m_rowChips[3];
    Chip m_columnChips[3];
    VorixLabel* m_version = nullptr;
    VorixLabel* m_latency = nullptr;
    Tile m_tiles[3];
    VorixLabel* m_detail = nullptr;
};
