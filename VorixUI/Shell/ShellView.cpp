/*
 * Keeps the columns in step with the navigation model. Each model change or new set of widths runs
 * refresh, which decides from the route which parts are wanted, builds or drops them, then lays
 * the row out again from nothing.
 */
#include "ShellView.h"

#include "Shell/ShellViewModel.h"

#include <QHBoxLayout>

#include <cmath>

namespace {

// Builds the part when it should show and is missing, drops it when it should not.
void placeShellViewPart(
    QPointer<QWidget>& part, bool wanted, const ShellView::Builder& build, QWidget* owner)
{
    // A builder may return null; the part then stays empty and is tried again at the next refresh.
    if (wanted && !part && build) {
        part = build();
        if (part)
            part->setParent(owner);
    } else if (!wanted && part) {
        // Deletion waits for the event loop, so the part is hidden at once, and its slot is
        // cleared so that a later refresh builds a new one.
        part->hide();
        part->deleteLater();
        part = nullptr;
    }
}

} // namespace

ShellView::ShellView(ShellViewModel* model, ShellColumnWidths widths, Builder sidebar,
    Builder center, Builder rightPanel, Builder detached, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_widths(widths)
    , m_makeSidebar(std::move(sidebar))
    , m_makeCenter(std::move(center))
    , m_makeRightPanel(std::move(rightPanel))
    , m_makeDetached(std::move(detached))
{
    setObjectName(QStringLiteral("shellView"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    if (m_model)
        connect(m_model, &ShellViewModel::changed, this, &ShellView::refresh);
    refresh();
}

void ShellView::setWidths(const ShellColumnWidths& widths)
{
    if (widths == m_widths)
        return;
    m_widths = widths;
    refresh();
}

void ShellView::refresh()
{
    // Without a model the view counts as anchored: sidebar and centre, no right panel.
    const bool anchored
        = !m_model || m_model->route().layoutMode() == ShellLayoutMode::sessionAnchored;
    const bool rightPanel = anchored && m_model && m_model->rightPanelState().isVisible;
    placeShellViewPart(m_sidebar, true, m_makeSidebar, this);
    placeShellViewPart(m_center, anchored, m_makeCenter, this);
    placeShellViewPart(m_rightPanel, rightPanel, m_makeRightPanel, this);
    placeShellViewPart(m_detached, !anchored, m_makeDetached, this);

    // Deleting a layout item leaves its widget alive, so the parts survive and are added again in
    // column order.
    while (m_row->count() > 0)
        delete m_row->takeAt(0);
    const auto add = [this](QWidget* part, double width) {
        if (!part)
            return;
        part->setFixedWidth(int(std::lround(width)));
        m_row->addWidget(part, 0, Qt::AlignVCenter);
        part->show();
    };
    add(m_sidebar, m_widths.sidebar);
    add(m_center, m_widths.center);
    add(m_rightPanel, m_widths.rightPanel);
    add(m_detached, m_widths.sessionDetachedContent());
}
