// The generated client and the API document against the published list of backend operations
// (operations.txt): every operation that the document holds must sit at its place in the list
// with the list's method and path, and take exactly the input parts that the list names.

#include "API/Generated/Operations.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// One row of operations.txt. The members stand in the order of the row's columns, because
// readList() fills them by position.
struct Listed
{
    // Counts from 1 in the list. Text that is not a number reads as 0, which ListIsWhole rejects.
    int number = 0;
    QString name;
    QString method;
    QString path; // placeholders in lower camel case: "/api/devices/{deviceId}"
    // Compared as a whole with the result of inputParts(), so the order counts as well as the
    // content.
    QStringList arguments; // "path", "query", "headers", "body"
};

// Returns an empty list both when the file cannot be opened and when a row is malformed. One bad
// row thus fails the tests' size checks instead of quietly shortening the list.
QList<Listed> readList()
{
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/tests/GeneratedOperations/operations.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Listed> list;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Also skips the empty piece that split() gives after a final newline.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 5)
            return {};
        // The last column splits at its commas: "path,headers" becomes the two entries "path" and
        // "headers".
        list.append({ fields.at(0).toInt(), fields.at(1), fields.at(2), fields.at(3),
            fields.at(4).split(u',') });
    }
    return list;
}

// "get_devices_api_devices_get" -> "GetDevicesApiDevicesGet"
QString typeName(const QString& id)
{
    QString name;
    // Skipping empty parts keeps piece.at(0) valid when underscores are doubled, leading or
    // trailing: "a__b" gives "AB".
    for (const QString& piece : id.split(u'_', Qt::SkipEmptyParts))
        name += piece.at(0).toUpper() + piece.mid(1);
    return name;
}

// Drops the placeholder names and keeps their positions: "/api/devices/{deviceId}" becomes
// "/api/devices/{}". The path is taken by value because replace() edits it in place.
QString holesOnly(QString path)
{
    static const QRegularExpression hole(QStringLiteral("\\{\\w+\\}"));
    return path.replace(hole, QStringLiteral("{}"));
}

// "/api/devices/{device_id}" -> "/api/devices/{deviceId}"
QString camelPlaceholders(const QString& path)
{
    QString out;
    bool inHole = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == u'{')
            inHole = true;
        else if (c == u'}')
            inHole = false;
        // Only underscores between braces are folded, so one in a fixed part of the path stays:
        // "/a_b/{c_d}" becomes "/a_b/{cD}".
        if (inHole && c == u'_' && i + 1 < path.size()) {
            // The increment takes the letter after the underscore too, so the loop does not add it
            // a second time.
            out += path.at(++i).toUpper();
            continue;
        }
        out += c;
    }
    return out;
}

// The "paths" object of the API document.
QJsonObject documentPaths()
{
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/API/Generated/openapi.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A parse error or a missing "paths" member passes through this chain as an empty object, just
    // like an unreadable file. Callers therefore have to check for emptiness before they loop, or
    // they would pass without testing anything.
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("paths"))
        .toObject();
}

// The parts of an operation's input, in the order path, query, headers, body, and how many query
// parameters it has.
QStringList inputParts(const QJsonObject& op, int* queryParameters = nullptr)
{
    // The parameters are first reduced to a flag and a count, so their order in the document does
    // not affect the order of the result.
    bool inPath = false;
    int inQuery = 0;
    for (const QJsonValue& parameter : op.value(QStringLiteral("parameters")).toArray()) {
        const QString where = parameter.toObject().value(QStringLiteral("in")).toString();
        inPath = inPath || where == u"path";
        inQuery += where == u"query" ? 1 : 0;
    }
    if (queryParameters)
        *queryParameters = inQuery;
    QStringList parts;
    if (inPath)
        parts.append(QStringLiteral("path"));
    if (inQuery > 0)
        parts.append(QStringLiteral("query"));
    // Added for every operation, whether or not the document declares header parameters. An
    // operation with no other input gives just "headers".
    parts.append(QStringLiteral("headers"));
    // The presence of the member is enough here; DocumentHoldsTheDescribedTotals checks that the
    // body is marked as required.
    if (op.contains(QStringLiteral("requestBody")))
        parts.append(QStringLiteral("body"));
    return parts;
}

} // namespace

TEST(OperationList, ListIsWhole)
{
    const QList<Listed> list = readList();
    ASSERT_EQ(list.size(), 266);
    // Unbroken numbering from 1 is what lets DocumentMatchesTheList find row n at index n - 1.
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.at(i).number, i + 1);
}

TEST(OperationList, GeneratedOperationsMatchTheList)
{
    const QList<Listed> list = readList();
    ASSERT_FALSE(list.isEmpty());
    QHash<QString, Listed> byName;
    for (const Listed& listed : list)
        byName.insert(listed.name, listed);

    // Starts below the first number, 1. The comparison is strict, so a descriptor that appears
    // twice fails too, while a gap passes here and is reported through the missing rows below.
    int previous = 0;
    QStringList seen;
    for (const Vorix::OpenAPI::OperationDescriptor* descriptor :
        VorixAPI::Operations::allDescriptors()) {
        const QString name = typeName(QString::fromLatin1(descriptor->id));
        SCOPED_TRACE(name.toStdString());
        // Stops the test, since value() would return a default row for an unknown name and the
        // comparisons after it would only add noise.
        ASSERT_TRUE(byName.contains(name)) << "not in the list";
        const Listed& listed = byName.value(name);
        EXPECT_EQ(QString::fromLatin1(descriptor->method), listed.method);
        // The generated template has bare "{}" holes, so the list's path is brought to that form
        // before comparing.
        EXPECT_EQ(QString::fromLatin1(descriptor->pathTemplate), holesOnly(listed.path));
        EXPECT_GT(listed.number, previous) << "out of the list's order";
        previous = listed.number;
        seen.append(name);
    }
    // The row numbers are gathered so that one failure message shows all the gaps.
    QStringList missing;
    for (const Listed& listed : list) {
        if (!seen.contains(listed.name))
            missing.append(QString::number(listed.number));
    }
    EXPECT_TRUE(missing.isEmpty()) << "not generated: " << missing.join(u' ').toStdString();
}

