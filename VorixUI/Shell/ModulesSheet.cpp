/*
 * Shows one modules pane under an optional strip of route chips. The pane holds the current route
 * and the chips are restyled from it, so the sheet keeps no route of its own. A chip goes through
 * `selectRoute`, which also navigates the shell; callers that only want the sheet to move use
 * `showRoute`. `m_chips` and `m_routes` run in parallel by index, or there are no chips at all.
 */
#include "ModulesSheet.h"

#include "Core/L10n/VorixL10n.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

constexpr int moduleChipHeight = 32;

// Returns a complete style for either state, so a chip can be switched by replacing its style as a
// whole. The radius of half the height, 16, makes the ends round.
PanelButton::Style chipStyle(bool selected)
{
    PanelButton::Style style;
    style.fontSize = 13;
    style.weight = selected ? QFont::DemiBold : QFont::Medium;
    style.foreground = selected ? ColorRole::onAccent : ColorRole::textMuted;
    style.fill = selected ? ColorRole::accent : ColorRole::surfaceMuted;
    style.horizontalPadding = 14;
    style.fixedHeight = moduleChipHeight;
    style.radius = moduleChipHeight / 2.0;
    return style;
}

QWidget* modulesDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(ColorRole::border));
    line->setPalette(palette);
    return line;
}

} // namespace

ModulesSheet::ModulesSheet(ShellViewModel* model, const ModulesPane::Sources& sources,
    std::function<void()> onClose, QList<AppRoute> routes, const AppRoute& initialRoute,
    QWidget* parent)
    : VorixSheet(VorixL10n::text(Key::navSessionContext), parent)
    , m_model(model)
    , m_onClose(std::move(onClose))
    , m_routes(std::move(routes))
{
    setObjectName(QStringLiteral("modulesSheet"));
    resize(460, 640);
    bodyLayout()->setSpacing(0);

    if (m_routes.size() >= 2) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("routeChips"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The strip can still scroll when the chips are wider than the sheet; a visible bar would
        // take height from the fixed strip.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        // The chip's 32 pixels plus the row's margins of 12 above and below, 56 in all.
        scroll->setFixedHeight(moduleChipHeight + 24);
        auto* row = new QWidget;
        row->setAutoFillBackground(false);
        auto* chips = new QHBoxLayout(row);
        chips->setContentsMargins(16, 12, 16, 12);
        chips->setSpacing(8);
        for (const AppRoute& route : std::as_const(m_routes)) {
            auto* chip
                = new PanelButton(RightPanelColumn::routeTitle(route), chipStyle(false), row);
            chip->setObjectName(QStringLiteral("chip:") + route.routeID());
            // One of a row of places: read as a tab, selected while it shows.
            VorixAccessibleElement::installButton(chip, QAccessible::PageTab);
            VorixAccessibleElement::setSelected(chip, false);
            // The route is captured by copy, so the handler does not depend on the loop's
            // reference into the list.
            connect(chip, &QAbstractButton::clicked, this, [this, route] { selectRoute(route); });
            chips->addWidget(chip);
            m_chips.append(chip);
        }
        // Takes up the spare width, so that few chips stay at the left at their own size.
        chips->addStretch(1);
        scroll->setWidget(row);
        scroll->viewport()->setAutoFillBackground(false);
        m_chipStrip = scroll;
        bodyLayout()->addWidget(scroll);
        bodyLayout()->addWidget(modulesDivider(this));
    }

    // Without a model the route handed in stands for the shell's and goes through the same choice.
    const AppRoute shellRoute = m_model ? m_model->route() : initialRoute;
    m_pane = new ModulesPane(sources,
        RightPanelActions::forControllers(sources.rightPanel, sources.chat),
        chooseInitialRoute(shellRoute, m_routes, initialRoute), this);
    bodyLayout()->addWidget(m_pane, 1);

    auto* close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    close->setObjectName(QStringLiteral("closeModules"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    // Sets again the texts given at construction. Each chip's title comes from the route at its
    // own index, so neither list may be reordered alone.
    keepTexts([this, close] {
        setTitle(VorixL10n::text(Key::navSessionContext));
        close->setText(VorixL10n::text(Key::commonClose));
        for (int i = 0; i < m_chips.size(); ++i)
            m_chips[i]->setText(RightPanelColumn::routeTitle(m_routes[i]));
    });
    // The chips were made unselected. This has to follow the creation of the pane, whose route
    // decides which one is marked.
    refreshChips();
}

const AppRoute& ModulesSheet::sheetRoute() const { return m_pane->route(); }

void ModulesSheet::selectRoute(const AppRoute& route)
{
    // The pane moves first, so whatever reacts to the navigation finds the sheet already at the
    // route.
    showRoute(route);
    if (m_model)
        m_model->navigate(route);
}

// A route without a chip is allowed: the pane shows it and no chip is marked.
void ModulesSheet::showRoute(const AppRoute& route)
{
    m_pane->setRoute(route);
    refreshChips();
}

AppRoute ModulesSheet::chooseInitialRoute(
    const AppRoute& shellRoute, const QList<AppRoute>& routes, const AppRoute& created)
{
    // Returned even when it is not among the offered routes; the sheet then opens with no chip
    // marked.
    if (shellRoute.scope() == RouteScope::sessionScoped)
        return shellRoute;
    if (!routes.isEmpty())
        return routes.first();
    return created;
}

void ModulesSheet::done(int result)
{
    // Close, Escape and the window's own close all end here: the creator hears of it once.
    if (!m_closed) {
        // Set before the callback runs, so a callback that closes the sheet again does not get
        // called a second time. The base class finishes the closing only afterwards.
        m_closed = true;
        if (m_onClose)
            m_onClose();
    }
    VorixSheet::done(result);
}

// Compares by route ID and restyles every chip, which clears the earlier one in the same pass.
// With fewer than two routes the list is empty and nothing happens.
void ModulesSheet::refreshChips()
{
    const QString shown = sheetRoute().routeID();
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = m_routes[i].routeID() == shown;
        m_chips[i]->setStyle(chipStyle(selected));
        VorixAccessibleElement::setSelected(m_chips[i], selected);
    }
}
