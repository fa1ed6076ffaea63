#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"
#include "Core/RightPanel/RightPanelRefusedPart.h"
#include "Shell/AppRoute.h"

#include <QList>

#include <functional>
#include <optional>

class AttentionReplies;
class QWidget;
class RightPanelModule;
struct RightPanelModuleInputs;

// Where module views that live elsewhere plug into the right panel. A route whose kind has no
// factory shows the plain module placeholder; the dashboard is built in. Register at start-up,
// on the main thread, before the first right panel is built.
namespace RightPanelModuleRegistry {

using ModuleFactory = std::function<RightPanelModule*(const RightPanelModuleInputs&, QWidget*)>;

// The factory of `kind` (workingMemory, toolkit, usage, vault, knowledge...). For `vault` it is
// used only while the shell has a vault controller.
void registerModule(AppRoute::Kind kind, ModuleFactory factory);
ModuleFactory moduleFactory(AppRoute::Kind kind);
// Removes every registration (tests).
void clear();

// The dashboard's attention area: one row per item and the inbox sheet. Without them the
// dashboard draws a plain row per item (title and source) and no inbox. The views share the
// replies typed per item and the answers on their way (none: each row keeps its own text).
using AttentionCallback = std::function<void(AttentionItemDisplay, AttentionAction,
    std::optional<qint64>, std::optional<QString>, std::optional<QString>)>;
struct AttentionViews
{
    std::function<QWidget*(
        const AttentionItemDisplay&, AttentionCallback, AttentionReplies*, QWidget*)>
        makeRow;
    // Shows a newer state of the item of a row `makeRow` made (same feed id) in that row, keeping
    // what is typed in it and the focus.
    std::function<void(QWidget* row, const AttentionItemDisplay&, AttentionCallback)> updateRow;
    // Whether a row `makeRow` made holds what the user did that only it keeps (ticked options):
    // a list keeps it, out of view, while its item stays. Unset: none does.
    std::function<bool(const QWidget* row)> rowHoldsState;
    // `refusedForSize`: what the snapshot's refresh refused for its size (the inbox says so when
    // that is the attention list).
    std::function<void(QWidget* parent, const QList<AttentionItemDisplay>&, qint64 pendingCount,
        const QList<RightPanelRefusedPart>& refusedForSize, AttentionCallback, AttentionReplies*)>
        openInbox;
    // Hands a new snapshot to the inbox open over `parent`, if there is one.
    std::function<void(QWidget* parent, const QList<AttentionItemDisplay>&, qint64 pendingCount,
        const QList<RightPanelRefusedPart>& refusedForSize, AttentionCallback)>
        refreshInbox;
};
void setAttentionViews(AttentionViews views);
const AttentionViews& attentionViews();

} // namespace RightPanelModuleRegistry
