#include "DesktopShellView.h"

#include "ResizableSidebarDivider.h"

#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixVisibility.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace {
constexpr int slideMs = 220;

// A column fades while it slides. The effect renders the column through an offscreen pixmap, so
// it exists only while the column is partly shown.
void fade(QWidget* column, double shown)
{
    if (!column)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(column->graphicsEffect());
    if (shown <= 0 || shown >= 1) {
        if (effect)
            column->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(column);
        column->setGraphicsEffect(effect);
    }
    effect->setOpacity(shown);
}
} // namespace

DesktopShellView::DesktopShellView(
    ShellViewModel* model, Vorix::UserDefaults* defaults, Content content, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_defaults(defaults)
    , m_content(std::move(content))
{
    setObjectName(QStringLiteral("desktopShell"));
    m_sidebarWidthOverride = DesktopShellLayout::storedSidebarWidthOverride(*m_defaults);
    for (QWidget* column : { m_content.sidebar, m_content.chatColumn, m_content.rightPanel }) {
        if (column)
            column->setParent(this);
    }
    m_sidebar = m_content.sidebar;
    m_divider = new ResizableSidebarDivider(
        0, [this](double width) { storeSidebarWidth(width); }, this);
    m_rightBorder = new QWidget(this);
    m_rightBorder->setObjectName(QStringLiteral("rightPanelBorder"));
    m_rightBorder->setAutoFillBackground(true);
    QPalette borderPalette = m_rightBorder->palette();
    borderPalette.setColor(QPalette::Window, VorixTheme::color(VorixTheme::ColorRole::border));
    m_rightBorder->setPalette(borderPalette);

    auto makeAnimation = [this](double& progress) {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(slideMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(animation, &QVariantAnimation::valueChanged, this,
            [this, &progress](const QVariant& v) {
                progress = v.toDouble();
                relayout();
            });
        return animation;
    };
    m_sidebarAnimation = makeAnimation(m_sidebarShown);
    m_rightPanelAnimation = makeAnimation(m_rightPanelShown);

    m_sidebarShown = m_model->sidebarState().isVisible ? 1 : 0;
    m_rightPanelShown = m_model->rightPanelState().isVisible ? 1 : 0;
    m_lastSidebarHidden = !m_model->sidebarState().isVisible;
    m_lastRightPanelState = m_model->rightPanelState();
    connect(m_model, &ShellViewModel::changed, this, &DesktopShellView::refresh);
    refresh();
}

void DesktopShellView::hideSidebar()
{
    SidebarState state = m_model->sidebarState();
    state.isVisible = false;
    m_model->setSidebarState(state);
}

void DesktopShellView::showSidebar()
{
    SidebarState state = m_model->sidebarState();
    state.isVisible = true;
    m_model->setSidebarState(state);
}

void DesktopShellView::toggleRightPanel()
{
    // Where not even the sidebar's room is enough, the modules come up in a sheet: the button
    // always shows them, never only switches a panel nobody can see.
    if (!columns(false, true).rightPanelFits && m_content.showModulesSheet) {
        m_content.showModulesSheet();
        return;
    }
    RightPanelState state = m_model->rightPanelState();
    // A panel asked for that has no room beside the sidebar gets the sidebar's room where that is
    // enough: the toggle then shows the panel rather than switching off one nobody can see.
    const bool makeRoom = m_model->sidebarState().isVisible && !columns(true, true).rightPanelFits
        && columns(false, true).rightPanelFits;
    if (makeRoom)
        hideSidebar();
    if (makeRoom && state.isVisible)
        return;
    state.isVisible = !state.isVisible;
    m_model->setRightPanelState(state);
}

void DesktopShellView::closeRightPanel()
{
    RightPanelState state = m_model->rightPanelState();
    state.isVisible = false;
    m_model->setRightPanelState(state);
}

void DesktopShellView::openModelSettings()
{
    m_model->navigate(AppRoute::settings(SettingsCategory::modelsServices));
}

void DesktopShellView::storeSidebarWidth(double proposedWidth)
{
    m_sidebarWidthOverride = DesktopShellLayout::storeSidebarWidth(*m_defaults, proposedWidth);
    relayout();
}

double DesktopShellView::sidebarWidth() const { return columns().sidebar; }

double DesktopShellView::rightPanelWidth() const { return columns().rightPanel; }

bool DesktopShellView::rightPanelFits() const { return columns().rightPanelFits; }

DesktopShellLayout::Columns DesktopShellView::columns() const
{
    if (!m_model)
        return {};
    return columns(m_model->sidebarState().isVisible, m_model->rightPanelState().isVisible);
}

DesktopShellLayout::Columns DesktopShellView::columns(bool sidebarShown, bool rightPanelShown) const
{
    const bool detached = m_model->route().layoutMode() == ShellLayoutMode::sessionDetached;
    // The right panel's content scrolls only up and down: its minimum (one set on it, else the
    // one its layout reports) is what it needs.
    const QWidget* rightPanel = m_content.rightPanel;
    const double rightPanelMinimum = !rightPanel ? 0
        : rightPanel->minimumWidth() > 0         ? rightPanel->minimumWidth()
                                                 : rightPanel->minimumSizeHint().width();
    return DesktopShellLayout::columns({ .windowWidth = double(width()),
        .sidebarWidthOverride = m_sidebarWidthOverride,
        .sidebarShown = sidebarShown,
        .rightPanelShown = rightPanelShown && !detached,
        .rightPanelMinimum = rightPanelMinimum });
}

void DesktopShellView::finishAnimations()
{
    for (QVariantAnimation* animation : { m_sidebarAnimation, m_rightPanelAnimation }) {
        if (animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->duration());
    }
}

void DesktopShellView::resizeEvent(QResizeEvent*) { relayout(); }

bool DesktopShellView::event(QEvent* event)
{
    // A column's content changed what it needs (a module, a language): the widths follow.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void DesktopShellView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VorixTheme::color(VorixTheme::ColorRole::bg));
}

void DesktopShellView::animate(QVariantAnimation* animation, double& progress, bool visible)
{
    const double target = visible ? 1 : 0;
    if (progress == target && animation->state() != QAbstractAnimation::Running)
        return;
    animation->stop();
    animation->setStartValue(progress);
    animation->setEndValue(target);
    animation->start();
}

void DesktopShellView::refresh()
{
    if (!m_model)
        return;
    const bool detached = m_model->route().layoutMode() == ShellLayoutMode::sessionDetached;
    if (detached && !m_detached && m_content.makeDetached) {
        QWidget* focused = QApplication::focusWidget();
        m_focusBeforeDetached = focused && isAncestorOf(focused) ? focused : nullptr;
        m_detached = m_content.makeDetached();
        if (m_detached)
            m_detached->setParent(this);
    } else if (!detached && m_detached) {
        const bool hadFocus = m_detached->isAncestorOf(QApplication::focusWidget());
        m_detached->hide();
        m_detached->deleteLater();
        m_detached = nullptr;
        if (!hadFocus)
            m_focusBeforeDetached = nullptr;
    }
    if (m_model->sidebarState().isVisible && !m_sidebar && m_content.makeSidebar) {
        m_sidebar = m_content.makeSidebar();
        if (m_sidebar) {
            m_sidebar->setParent(this);
            // First among the children: the leading column is read (and tabbed to) first.
            m_sidebar->lower();
        }
    }
    animate(m_sidebarAnimation, m_sidebarShown, m_model->sidebarState().isVisible);
    animate(m_rightPanelAnimation, m_rightPanelShown, m_model->rightPanelState().isVisible);
    const bool sidebarHidden = !m_model->sidebarState().isVisible;
    if (sidebarHidden != m_lastSidebarHidden) {
        m_lastSidebarHidden = sidebarHidden;
        Q_EMIT sidebarHiddenChanged(sidebarHidden);
    }
    relayout();
    // Another place of the right panel asked for (a link, the vault from the settings, a chip of
    // the sheet) where the column has no room even without the sidebar: the sheet shows it.
    const RightPanelState panel = m_model->rightPanelState();
    const bool asked = panel.isVisible
        && (!m_lastRightPanelState.isVisible
            || panel.selectedRoute != m_lastRightPanelState.selectedRoute);
    m_lastRightPanelState = panel;
    if (asked && !detached && isVisible() && !columns(false, true).rightPanelFits
        && m_content.showModulesSheet)
        m_content.showModulesSheet();
    if (!detached && m_focusBeforeDetached) {
        QPointer<QWidget> target = std::exchange(m_focusBeforeDetached, nullptr);
        if (target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    }
}

void DesktopShellView::relayout()
{
    if (!m_model)
        return;
    const int h = height();
    const DesktopShellLayout::Columns widths = columns();
    const int sidebarWidth = int(std::lround(widths.sidebar));
    const int rightWidth = int(std::lround(widths.rightPanel));
    const bool detached = m_model->route().layoutMode() == ShellLayoutMode::sessionDetached;

    // Side columns keep their full width and slide: the visible part is what the animation has
    // shown so far.
    const int sidebarShown = int(std::lround(sidebarWidth * m_sidebarShown));
    if (m_sidebar && sidebarShown <= 0 && m_content.makeSidebar
        && !m_model->sidebarState().isVisible) {
        // Slid out: a built sidebar goes, the next showing builds a fresh one.
        QWidget* gone = std::exchange(m_sidebar, nullptr);
        gone->hide();
        gone->deleteLater();
    }
    if (m_sidebar) {
        m_sidebar->setGeometry(sidebarShown - sidebarWidth, 0, sidebarWidth, h);
        VorixVisibility::setVisible(m_sidebar, sidebarShown > 0);
        fade(m_sidebar, m_sidebarShown);
    }
    m_divider->setCurrentWidth(sidebarWidth);
    const int dividerWidth = m_divider->sizeHint().width();
    m_divider->setGeometry(sidebarShown - dividerWidth / 2, 0, dividerWidth, h);
    m_divider->setVisible(sidebarShown > 0 && m_sidebarShown >= 1);

    // Where it has no room beside the chat column, the right panel is left out until it has.
    const int rightShown
        = detached || !widths.rightPanelFits ? 0 : int(std::lround(rightWidth * m_rightPanelShown));
    const int centerLeft = sidebarShown;
    if (m_content.rightPanel) {
        m_content.rightPanel->setGeometry(width() - rightShown, 0, rightWidth, h);
        VorixVisibility::setVisible(m_content.rightPanel, rightShown > 0);
        fade(m_content.rightPanel, detached ? 1 : m_rightPanelShown);
    }
    const bool rightPanelShown
        = !detached && widths.rightPanelFits && m_model->rightPanelState().isVisible;
    if (rightPanelShown != m_lastRightPanelShown) {
        m_lastRightPanelShown = rightPanelShown;
        Q_EMIT rightPanelShownChanged(rightPanelShown);
    }
    const bool room = columns(false, true).rightPanelFits;
    if (room != m_lastRightPanelRoom) {
        m_lastRightPanelRoom = room;
        Q_EMIT rightPanelRoomChanged(room);
    }
    m_rightBorder->setGeometry(width() - rightShown - 1, 0, 1, h);
    m_rightBorder->setVisible(rightShown > 0);
    const int centerRight = width() - rightShown - (rightShown > 0 ? 1 : 0);

    const QRect center(centerLeft, 0, std::max(0, centerRight - centerLeft), h);
    if (m_content.chatColumn) {
        m_content.chatColumn->setGeometry(center);
        VorixVisibility::setVisible(m_content.chatColumn, !detached);
    }
    if (m_detached) {
        m_detached->setGeometry(QRect(centerLeft, 0, std::max(0, width() - centerLeft), h));
        VorixVisibility::setVisible(m_detached, true);
    }
    m_divider->raise();
}
