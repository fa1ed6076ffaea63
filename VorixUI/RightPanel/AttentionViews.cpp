/*
 * Builds the record of functions through which the dashboard creates and updates attention rows
 * and shows one inbox sheet per parent. The dashboard's callback is wrapped by viewCallback each
 * time before a row or sheet receives it. Opening and refreshing both look the inbox up among the
 * parent's children through openInboxOver, so nothing is remembered here between calls. A refresh
 * also reaches the detail sheets, whether or not an inbox is open.
 */
#include "AttentionViews.h"

#include "AttentionDetailSheet.h"
#include "AttentionInboxSheet.h"
#include "AttentionRow.h"

namespace AttentionViews {
namespace {

// The dashboard's callback in the views' form. An absent callback stays absent, so the views
// keep skipping their calls instead of calling an empty function.
AttentionActionCallback viewCallback(RightPanelModuleRegistry::AttentionCallback callback)
{
    // A lambda around an empty callback would itself test as set, and calling it would throw
    // std::bad_function_call.
    if (!callback)
        return {};
    return
        [callback = std::move(callback)](const AttentionItemDisplay& item, AttentionAction action,
            std::optional<qint64> minutes, std::optional<QString> optionId,
            std::optional<QString> reply) { callback(item, action, minutes, optionId, reply); };
}

// Searches direct children only, so a sheet counts just when it was created with this same widget
// as its parent. Callers must therefore pass the same parent for opening and refreshing.
AttentionInboxSheet* openInboxOver(QWidget* parent)
{
    if (!parent)
        return nullptr;
    // A closed sheet lingers until its deletion; only a shown one counts.
    for (AttentionInboxSheet* sheet :
        parent->findChildren<AttentionInboxSheet*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

} // namespace

RightPanelModuleRegistry::AttentionViews make()
{
    RightPanelModuleRegistry::AttentionViews views;
    views.makeRow
        = [](const AttentionItemDisplay& item, RightPanelModuleRegistry::AttentionCallback callback,
              AttentionReplies* replies, QWidget* parent) -> QWidget* {
        return new AttentionRow(item, viewCallback(std::move(callback)), replies, parent);
    };
    views.updateRow = [](QWidget* row, const AttentionItemDisplay& item,
                          RightPanelModuleRegistry::AttentionCallback callback) {
        // The cast gives null for a null pointer or a widget of another type, and the update then
        // does nothing.
        if (auto* attentionRow = qobject_cast<AttentionRow*>(row)) {
            attentionRow->setOnAction(viewCallback(std::move(callback)));
            attentionRow->setItem(item);
        }
    };
    views.rowHoldsState = [](const QWidget* row) {
        const auto* attentionRow = qobject_cast<const AttentionRow*>(row);
        // A widget that is not an AttentionRow reports no state to keep.
        return attentionRow && attentionRow->holdsWhatTheUserDid();
    };
    views.openInbox
        = [](QWidget* parent, const QList<AttentionItemDisplay>& items, qint64 pendingCount,
              const QList<RightPanelRefusedPart>& refusedForSize,
              RightPanelModuleRegistry::AttentionCallback callback, AttentionReplies* replies) {
              AttentionInboxSheet* sheet = openInboxOver(parent);
              if (sheet) {
                  sheet->setInputs(items, pendingCount, viewCallback(std::move(callback)));
                  sheet->setRefusedForSize(refusedForSize);
              } else {
                  // Only a newly created sheet takes `replies`; the branch above updates the rest
                  // of the inputs of a sheet already open.
                  sheet = new AttentionInboxSheet(
                      items, pendingCount, viewCallback(std::move(callback)), replies, parent);
                  // Set before open(), so the sheet already has the refused parts when it first
                  // appears.
                  sheet->setRefusedForSize(refusedForSize);
                  sheet->open();
              }
              // Runs for both branches, so asking for an inbox that is already open brings it to
              // the front.
              sheet->raise();
              sheet->activateWindow();
          };
    views.refreshInbox
        = [](QWidget* parent, const QList<AttentionItemDisplay>& items, qint64 pendingCount,
              const QList<RightPanelRefusedPart>& refusedForSize,
              RightPanelModuleRegistry::AttentionCallback callback) {
              // Refreshing never creates an inbox: with none visible, only the detail sheets below
              // are updated.
              if (AttentionInboxSheet* sheet = openInboxOver(parent)) {
                  sheet->setInputs(items, pendingCount, viewCallback(std::move(callback)));
                  sheet->setRefusedForSize(refusedForSize);
              }
              // An open item in full shows the item's new state and keeps what was typed.
              AttentionDetailSheet::followItems(parent, items);
          };
    return views;
}

} // namespace AttentionViews
