#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The route table as the route tooling names it: every route id, the ids shown detached, and the
// settings categories' raw names. Built once, on first use.
namespace GeneratedShellRoutes {
const QSet<QString>& routeIDs();
const QSet<QString>& sessionDetachedRouteIDs();
const QStringList& settingsCategories();
} // namespace GeneratedShellRoutes
