/*
 * Carries out the MCP server operations as backend requests, each a coroutine that awaits the
 * reply. Create and update insist on a readable configuration and throw otherwise, the list keeps
 * what it can read, and import hands back the raw reply for its caller to interpret.
 */
#include "LiveToolProvidersServices.h"

#include "API/VorixAPIError.h"
#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Support/PathSegment.h"

namespace {

const QString kServersPath = QStringLiteral("/api/tool-providers/mcp/servers");

QString serverPath(const QString& serverID)
{
    return kServersPath + u'/' + QString::fromLatin1(Vorix::PathSegment::encode(serverID));
}

MCPServerConfig configFromReply(const QJsonObject& reply)
{
    auto config = MCPServerConfig::fromJSONObject(reply);
    if (!config)
        throw Vorix::VorixAPIError::unexpectedAuthResponse(
            QStringLiteral("malformed mcp_server_config response"));
    // Returning *config alone would copy, since it is not a local variable's name.
    return std::move(*config);
}

} // namespace

LiveToolProvidersServices::LiveToolProvidersServices(Vorix::VorixURLSessionAPI api)
    : m_api(std::move(api))
{
}

QList<MCPServerConfig> LiveToolProvidersServices::serversFromReply(const QJsonObject& reply)
{
    QList<MCPServerConfig> servers;
    const auto objects = RightPanelJsonReading::objectList(reply, QStringLiteral("servers"));
    // value_or returns its list by value, and the loop keeps that temporary alive until it ends.
    for (const QJsonObject& object : objects.value_or(QList<QJsonObject>())) {
        if (auto config = MCPServerConfig::fromJSONObject(object))
            servers.append(std::move(*config));
    }
    return servers;
}

QCoro::Task<QList<MCPServerConfig>> LiveToolProvidersServices::listServers()
{
    // The copy lives in the coroutine frame, so nothing after the suspension reaches through
    // `this`, which may be gone by then. The other operations do the same, and take their
    // parameters by value for the same reason.
    const Vorix::VorixURLSessionAPI api = m_api;
    const QJsonObject reply = co_await api.getJSON(kServersPath);
    co_return serversFromReply(reply);
}

QCoro::Task<MCPServerConfig> LiveToolProvidersServices::createServer(MCPServerConfig config)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QJsonObject reply = co_await api.postJSON(kServersPath, config.requestBody());
    co_return configFromReply(reply);
}

QCoro::Task<MCPServerConfig> LiveToolProvidersServices::updateServer(MCPServerConfig config)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QString path = serverPath(config.serverID);
    const QJsonObject reply = co_await api.putJSON(path, config.requestBody());
    co_return configFromReply(reply);
}

QCoro::Task<void> LiveToolProvidersServices::deleteServer(QString serverID)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QString path = serverPath(serverID);
    co_await api.deleteJSON(path);
}

QCoro::Task<QJsonObject> LiveToolProvidersServices::importServers(
    QJsonObject document, QString conflictStrategy)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    // Changes only the coroutine's own copy of the document. insert replaces an existing member,
    // so the argument wins over a "conflict_strategy" already in the document.
    document.insert(QStringLiteral("conflict_strategy"), conflictStrategy);
    co_return co_await api.postJSON(kServersPath + QStringLiteral("/import"), document);
}
