#include "ResizableSidebarDivider.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int hitWidth = 8;
} // namespace

ResizableSidebarDivider::ResizableSidebarDivider(
    double currentWidth, ResizeHandler onResize, QWidget* parent)
    : QWidget(parent)
    , m_currentWidth(currentWidth)
    , m_onResize(std::move(onResize))
{
    setObjectName(QStringLiteral("sidebarDivider"));
    setFixedWidth(hitWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The widget's own cursor: Qt shows it while the pointer is over the hit area and restores the
    // previous one when it leaves, once each way.
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(VorixL10n::text(VorixL10n::Key::navResizeSidebar));
}

QSize ResizableSidebarDivider::sizeHint() const { return { hitWidth, 0 }; }

void ResizableSidebarDivider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(VorixL10n::text(VorixL10n::Key::navResizeSidebar));
    QWidget::changeEvent(event);
}

void ResizableSidebarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(
        QRect(width() / 2, 0, 1, height()), VorixTheme::color(VorixTheme::ColorRole::border));
}

void ResizableSidebarDivider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press is already a change of the drag: it reports the unchanged width.
    m_dragStartWidth = m_currentWidth;
    m_dragOriginX = event->globalPosition().x();
    propose(m_dragOriginX);
}

void ResizableSidebarDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStartWidth)
        propose(event->globalPosition().x());
}

void ResizableSidebarDivider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStartWidth.reset();
}

void ResizableSidebarDivider::propose(double globalX)
{
    if (m_onResize)
        m_onResize(*m_dragStartWidth + (globalX - m_dragOriginX));
}
