#pragma once

#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QList>
#include <QString>
#include <optional>

// Which sessions' items the working memory list shows.
enum class WorkingMemoryScopeFilter { currentAndGlobal, all };

// What the working memory list shows for a set of items: the scope and kind rules, the chip
// counts and the pin draft. Plain functions of their inputs, so the panel recomputes them on
// every new snapshot.
namespace WorkingMemoryListModel {

QString toRaw(WorkingMemoryScopeFilter filter);
std::optional<WorkingMemoryScopeFilter> scopeFilterFromRaw(const QString& raw);

// An item without a session (or with an empty one) is global and always passes; a session item
// passes only for the open session. Under `all` everything passes.
bool passesScope(const WorkingMemoryItemDisplay& item, WorkingMemoryScopeFilter filter,
    const std::optional<QString>& activeSessionId);

// The items of one kind that pass the scope rule, in the order given.
QList<WorkingMemoryItemDisplay> visibleItems(const QList<WorkingMemoryItemDisplay>& items,
    WorkingMemoryKind kind, WorkingMemoryScopeFilter filter,
    const std::optional<QString>& activeSessionId);

qsizetype count(const QList<WorkingMemoryItemDisplay>& items, WorkingMemoryKind kind,
    WorkingMemoryScopeFilter filter, const std::optional<QString>& activeSessionId);

// The text to pin: the draft without surrounding whitespace; none when nothing is left.
std::optional<QString> pinText(const QString& draft);

// Filter button texts (icon symbol, label, help) for a filter and whether a session is open.
struct ScopeButtonLook
{
    QString symbol;
    QString label;
    QString help;
};
ScopeButtonLook scopeButtonLook(WorkingMemoryScopeFilter filter, bool hasActiveSession);

} // namespace WorkingMemoryListModel
