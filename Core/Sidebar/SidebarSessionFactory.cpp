/*
 * Turns session summaries into list rows, tab counts and short texts. entries filters by tab,
 * sorts pointers to the summaries and builds a row from each, while tabCounts sorts by the same
 * sidebarTab, so rows and counts agree except for the placeholder. entryMetaText builds on
 * compactRelativeTime, and the caller passes in the current time, which keeps the results
 * repeatable.
 */
#include "SidebarSessionFactory.h"

#include "Core/L10n/VorixL10n.h"

#include <algorithm>
#include <cmath>

namespace SidebarSessionFactory {

qint64 TabCounts::count(SidebarSessionTab tab) const
{
    switch (tab) {
    case SidebarSessionTab::my:
        return my;
    case SidebarSessionTab::agent:
        return agent;
    case SidebarSessionTab::archived:
        return archived;
    }
    // Reached only by a value outside the three enumerators.
    return 0;
}

Entry entry(const ChatSessionSummary& session)
{
    Entry row;
    row.id = session.id;
    row.title = session.displayTitle();
    row.isAgent = session.isAgentSession();
    row.isMain = session.isMainSession();
    row.isArchived = session.isArchived();
    row.lastActiveAt = session.lastActivityAt();
    row.roundCount = session.roundCount;
    row.messageCount = session.messageCount;
    row.colorLabel = session.colorLabel;
    row.emoji = session.emoji;
    row.isRunning = session.isRunning();
    return row;
}

Entry placeholderEntry()
{
    // lastActiveAt and roundCount keep their defaults: no date and zero rounds.
    Entry row;
    row.id = placeholderID;
    row.title = VorixL10n::text(VorixL10n::Key::chatHomeSession);
    row.isPlaceholder = true;
    return row;
}

QList<Entry> entries(const QList<ChatSessionSummary>& sessions, SidebarSessionTab tab)
{
    // Filter first, so only the shown tab is sorted.
    QList<const ChatSessionSummary*> kept;
    for (const ChatSessionSummary& session : sessions) {
        // Points into the caller's list, which must stay unchanged until the rows are built.
        // Sorting then moves pointers instead of whole summaries.
        if (session.sidebarTab() == tab)
            kept.append(&session);
    }
    if (kept.isEmpty()) {
        if (tab == SidebarSessionTab::my)
            return { placeholderEntry() };
        return {};
    }
    std::stable_sort(
        kept.begin(), kept.end(), [](const ChatSessionSummary* a, const ChatSessionSummary* b) {
            const bool aMain = a->isMainSession();
            const bool bMain = b->isMainSession();
            // Time is compared only between two sessions of the same group, so an old main session
            // still comes before a newer ordinary one.
            if (aMain != bMain)
                return aMain;
            return a->lastActivityAt() > b->lastActivityAt();
        });
    QList<Entry> rows;
    rows.reserve(kept.size());
    for (const ChatSessionSummary* session : kept)
        rows.append(entry(*session));
    return rows;
}

TabCounts tabCounts(const QList<ChatSessionSummary>& sessions)
{
    TabCounts counts;
    for (const ChatSessionSummary& session : sessions) {
        switch (session.sidebarTab()) {
        case SidebarSessionTab::my:
            ++counts.my;
            break;
        case SidebarSessionTab::agent:
            ++counts.agent;
            break;
        case SidebarSessionTab::archived:
            ++counts.archived;
            break;
        }
    }
    return counts;
}

QString tabTitle(SidebarSessionTab tab, qint64 count)
{
    return tabTitle(tab, QString::number(count));
}

QString tabTitle(SidebarSessionTab tab, const QString& count)
{
    using VorixL10n::Key;
    // The `my` title is the starting value, so only the other two tabs need a test.
    Key key = Key::navSessionTabMy;
    if (tab == SidebarSessionTab::agent)
        key = Key::navSessionTabAgent;
    else if (tab == SidebarSessionTab::archived)
        key = Key::navSessionTabArchived;
    return VorixL10n::text(key, { { u"count", count } });
}

std::optional<QString> compactRelativeTime(
    const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return std::nullopt;
    // A present but invalid date still gives a text, unlike an absent one.
    if (!date->isValid() || !now.isValid())
        return VorixL10n::text(VorixL10n::Key::chatRelativeNow);
    // Division drops the fraction: 59,999 ms is 59 seconds and still "now". A future date gives a
    // negative number, which the test below also catches.
    const qint64 seconds = date->msecsTo(now) / 1000;
    if (seconds < 60)
        return VorixL10n::text(VorixL10n::Key::chatRelativeNow);
    const qint64 minutes = seconds / 60;
    struct Unit
    {
        qint64 below;
        qint64 divisor;
        const char* suffix;
    };
    // All numbers are minutes, and `below` is exclusive. The rows must stay in rising order,
    // because the first match wins. 90 minutes fails 60, passes 1440 and gives 90 / 60 = "1h"; 14
    // days are 20160 minutes and give 20160 / 10080 = "2w". A month counts as 30 days and a year
    // as 365, so 364 days read "12mo".
    static constexpr Unit units[] = {
        { 60, 1, "m" },
        { 1440, 60, "h" },
        { 10080, 1440, "d" },
        { 43200, 10080, "w" },
        { 525600, 43200, "mo" },
    };
    for (const Unit& unit : units) {
        if (minutes < unit.below)
            return QString::number(minutes / unit.divisor) + QLatin1String(unit.suffix);
    }
    return QString::number(minutes / 525600) + QLatin1String("y");
}

QString entryMetaText(const Entry& entry, const QDateTime& now)
{
    if (entry.isPlaceholder)
        return QString();
    const std::optional<QString> relative = compactRelativeTime(entry.lastActiveAt, now);
    // Zero rounds leave the part out instead of showing "0r".
    const QString rounds
        = entry.roundCount >= 1 ? QString::number(entry.roundCount) + u'r' : QString();
    if (relative && !rounds.isEmpty())
        return *relative + QStringLiteral(" / ") + rounds;
    if (relative)
        return *relative;
    return rounds;
}

} // namespace SidebarSessionFactory
