/*
 * Keeps the factory table and the attention views in function-local statics, built on first use,
 * so a registration made during static initialisation elsewhere still finds them constructed; no
 * lock guards later reads and writes.
 */
#include "RightPanelModuleRegistry.h"

#include "RightPanelModule.h"

#include <QHash>

namespace RightPanelModuleRegistry {

namespace {

QHash<int, ModuleFactory>& factories()
{
    static QHash<int, ModuleFactory> table;
    return table;
}

AttentionViews& attention()
{
    static AttentionViews views;
    return views;
}

} // namespace

void registerModule(AppRoute::Kind kind, ModuleFactory factory)
{
    factories().insert(int(kind), std::move(factory));
}

// A kind without a registration yields an empty function, so test the result before calling it.
ModuleFactory moduleFactory(AppRoute::Kind kind) { return factories().value(int(kind)); }

void clear()
{
    factories().clear();
    attention() = {};
}

void setAttentionViews(AttentionViews views) { attention() = std::move(views); }

const AttentionViews& attentionViews() { return attention(); }

} // namespace RightPanelModuleRegistry
