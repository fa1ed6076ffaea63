/*
 * Groups items by source kind in a single pass that records indices; groups then copies the items
 * for callers that need them whole, and queuedCount works out how many are not loaded.
 */
#include "Core/RightPanel/AttentionInboxModel.h"

#include "Core/RightPanel/AttentionDisplayRules.h"

#include <QHash>

namespace AttentionInboxModel {

QList<IndexGroup> indexGroups(const QList<AttentionItemDisplay>& items)
{
    QList<IndexGroup> result;
    // Maps a kind to its position in result, which stays valid because groups are only appended.
    // Kinds a, b, a give a with items 0 and 2, then b with 1.
    QHash<QString, qsizetype> indexOfKind;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& kind = items[i].sourceKind;
        auto found = indexOfKind.constFind(kind);
        if (found == indexOfKind.cend()) {
            found = indexOfKind.insert(kind, result.size());
            result.append({ kind, AttentionDisplayRules::sourceLabel(kind), {} });
        }
        result[*found].items.append(i);
    }
    return result;
}

QList<Group> groups(const QList<AttentionItemDisplay>& items)
{
    QList<Group> result;
    for (const IndexGroup& group : indexGroups(items)) {
        Group copied { group.kind, group.label, {} };
        copied.items.reserve(group.items.size());
        for (const qsizetype index : group.items)
            copied.items.append(items[index]);
        result.append(std::move(copied));
    }
    return result;
}

// With 12 pending and 10 loaded the result is 2.
qint64 queuedCount(qint64 pendingCount, qsizetype loaded)
{
    // A negative or absurd count never wraps into a large positive one.
    if (pendingCount <= qint64(loaded))
        return 0;
    return pendingCount - qint64(loaded);
}

} // namespace AttentionInboxModel
