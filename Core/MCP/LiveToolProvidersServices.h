#pragma once

#include "Core/MCP/ToolProvidersServicing.h"

#include "API/VorixURLSessionAPI.h"

// The MCP configuration store over the raw backend client. Server identifiers go into the path
// as one encoded segment, so an identifier from a pasted document can never reach another
// endpoint. Request bodies are never logged: `env` and `headers` may hold tokens.
class LiveToolProvidersServices : public ToolProvidersServicing
{
public:
    explicit LiveToolProvidersServices(Vorix::VorixURLSessionAPI api);

    const Vorix::VorixURLSessionAPI& api() const { return m_api; }

    QCoro::Task<QList<MCPServerConfig>> listServers() override;
    QCoro::Task<MCPServerConfig> createServer(MCPServerConfig config) override;
    QCoro::Task<MCPServerConfig> updateServer(MCPServerConfig config) override;
    QCoro::Task<void> deleteServer(QString serverID) override;
    QCoro::Task<QJsonObject> importServers(QJsonObject document, QString conflictStrategy) override;

    // The list reply's "servers" read element by element; unreadable elements are dropped, and a
    // "servers" that is not an array of objects gives an empty list.
    static QList<MCPServerConfig> serversFromReply(const QJsonObject& reply);

private:
    Vorix::VorixURLSessionAPI m_api;
};
