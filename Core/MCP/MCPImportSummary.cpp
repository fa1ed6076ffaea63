#include "MCPImportSummary.h"

#include "API/RawJsonReading.h"

#include <QJsonArray>

MCPImportResult MCPImportResult::fromJSONObject(const QJsonObject& object)
{
    MCPImportResult result;
    result.inputName
        = RawJsonReading::text(object, QStringLiteral("input_name")).value_or(QStringLiteral("?"));
    result.serverID = RawJsonReading::text(object, QStringLiteral("server_id"));
    result.status
        = RawJsonReading::text(object, QStringLiteral("status")).value_or(QStringLiteral("failed"));
    result.code = RawJsonReading::text(object, QStringLiteral("code"));
    result.message = RawJsonReading::text(object, QStringLiteral("message"));
    const QJsonValue replaced = object.value(QStringLiteral("replaced"));
    result.replaced = replaced.isBool() && replaced.toBool();
    return result;
}

MCPImportSummary MCPImportSummary::fromReply(const QJsonObject& reply)
{
    MCPImportSummary summary;
    summary.imported = RawJsonReading::integer(reply, QStringLiteral("imported")).value_or(0);
    summary.skipped = RawJsonReading::integer(reply, QStringLiteral("skipped")).value_or(0);
    summary.failed = RawJsonReading::integer(reply, QStringLiteral("failed")).value_or(0);
    const QJsonValue results = reply.value(QStringLiteral("results"));
    if (!results.isArray())
        return summary;
    const QJsonArray array = results.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return summary;
    }
    for (const QJsonValue& element : array)
        summary.results.append(MCPImportResult::fromJSONObject(element.toObject()));
    return summary;
}
