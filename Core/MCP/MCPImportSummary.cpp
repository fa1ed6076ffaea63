/*
 * Reads the reply to an import request into plain structs, giving every unreadable member a
 * default so that a partly malformed reply can still be shown.
 */
#include "MCPImportSummary.h"

#include "API/RawJsonReading.h"
#include "Core/RightPanel/RightPanelJsonReading.h"

MCPImportResult MCPImportResult::fromJSONObject(const QJsonObject& object)
{
    MCPImportResult result;
    result.inputName
        = RawJsonReading::text(object, QStringLiteral("input_name")).value_or(QStringLiteral("?"));
    result.serverID = RawJsonReading::text(object, QStringLiteral("server_id"));
    // With no readable status the server counts as failed, so it is not taken for imported.
    result.status
        = RawJsonReading::text(object, QStringLiteral("status")).value_or(QStringLiteral("failed"));
    result.code = RawJsonReading::text(object, QStringLiteral("code"));
    result.message = RawJsonReading::text(object, QStringLiteral("message"));
    const QJsonValue replaced = object.value(QStringLiteral("replaced"));
    // Only a JSON true counts; 1 or "true" gives false.
    result.replaced = replaced.isBool() && replaced.toBool();
    return result;
}

MCPImportSummary MCPImportSummary::fromReply(const QJsonObject& reply)
{
    MCPImportSummary summary;
    // The counts are the backend's own, not derived from the results, so they need not match the
    // list's size.
    summary.imported = RawJsonReading::integer(reply, QStringLiteral("imported")).value_or(0);
    summary.skipped = RawJsonReading::integer(reply, QStringLiteral("skipped")).value_or(0);
    summary.failed = RawJsonReading::integer(reply, QStringLiteral("failed")).value_or(0);
    const auto results = RightPanelJsonReading::objectList(reply, QStringLiteral("results"));
    for (const QJsonObject& result : results.value_or(QList<QJsonObject>()))
        summary.results.append(MCPImportResult::fromJSONObject(result));
    return summary;
}
