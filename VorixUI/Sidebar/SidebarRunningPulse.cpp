/*
 * Gives the dots of running sessions a shared, breathing opacity. Each animation step stores a new
 * opacity and marks only the visible dots for repainting. update() alone starts and stops the
 * animation, prompted by row changes, the motion preference and the list being shown or hidden.
 */
#include "SidebarRunningPulse.h"

#include "SidebarSessionListModel.h"
#include "SidebarSessionRowDelegate.h"

#include "Core/Platform/DesktopMotionPreference.h"
#include "Core/Sidebar/SidebarSessionFactory.h"
#include "VorixUI/Controls/ContinuousAnimation.h"
#include "VorixUI/Controls/CoreAnimationPulse.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QRegion>

#include <algorithm>

SidebarRunningPulse::SidebarRunningPulse(QAbstractItemView* list, SidebarSessionListModel* model)
    : QObject(list)
    , m_list(list)
    , m_model(model)
    , m_animation(new ContinuousAnimation(1800, this))
{
    connect(m_animation, &ContinuousAnimation::stepped, this, [this](double phase) {
        m_opacity = CoreAnimationPulse::opacityAt(phase, { 0.35, 1.0 });
        repaintDots();
    });
    DesktopMotionPreference* desktop = DesktopMotionPreference::shared();
    // Read once here because the signal reports only later changes.
    m_reduceMotion = desktop->reduceMotion();
    connect(desktop, &DesktopMotionPreference::reduceMotionChanged, this,
        &SidebarRunningPulse::setReduceMotion);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { update(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { update(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { update(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { update(); });
    list->installEventFilter(this);
}

void SidebarRunningPulse::repaintDots()
{
    const auto* delegate = qobject_cast<SidebarSessionRowDelegate*>(m_list->itemDelegate());
    QWidget* viewport = m_list->viewport();
    if (!delegate) {
        viewport->update();
        return;
    }
    // Only the rows in view: a step costs what is shown, however long the list.
    const QRect shown = viewport->rect();
    // The first row in view (past a gap between rows at the top, if one is there).
    QModelIndex first;
    // Probes downwards every 2 pixels. If the first row starts at y = 5, the probes at 0, 2 and 4
    // miss and the one at 6 finds it.
    for (int y = 0; !first.isValid() && y < std::min(shown.height(), 64); y += 2)
        first = m_list->indexAt(QPoint(shown.center().x(), y));
    if (!first.isValid())
        return;
    QRegion dots;
    for (int row = first.row(); row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const QRect cell = m_list->visualRect(index);
        if (cell.top() > shown.bottom())
            break;
        const SidebarSessionFactory::Entry& entry = m_model->entryAt(row);
        if (entry.isRunning)
            dots += delegate->runningDotArea(cell, entry, delegate->stateFor(entry));
    }
    if (!dots.isEmpty())
        viewport->update(dots);
}

void SidebarRunningPulse::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    update();
    // update() may reset the opacity without repainting, so the dots are redrawn here.
    m_list->viewport()->update();
}

bool SidebarRunningPulse::isAnimating() const
{
    return m_animation->isRunning();
}

void SidebarRunningPulse::update()
{
    const bool animate = m_model->hasRunningRow() && !m_reduceMotion && m_list->isVisible();
    // Acts only on a change, so data changes during a run leave the animation's phase alone.
    if (animate && !isAnimating())
        m_animation->start();
    else if (!animate && isAnimating())
        m_animation->stop();
    // A dot stopped at 0.4 would otherwise stay faint.
    if (!animate)
        m_opacity = 1;
}

bool SidebarRunningPulse::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has already changed isVisible() when these events arrive, so update() sees the new state.
    if (watched == m_list && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}
