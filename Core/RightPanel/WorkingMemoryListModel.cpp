/*
 * Decides which working-memory items a list shows and what its count, pin text and scope button
 * say. visibleItems combines the scope rule with the resolved kind, and count is the size of that
 * same result. The functions hold no state, so the caller passes the filter and the open session
 * each time.
 */
#include "Core/RightPanel/WorkingMemoryListModel.h"

#include "Core/L10n/VorixL10n.h"

namespace WorkingMemoryListModel {

QString toRaw(WorkingMemoryScopeFilter filter)
{
    return filter == WorkingMemoryScopeFilter::all ? QStringLiteral("all")
                                                   : QStringLiteral("currentAndGlobal");
}

std::optional<WorkingMemoryScopeFilter> scopeFilterFromRaw(const QString& raw)
{
    // Exact and case-sensitive, with the same texts as toRaw, so a filter survives the round trip;
    // an unknown text gives none and leaves the default to the caller.
    if (raw == QLatin1String("currentAndGlobal"))
        return WorkingMemoryScopeFilter::currentAndGlobal;
    if (raw == QLatin1String("all"))
        return WorkingMemoryScopeFilter::all;
    return std::nullopt;
}

bool passesScope(const WorkingMemoryItemDisplay& item, WorkingMemoryScopeFilter filter,
    const std::optional<QString>& activeSessionId)
{
    if (filter == WorkingMemoryScopeFilter::all)
        return true;
    if (!item.sessionId || item.sessionId->isEmpty())
        return true;
    // With no session open, every session-bound item fails here and only global ones remain, which
    // is the case scopeButtonLook labels as globals only.
    return activeSessionId && *activeSessionId == *item.sessionId;
}

QList<WorkingMemoryItemDisplay> visibleItems(const QList<WorkingMemoryItemDisplay>& items,
    WorkingMemoryKind kind, WorkingMemoryScopeFilter filter,
    const std::optional<QString>& activeSessionId)
{
    QList<WorkingMemoryItemDisplay> result;
    for (const auto& item : items) {
        // The kind is resolved, not compared as text, so "goal" and "plan" items are listed with
        // the tasks and items without a kind with the notes. Each item that passes the scope falls
        // under exactly one kind.
        if (passesScope(item, filter, activeSessionId)
            && WorkingMemoryEnums::resolveKind(item.kind) == kind)
            result.append(item);
    }
    return result;
}

qsizetype count(const QList<WorkingMemoryItemDisplay>& items, WorkingMemoryKind kind,
    WorkingMemoryScopeFilter filter, const std::optional<QString>& activeSessionId)
{
    // Counting through visibleItems keeps the number equal to the list length, at the cost of
    // building the list.
    return visibleItems(items, kind, filter, activeSessionId).size();
}

std::optional<QString> pinText(const QString& draft)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

ScopeButtonLook scopeButtonLook(WorkingMemoryScopeFilter filter, bool hasActiveSession)
{
    using VorixL10n::Key;
    const auto look = [](const char* symbol, Key label, Key help) {
        return ScopeButtonLook { QString::fromLatin1(symbol), VorixL10n::text(label),
            VorixL10n::text(help) };
    };
    // The filled symbol marks the narrowing filter whether or not a session is open; the session
    // changes only the texts. Under `all` it changes only the help.
    if (filter == WorkingMemoryScopeFilter::currentAndGlobal) {
        if (hasActiveSession)
            return look("line.3.horizontal.decrease.circle.fill",
                Key::workingMemoryScopeThisSession, Key::workingMemoryScopeHelpThisSession);
        return look("line.3.horizontal.decrease.circle.fill", Key::workingMemoryScopeGlobalsOnly,
            Key::workingMemoryScopeHelpGlobalsOnly);
    }
    return look("line.3.horizontal.decrease.circle", Key::workingMemoryScopeAllSessions,
        hasActiveSession ? Key::workingMemoryScopeHelpAllToThisSession
                         : Key::workingMemoryScopeHelpAllToGlobals);
}

} // namespace WorkingMemoryListModel