TEST(OperationList, DocumentMatchesTheList)
{
    const QList<Listed> list = readList();
    ASSERT_FALSE(list.isEmpty());
    const QJsonObject paths = documentPaths();
    ASSERT_FALSE(paths.isEmpty());

    int count = 0;
    for (auto path = paths.constBegin(); path != paths.constEnd(); ++path) {
        const QJsonObject item = path.value().toObject();
        // Each member of a path item is taken as an operation. A member of another kind, such as a
        // parameter array shared by the path, would read as an empty object and fail the number
        // check.
        for (auto method = item.constBegin(); method != item.constEnd(); ++method) {
            const QJsonObject op = method.value().toObject();
            // QJsonObject iterates by sorted key, so the place in the list has to come from this
            // member. If it is absent the number is 0, which the range check refuses.
            const int number = op.value(QStringLiteral("x-order")).toInt();
            SCOPED_TRACE((path.key() + u' ' + method.key()).toStdString());
            // Must come before list.at(), which may not be called with an index out of range.
            ASSERT_TRUE(number >= 1 && number <= list.size());
            const Listed& listed = list.at(number - 1);
            EXPECT_EQ(typeName(op.value(QStringLiteral("operationId")).toString()), listed.name);
            EXPECT_EQ(method.key().toUpper(), listed.method);
            EXPECT_EQ(camelPlaceholders(path.key()), listed.path);
            EXPECT_EQ(inputParts(op), listed.arguments);
            ++count;
        }
    }
    // Ties the document to the generated client: an operation added to only one of them makes the
    // two counts differ.
    EXPECT_EQ(count, VorixAPI::Operations::allDescriptors().size());
}

// The totals that the published list and the operations' own descriptions give, so that a
// parameter, a body or a status dropped while transcribing shows up even where the list cannot
// see it (statuses, query parameters, text answers).
TEST(OperationList, DocumentHoldsTheDescribedTotals)
{
    const QJsonObject paths = documentPaths();
    ASSERT_FALSE(paths.isEmpty());
    QHash<QString, int> methods;
    QHash<QString, int> statuses;
    QHash<QString, int> contentTypes;
    int withPath = 0;
    int withQuery = 0;
    int withBody = 0;
    int queryParameters = 0;
    // Iterating the object directly gives its values; the path keys play no part in the totals.
    for (const QJsonValue& item : paths) {
        const QJsonObject operations = item.toObject();
        for (auto method = operations.constBegin(); method != operations.constEnd(); ++method) {
            const QJsonObject op = method.value().toObject();
            ++methods[method.key()];
            int queries = 0;
            const QStringList parts = inputParts(op, &queries);
            queryParameters += queries;
            withPath += parts.contains(u"path") ? 1 : 0;
            withQuery += parts.contains(u"query") ? 1 : 0;
            if (parts.contains(u"body")) {
                ++withBody;
                // A missing "required" member reads as false and so fails, with the operation's id
                // in the message.
                EXPECT_TRUE(op.value(QStringLiteral("requestBody"))
                                .toObject()
                                .value(QStringLiteral("required"))
                                .toBool())
                    << op.value(QStringLiteral("operationId")).toString().toStdString();
            }
            const QJsonObject responses = op.value(QStringLiteral("responses")).toObject();
            for (auto response = responses.constBegin(); response != responses.constEnd();
                 ++response) {
                ++statuses[response.key()];
                // A response without "content" adds nothing. keys() returns a list of its own, so
                // the loop does not depend on the temporary object it came from.
                for (const QString& type :
                    response.value().toObject().value(QStringLiteral("content")).toObject().keys())
                    ++contentTypes[type];
            }
        }
    }

    // The five counts add up to 266, the size of the list. Comparing whole maps also catches a
    // method that is not expected at all.
    const QHash<QString, int> expectedMethods { { QStringLiteral("get"), 131 },
        { QStringLiteral("post"), 100 }, { QStringLiteral("delete"), 16 },
        { QStringLiteral("patch"), 11 }, { QStringLiteral("put"), 8 } };
    EXPECT_EQ(methods, expectedMethods);
    EXPECT_EQ(withPath, 91);
    EXPECT_EQ(withQuery, 46);
    EXPECT_EQ(withBody, 89);
    EXPECT_EQ(queryParameters, 68);
    // Counted per response, not per operation. Without 422 the counts add up to 267 for 266
    // operations, so at least one operation has two of these statuses.
    const QHash<QString, int> expectedStatuses { { QStringLiteral("200"), 241 },
        { QStringLiteral("201"), 14 }, { QStringLiteral("202"), 7 }, { QStringLiteral("204"), 3 },
        { QStringLiteral("422"), 233 }, { QStringLiteral("501"), 2 } };
    EXPECT_EQ(statuses, expectedStatuses);
    // Only the text types are pinned. An absent type gives 0 from value() and fails.
    EXPECT_EQ(contentTypes.value(QStringLiteral("text/html")), 1);
    EXPECT_EQ(contentTypes.value(QStringLiteral("text/plain")), 2);
}
