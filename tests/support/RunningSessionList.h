#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"
#include "VorixUI/Sidebar/SidebarRunningPulse.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/SidebarSessionRowDelegate.h"

#include <QDateTime>
#include <QListView>

#include <functional>

namespace VorixTest {

// Row `n` of such a list: a minute older than the one above it, running or not.
inline SidebarSessionFactory::Entry sessionRow(int n, bool running)
{
    SidebarSessionFactory::Entry entry;
    entry.id = QStringLiteral("s%1").arg(n);
    entry.title = QStringLiteral("Session %1 about the quarterly release").arg(n);
    entry.lastActiveAt = QDateTime::currentDateTimeUtc().addSecs(-60 * n);
    entry.isRunning = running;
    return entry;
}

// A session list of `count` rows in `look`, each a minute older than the one above it, the rows
// `running` says running, with the running dots' pulse and the rows drawn as the sidebar and the
// sessions sheet draw theirs; `stateFor` adds what the list's owner answers for a row besides the
// pulse.
inline QListView* runningSessionList(SidebarSessionRowDelegate::Look look, int count,
    const std::function<bool(int row)>& running,
    std::function<void(const SidebarSessionFactory::Entry&, SidebarSessionRowDelegate::RowState&)>
        stateFor
    = {})
{
    auto* list = new QListView;
    auto* model
        = new SidebarSessionListModel(look == SidebarSessionRowDelegate::Look::desktop, list);
    QList<SidebarSessionFactory::Entry> entries;
    for (int n = 0; n < count; ++n)
        entries.append(sessionRow(n, running(n)));
    model->setEntries(entries);
    list->setModel(model);
    list->setUniformItemSizes(true);
    auto* pulse = new SidebarRunningPulse(list, model);
    list->setItemDelegate(new SidebarSessionRowDelegate(
        look,
        [pulse, stateFor = std::move(stateFor)](const SidebarSessionFactory::Entry& entry) {
            SidebarSessionRowDelegate::RowState state;
            state.pulse = pulse->opacity();
            if (stateFor)
                stateFor(entry, state);
            return state;
        },
        list));
    return list;
}

} // namespace VorixTest
