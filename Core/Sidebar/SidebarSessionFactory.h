#pragma once

#include "Core/Chat/ChatSessionSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the session lists show of the session list store: the rows of one tab in display order
// (with one placeholder row when the user's own tab is empty), the number of sessions per tab,
// short relative times and a row's meta text. Pure functions of their arguments and the current
// localisation; the views call them again whenever the store changes.
namespace SidebarSessionFactory {

// One row of a session list, identified by `id`.
struct Entry
{
    QString id;
    QString title;
    bool isPlaceholder = false;
    bool isAgent = false;
    bool isMain = false;
    bool isArchived = false;
    // The last activity, else the last update; absent only on the placeholder row.
    std::optional<QDateTime> lastActiveAt;
    qint64 roundCount = 0;
    qint64 messageCount = 0;
    std::optional<SessionColorLabel> colorLabel;
    std::optional<QString> emoji;
    bool isRunning = false;

    bool operator==(const Entry&) const = default;
};

// The number of sessions in each tab, in the order my, agent, archived.
struct TabCounts
{
    qint64 my = 0;
    qint64 agent = 0;
    qint64 archived = 0;

    qint64 count(SidebarSessionTab tab) const;
    bool operator==(const TabCounts&) const = default;
};

// The id of the placeholder row.
inline const QString placeholderID = QStringLiteral("home");

// The sessions of `tab` in display order: main sessions first, then each group from the newest
// activity to the oldest, equal times in input order. An empty `my` tab gives the placeholder.
QList<Entry> entries(const QList<ChatSessionSummary>& sessions, SidebarSessionTab tab);
Entry entry(const ChatSessionSummary& session);
Entry placeholderEntry();

// One pass over the sessions; the placeholder is never counted.
TabCounts tabCounts(const QList<ChatSessionSummary>& sessions);

// A tab's title with its count: "My (3)".
QString tabTitle(SidebarSessionTab tab, qint64 count);
// With the count as a text ("–" while no list has loaded).
QString tabTitle(SidebarSessionTab tab, const QString& count);

// "now", 5m, 3h, 2d, 1w, 4mo, 1y; absent only for an absent date. A date in the future is "now".
std::optional<QString> compactRelativeTime(
    const std::optional<QDateTime>& date, const QDateTime& now);

// The relative time and the round count joined ("5m / 3r"), either alone, or empty.
QString entryMetaText(const Entry& entry, const QDateTime& now);

} // namespace SidebarSessionFactory
