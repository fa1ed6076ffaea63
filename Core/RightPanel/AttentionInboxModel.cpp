#include "Core/RightPanel/AttentionInboxModel.h"

#include "Core/RightPanel/AttentionDisplayRules.h"

#include <QHash>

namespace AttentionInboxModel {

QList<Group> groups(const QList<AttentionItemDisplay>& items)
{
    QList<Group> result;
    QHash<QString, qsizetype> indexOfKind;
    for (const AttentionItemDisplay& item : items) {
        auto found = indexOfKind.constFind(item.sourceKind);
        if (found == indexOfKind.cend()) {
            found = indexOfKind.insert(item.sourceKind, result.size());
            result.append(
                { item.sourceKind, AttentionDisplayRules::sourceLabel(item.sourceKind), {} });
        }
        result[*found].items.append(item);
    }
    return result;
}

qint64 queuedCount(qint64 pendingCount, qsizetype loaded)
{
    // A negative or absurd count never wraps into a large positive one.
    if (pendingCount <= qint64(loaded))
        return 0;
    return pendingCount - qint64(loaded);
}

} // namespace AttentionInboxModel
