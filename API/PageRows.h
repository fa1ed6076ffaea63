#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace Vorix {

// One list page read without building the whole document: the text is checked to be JSON from end
// to end, but only the rows kept, and the members asked for, become JSON values. A page far larger
// than asked for (100,000 rows where 200 were asked) then costs a pass over its bytes, not the
// memory and time of a document of all its rows.
struct PageRows
{
    // The first rows of the page's list, at most as many as asked for.
    QList<QJsonObject> rows;
    // The page's "cursor" and "has_more" members, when present.
    std::optional<QJsonValue> cursor;
    std::optional<QJsonValue> hasMore;

    // Reads `body` as a page whose rows are the array under `key`, keeping the first `maxRows`
    // (all when negative). Throws VorixError, naming the page `what` ("sessions"), when the body is
    // not JSON, not an object, has no array under `key`, or has an element there that is not an
    // object: such a page is a failed load, never an empty or partial one.
    static PageRows read(
        const QByteArray& body, const QString& key, const QString& what, qsizetype maxRows);
};

} // namespace Vorix
