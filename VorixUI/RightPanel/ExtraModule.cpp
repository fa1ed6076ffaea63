/*
 * Shows a route that has no view of its own as a titled status panel. The constructor picks the
 * title from the route's kind and looks the status up by route id; setInputs repeats only the
 * lookup, so the title stays the one chosen at construction.
 */
#include "VorixUI/RightPanel/ExtraModule.h"

#include "VorixUI/RightPanel/ExtraModulePanel.h"
#include "VorixUI/RightPanel/ModuleText.h"

#include <QVBoxLayout>

namespace {

QString title(AppRoute::Kind kind)
{
    switch (kind) {
    case AppRoute::Kind::knowledge:
        return ModuleText::text(QStringLiteral("route.knowledge"));
    case AppRoute::Kind::heartbeat:
        return ModuleText::text(QStringLiteral("route.heartbeat"));
    case AppRoute::Kind::localExecutor:
        return ModuleText::text(QStringLiteral("route.localExecutor"));
    case AppRoute::Kind::browserTools:
        return ModuleText::text(QStringLiteral("route.browserTools"));
    case AppRoute::Kind::vault:
        return ModuleText::text(QStringLiteral("route.vault"));
    // A kind not listed above gets an empty title.
    default:
        break;
    }
    return {};
}

// A route without an entry gives nullopt, not a made-up status, so the panel can show its own
// "unregistered" text for it.
std::optional<ExtraModuleStatus> status(const RightPanelModuleInputs& inputs)
{
    const auto found = inputs.snapshot.extras.constFind(inputs.route.routeID());
    if (found == inputs.snapshot.extras.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

ExtraModule::ExtraModule(const RightPanelModuleInputs& inputs, QWidget* parent)
    : RightPanelModule(parent)
{
    setObjectName(QStringLiteral("extraModule"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new ExtraModulePanel(title(inputs.route.kind()), status(inputs), this);
    layout->addWidget(m_panel);
}

void ExtraModule::setInputs(const RightPanelModuleInputs& inputs)
{
    m_panel->setStatus(status(inputs));
}
