/*
 * Turns each resize into a breakpoint plus, for three columns, the widths, and calls the matching
 * builder only when that result changes. The new content fills the view through a layout without
 * margins. Nothing is built before the first resize event.
 */
#include "AdaptiveShellView.h"

#include <QResizeEvent>
#include <QVBoxLayout>

AdaptiveShellView::AdaptiveShellView(
    PaneBuilder single, PaneBuilder twoPane, ColumnsBuilder threeColumn, QWidget* parent)
    : QWidget(parent)
    , m_single(std::move(single))
    , m_twoPane(std::move(twoPane))
    , m_threeColumn(std::move(threeColumn))
{
    setObjectName(QStringLiteral("adaptiveShellView"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
}

void AdaptiveShellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild(event->size().width());
}

void AdaptiveShellView::rebuild(double width)
{
    // Widths stay empty below three columns, so going from 800 to 900 compares equal and keeps the
    // two-pane content.
    Built wanted { ShellBreakpoints::resolve(width), std::nullopt };
    if (wanted.breakpoint == ShellBreakpoint::threeColumnScaled
        || wanted.breakpoint == ShellBreakpoint::threeColumnSpec)
        wanted.widths = ShellColumnWidths::resolve(width);
    // Content that was deleted elsewhere, or that a builder did not supply, is tried again at the
    // next resize.
    if (m_built == wanted && m_content)
        return;
    m_built = wanted;
    if (m_content) {
        m_stack->removeWidget(m_content);
        // Taken out of the layout, the old content is still a child of the view, so it is hidden
        // until its deferred deletion.
        m_content->hide();
        m_content->deleteLater();
    }
    QWidget* content = nullptr;
    switch (wanted.breakpoint) {
    case ShellBreakpoint::single:
        content = m_single ? m_single(wanted.breakpoint) : nullptr;
        break;
    case ShellBreakpoint::twoPane:
        content = m_twoPane ? m_twoPane(wanted.breakpoint) : nullptr;
        break;
    case ShellBreakpoint::threeColumnScaled:
    case ShellBreakpoint::threeColumnSpec:
        content = m_threeColumn ? m_threeColumn(*wanted.widths, wanted.breakpoint) : nullptr;
        break;
    }
    m_content = content;
    if (content) {
        m_stack->addWidget(content);
        content->show();
    }
}
