#pragma once

#include "Shell/AppRoute.h"

#include <QList>

namespace VorixTest {

// Every route the right panel's module view shows: each kind with each value it carries, read
// off the kinds so a new kind fails to build here until it is added. Settings have views of
// their own, outside the module view.
inline QList<AppRoute> moduleRoutes()
{
    using Kind = AppRoute::Kind;
    QList<AppRoute> routes;
    for (int kind = 0; kind <= int(Kind::browserTools); ++kind) {
        switch (Kind(kind)) {
        case Kind::dashboard:
            routes << AppRoute::dashboard();
            break;
        case Kind::workingMemory:
            for (const WorkingMemoryTab tab : { WorkingMemoryTab::all, WorkingMemoryTab::active,
                     WorkingMemoryTab::overdue, WorkingMemoryTab::completed })
                routes << AppRoute::workingMemory(tab);
            break;
        case Kind::toolkit:
            for (const ToolkitTab tab : { ToolkitTab::tools, ToolkitTab::skills, ToolkitTab::mcp })
                routes << AppRoute::toolkit(tab);
            break;
        case Kind::usage:
            for (const UsageMode mode :
                { UsageMode::default_, UsageMode::fullPage, UsageMode::limitReached })
                routes << AppRoute::usage(mode);
            break;
        case Kind::settings:
            break;
        case Kind::knowledge:
            routes << AppRoute::knowledge();
            break;
        case Kind::vault:
            routes << AppRoute::vault();
            break;
        case Kind::heartbeat:
            routes << AppRoute::heartbeat();
            break;
        case Kind::localExecutor:
            routes << AppRoute::localExecutor();
            break;
        case Kind::browserTools:
            routes << AppRoute::browserTools();
            break;
        }
    }
    return routes;
}

} // namespace VorixTest
