#pragma once

#include <QObject>

class QAbstractItemView;
class ContinuousAnimation;
class SidebarSessionListModel;

// The breathing of the running dots of one session list: its opacity rises from 0.35 to 1 and
// falls back every 1.8 s while the list is shown and one of its sessions runs. When the desktop
// asks for less motion the dots stand still (and opaque), and nothing is animated. A step of the
// breathing repaints the dots in view and nothing else, at each step of the shared animation clock.
class SidebarRunningPulse : public QObject
{
    Q_OBJECT
public:
    SidebarRunningPulse(QAbstractItemView* list, SidebarSessionListModel* model);

    // The animated layer's opacity now.
    double opacity() const { return m_opacity; }
    // Whether the dots are drawn still.
    bool reduceMotion() const { return m_reduceMotion; }
    // Overrides the desktop's setting for this list.
    void setReduceMotion(bool reduce);
    bool isAnimating() const;
    // Starts or stops the animation as the rows, the visibility and the setting say.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void repaintDots();

    QAbstractItemView* m_list;
    SidebarSessionListModel* m_model;
    ContinuousAnimation* m_animation;
    double m_opacity = 1;
    bool m_reduceMotion = false;
};
