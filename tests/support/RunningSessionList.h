#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"
#include "VorixUI/Sidebar/SidebarRunningPulse.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/SidebarSessionRowDelegate.h"

#include <QDateTime>
#include <QListView>

#include <functional>

namespace VorixTest {

// A session list of `count` rows in `look`, each a minute older than the one above it, the rows
// `running` says running, with the running dots' pulse and the rows drawn as the sidebar and the
// sessions sheet draw theirs.
inline QListView* runningSessionList(
    SidebarSessionRowDelegate::Look look, int count, const std::function<bool(int row)>& running)
{
    auto* list = new QListView;
    auto* model
        = new SidebarSessionListModel(look == SidebarSessionRowDelegate::Look::desktop, list);
    QList<SidebarSessionFactory::Entry> entries;
    for (int n = 0; n < count; ++n) {
        SidebarSessionFactory::Entry entry;
        entry.id = QStringLiteral("s%1").arg(n);
        entry.title = QStringLiteral("Session %1 about the quarterly release").arg(n);
        entry.lastActiveAt = QDateTime::currentDateTimeUtc().addSecs(-60 * n);
        entry.isRunning = running(n);
        entries.append(entry);
    }
    model->setEntries(entries);
    list->setModel(model);
    list->setUniformItemSizes(true);
    auto* pulse = new SidebarRunningPulse(list, model);
    list->setItemDelegate(new SidebarSessionRowDelegate(
        look,
        [pulse](const SidebarSessionFactory::Entry&) {
            SidebarSessionRowDelegate::RowState state;
            state.pulse = pulse->opacity();
            return state;
        },
        list));
    return list;
}

} // namespace VorixTest
