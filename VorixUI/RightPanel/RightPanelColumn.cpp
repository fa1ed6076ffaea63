/*
 * Lays out the right panel's column: a header row with route tabs and a close button, a divider,
 * and the module pane below. The view model holds the selection. A tab click only asks it to
 * navigate, and its change signal comes back to refresh, which updates the tabs and then the pane.
 * Tabs are restyled in place when the selected route has one and are otherwise rebuilt; a language
 * change forces the rebuild.
 */
#include "RightPanelColumn.h"

#include "PanelButton.h"
#include "RightPanelViewHelpers.h"

#include "Core/L10n/VorixL10n.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixIconButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using Kind = AppRoute::Kind;
using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

// With the 1-pixel divider under it, the pane starts 74 pixels down.
constexpr int columnHeaderHeight = 73;

// An unselected tab leaves fill empty and so has no background. The heavier weight of the selected
// one can change its width, which setStyle reports to the layout.
PanelButton::Style tabStyle(bool selected)
{
    PanelButton::Style style;
    style.fontSize = 13;
    style.weight = selected ? QFont::DemiBold : QFont::Medium;
    style.foreground = selected ? ColorRole::onAccent : ColorRole::textMuted;
    if (selected)
        style.fill = ColorRole::accent;
    style.horizontalPadding = 14;
    style.fixedHeight = 32;
    return style;
}

// A hairline between the two tab groups.
class TabSeparator : public QWidget
{
public:
    explicit TabSeparator(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(9, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The line sits in the middle of the 9 pixels: 4 before it, 1 for itself, 4 after.
        painter.fillRect(QRect(4, 0, 1, 16), VorixTheme::color(ColorRole::borderSubtle));
    }
};

} // namespace

RightPanelColumn::RightPanelColumn(ShellViewModel* model, const ModulesPane::Sources& sources,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("rightPanelColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("rightPanelHeader"));
    header->setFixedHeight(columnHeaderHeight);
    m_tabRow = new QHBoxLayout(header);
    m_tabRow->setContentsMargins(16, 0, 16, 0);
    m_tabRow->setSpacing(8);
    layout->addWidget(header);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VorixTheme::color(ColorRole::border));
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);
    // selectedRoute reads m_model, which the initializer list has already set, so the pane starts
    // on the current route.
    m_pane = new ModulesPane(sources,
        RightPanelActions::forControllers(sources.rightPanel, sources.chat), selectedRoute(), this);
    layout->addWidget(m_pane, 1);

    // Not put in the row here: rebuildTabs adds it at the end, after the tabs.
    m_close = new VorixIconButton(QStringLiteral("xmark"), QString(), header);
    m_close->setObjectName(QStringLiteral("closeRightPanel"));
    m_close->setFixedSize(24, 24);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });

    // The tabs are rebuilt at once: a tab's own click lands here, and clearing the row deletes
    // the old tabs only from the event loop.
    if (m_model)
        connect(m_model, &ShellViewModel::rightPanelStateChanged, this, &RightPanelColumn::refresh);
    // Fills the row for the first time, so it needs the close button and m_tabRow to exist.
    updateTexts();
}

void RightPanelColumn::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void RightPanelColumn::updateTexts()
{
    m_close->setAccessibleName(VorixL10n::text(Key::commonCloseRightPanel));
    m_close->setToolTip(m_close->accessibleName());
    // The tab titles are drawn anew in the new language (a restyle in place keeps the old ones).
    m_tabs.clear();
    // With the list empty, the restyling branch is skipped. The old buttons are still in the row,
    // and the rebuild clears them from there.
    rebuildTabs();
}

// Kinds other than the four tabs give an empty title.
QString RightPanelColumn::routeTitle(const AppRoute& route)
{
    switch (route.kind()) {
    case Kind::workingMemory:
    case Kind::dashboard:
    case Kind::toolkit:
    case Kind::usage:
        return RightPanelViewHelpers::moduleTitle(route);
    default:
        return {};
    }
}

void RightPanelColumn::setTime(const RelativeTimeFormatter& time) { m_pane->setTime(time); }

void RightPanelColumn::setActions(const RightPanelActions& actions) { m_pane->setActions(actions); }

