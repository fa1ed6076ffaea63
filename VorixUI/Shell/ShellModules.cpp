/*
 * Maps route kinds to functions that construct right-panel modules, so a module can be built from
 * its kind alone. Four kinds have a class of their own and four more share one.
 */
#include "ShellModules.h"

#include "VorixUI/RightPanel/AttentionViews.h"
#include "VorixUI/RightPanel/ExtraModule.h"
#include "VorixUI/RightPanel/RightPanelModuleRegistry.h"
#include "VorixUI/RightPanel/ToolkitModule.h"
#include "VorixUI/RightPanel/UsageModule.h"
#include "VorixUI/RightPanel/WorkingMemoryModule.h"
#include "VorixUI/Vault/VaultManagerView.h"
#include "VorixUI/Vault/VaultPanelModule.h"

namespace ShellModules {

namespace {

// Each instantiation is a plain function whose address can be registered; the module itself is
// created only when that function is called.
template <typename Module>
RightPanelModule* make(const RightPanelModuleInputs& inputs, QWidget* parent)
{
    return new Module(inputs, parent);
}

} // namespace

void registerAll()
{
    using Kind = AppRoute::Kind;
    using namespace RightPanelModuleRegistry;
    registerModule(Kind::workingMemory, &make<WorkingMemoryModule>);
    registerModule(Kind::toolkit, &make<ToolkitModule>);
    registerModule(Kind::usage, &make<UsageModule>);
    registerModule(Kind::vault, &make<VaultPanelModule>);
    for (const Kind kind :
        { Kind::knowledge, Kind::heartbeat, Kind::localExecutor, Kind::browserTools })
        registerModule(kind, &make<ExtraModule>);
    setAttentionViews(::AttentionViews::make());
}

} // namespace ShellModules
