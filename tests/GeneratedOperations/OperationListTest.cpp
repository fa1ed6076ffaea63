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

struct Listed
{
    int number = 0;
    QString name;
    QString method;
    QString path; // placeholders in lower camel case: "/api/devices/{deviceId}"
    QStringList arguments; // "path", "query", "headers", "body"
};

QList<Listed> readList()
{
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/tests/GeneratedOperations/operations.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Listed> list;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 5)
            return {};
        list.append({ fields.at(0).toInt(), fields.at(1), fields.at(2), fields.at(3),
            fields.at(4).split(u',') });
    }
    return list;
}

// "get_devices_api_devices_get" -> "GetDevicesApiDevicesGet"
QString typeName(const QString& id)
{
    QString name;
    for (const QString& piece : id.split(u'_', Qt::SkipEmptyParts))
        name += piece.at(0).toUpper() + piece.mid(1);
    return name;
}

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
        if (inHole && c == u'_' && i + 1 < path.size()) {
            out += path.at(++i).toUpper();
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

TEST(OperationList, ListIsWhole)
{
    const QList<Listed> list = readList();
    ASSERT_EQ(list.size(), 266);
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

    int previous = 0;
    QStringList seen;
    for (const Vorix::OpenAPI::OperationDescriptor* descriptor :
        VorixAPI::Operations::allDescriptors()) {
        const QString name = typeName(QString::fromLatin1(descriptor->id));
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(byName.contains(name)) << "not in the list";
        const Listed& listed = byName.value(name);
        EXPECT_EQ(QString::fromLatin1(descriptor->method), listed.method);
        EXPECT_EQ(QString::fromLatin1(descriptor->pathTemplate), holesOnly(listed.path));
        EXPECT_GT(listed.number, previous) << "out of the list's order";
        previous = listed.number;
        seen.append(name);
    }
    // Operations listed but not generated yet, for the log.
    QStringList missing;
    for (const Listed& listed : list) {
        if (!seen.contains(listed.name))
            missing.append(QString::number(listed.number));
    }
    RecordProperty("missing", missing.join(u' ').toStdString());
}

TEST(OperationList, DocumentMatchesTheList)
{
    const QList<Listed> list = readList();
    ASSERT_FALSE(list.isEmpty());
    QFile file(QStringLiteral(VORIX_SOURCE_DIR "/API/Generated/openapi.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject paths = QJsonDocument::fromJson(file.readAll())
                                  .object()
                                  .value(QStringLiteral("paths"))
                                  .toObject();
    ASSERT_FALSE(paths.isEmpty());

    int count = 0;
    for (auto path = paths.constBegin(); path != paths.constEnd(); ++path) {
        const QJsonObject item = path.value().toObject();
        for (auto method = item.constBegin(); method != item.constEnd(); ++method) {
            const QJsonObject op = method.value().toObject();
            const int number = op.value(QStringLiteral("x-order")).toInt();
            SCOPED_TRACE((path.key() + u' ' + method.key()).toStdString());
            ASSERT_TRUE(number >= 1 && number <= list.size());
            const Listed& listed = list.at(number - 1);
            EXPECT_EQ(typeName(op.value(QStringLiteral("operationId")).toString()), listed.name);
            EXPECT_EQ(method.key().toUpper(), listed.method);
            EXPECT_EQ(camelPlaceholders(path.key()), listed.path);

            bool inPath = false;
            bool inQuery = false;
            for (const QJsonValue& parameter : op.value(QStringLiteral("parameters")).toArray()) {
                const QString where = parameter.toObject().value(QStringLiteral("in")).toString();
                inPath = inPath || where == u"path";
                inQuery = inQuery || where == u"query";
            }
            QStringList parts;
            if (inPath)
                parts.append(QStringLiteral("path"));
            if (inQuery)
                parts.append(QStringLiteral("query"));
            parts.append(QStringLiteral("headers"));
            if (op.contains(QStringLiteral("requestBody")))
                parts.append(QStringLiteral("body"));
            EXPECT_EQ(parts, listed.arguments);
            ++count;
        }
    }
    EXPECT_EQ(count, VorixAPI::Operations::allDescriptors().size());
}