// Groups the candidates by scope, session-scoped first, keeping their order within each group. A
// route with neither scope would be left out.
QList<AppRoute> RightPanelColumn::tabRoutes()
{
    const AppRoute candidates[]
        = { AppRoute::workingMemory(WorkingMemoryTab::all), AppRoute::dashboard(),
              AppRoute::toolkit(ToolkitTab::tools), AppRoute::usage(UsageMode::default_) };
    QList<AppRoute> sessionScoped;
    QList<AppRoute> global;
    for (const AppRoute& route : candidates) {
        if (route.scope() == RouteScope::sessionScoped)
            sessionScoped.append(route);
        else if (route.scope() == RouteScope::global)
            global.append(route);
    }
    return sessionScoped + global;
}

// Without a model the dashboard counts as selected.
AppRoute RightPanelColumn::selectedRoute() const
{
    return m_model ? m_model->rightPanelState().selectedRoute : AppRoute::dashboard();
}

void RightPanelColumn::rebuildTabs()
{
    const AppRoute selected = selectedRoute();
    // The same tabs with another one selected: restyled in place, so the focus stays on the tab
    // the user just chose from the keyboard.
    if (!m_tabs.isEmpty()) {
        // Stays false when the selected route has no tab. The loop has then marked every tab
        // unselected, and the code goes on to a full rebuild.
        bool found = false;
        for (PanelButton* tab : std::as_const(m_tabs)) {
            const bool isSelected
                = tab->objectName() == QStringLiteral("tab:") + selected.routeID();
            found = found || isSelected;
            VorixAccessibleElement::setSelected(tab, isSelected);
            tab->setStyle(tabStyle(isSelected));
        }
        if (found)
            return;
    }
    // The close button stays; the tabs are drawn anew for the selection.
    m_tabRow->removeWidget(m_close);
    // Clearing deletes what the row holds, so the close button had to be taken out first. The old
    // stretch and separator go too, which keeps them from piling up over rebuilds.
    RightPanelViewHelpers::clearLayout(m_tabRow);
    m_tabs.clear();
    QList<AppRoute> sessionScoped;
    QList<AppRoute> global;
    for (const AppRoute& route : tabRoutes()) {
        // tabRoutes returns only the two scopes, so the else branch receives just global routes.
        if (route.scope() == RouteScope::sessionScoped)
            sessionScoped.append(route);
        else
            global.append(route);
    }
    // Capturing selected by reference is fine because addTab is used only within this call. The
    // click handler runs later and so copies its route.
    auto addTab = [this, &selected](const AppRoute& route) {
        const bool isSelected = route.routeID() == selected.routeID();
        auto* tab
            = new PanelButton(routeTitle(route), tabStyle(isSelected), m_tabRow->parentWidget());
        // The restyling loop finds the selected tab by this name. If the prefix differed between
        // the two places, no tab would match, and each refresh would rebuild the row and lose the
        // keyboard focus.
        tab->setObjectName(QStringLiteral("tab:") + route.routeID());
        // Before any state is set: the accessible interface is made at the first change.
        VorixAccessibleElement::installButton(tab, QAccessible::PageTab);
        VorixAccessibleElement::setSelected(tab, isSelected);
        // Changes no tab itself; the new selection shows once the model signals it.
        connect(tab, &QAbstractButton::clicked, this, [this, route] {
            if (m_model)
                m_model->navigate(route);
        });
        m_tabRow->addWidget(tab);
        m_tabs.append(tab);
    };
    for (const AppRoute& route : sessionScoped)
        addTab(route);
    // The line is drawn only between two groups that both have tabs.
    if (!sessionScoped.isEmpty() && !global.isEmpty()) {
        auto* separator = new TabSeparator(m_tabRow->parentWidget());
        separator->setObjectName(QStringLiteral("tabSeparator"));
        m_tabRow->addWidget(separator);
    }
    for (const AppRoute& route : global)
        addTab(route);
    // Takes up the spare width, which pushes the close button to the far end.
    m_tabRow->addStretch(1);
    m_tabRow->addWidget(m_close);
}

void RightPanelColumn::refresh()
{
    rebuildTabs();
    const AppRoute route = selectedRoute();
    // setRoute returns early for an equal route, so an unchanged one needs the direct refresh. For
    // a new route, setRoute refreshes by itself, and a second call would repeat the work.
    if (route == m_pane->route())
        m_pane->refresh();
    else
        m_pane->setRoute(route);
}

void RightPanelColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Shows behind the header, which has no background of its own; the pane below paints itself in
    // the same colour.
    painter.fillRect(rect(), VorixTheme::color(ColorRole::panel));
}
