#pragma once

#include <QJsonObject>
#include <QList>

#include <optional>

namespace RightPanelJsonReading {

// The records `reader` makes of a list of objects, in order; an object it refuses is left out,
// and no list gives no records. A template in a header as every reader has its own record type;
// only the readers' sources include it.
template <typename Record, typename Reader>
QList<Record> records(const std::optional<QList<QJsonObject>>& objects, Reader reader)
{
    QList<Record> result;
    if (!objects)
        return result;
    result.reserve(objects->size());
    for (const QJsonObject& object : *objects) {
        if (std::optional<Record> record = reader(object))
            result.append(std::move(*record));
    }
    return result;
}

} // namespace RightPanelJsonReading
