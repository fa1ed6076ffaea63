#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"

#include <QList>
#include <QString>

// How the attention inbox arranges its items: grouped by the exact source kind, groups in the
// order their kind first appears, items in feed order within a group.
namespace AttentionInboxModel {

struct Group
{
    QString kind;
    QString label;
    QList<AttentionItemDisplay> items;

    bool operator==(const Group&) const = default;
};

QList<Group> groups(const QList<AttentionItemDisplay>& items);

// The same groups naming their items by index in `items`: no item is copied, whatever the
// list's length.
struct IndexGroup
{
    QString kind;
    QString label;
    QList<qsizetype> items;
};
QList<IndexGroup> indexGroups(const QList<AttentionItemDisplay>& items);

// Items the feed holds beyond the loaded ones; 0 when the count reports none further.
qint64 queuedCount(qint64 pendingCount, qsizetype loaded);

} // namespace AttentionInboxModel
