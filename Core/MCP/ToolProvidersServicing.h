#pragma once

#include "Core/MCP/MCPServerConfig.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

// The backend's store of the user's MCP server configurations. Every operation may throw the
// client's errors; the controller turns them into its error text.
class ToolProvidersServicing
{
public:
    virtual ~ToolProvidersServicing() = default;

    virtual QCoro::Task<QList<MCPServerConfig>> listServers() = 0;
    virtual QCoro::Task<MCPServerConfig> createServer(MCPServerConfig config) = 0;
    virtual QCoro::Task<MCPServerConfig> updateServer(MCPServerConfig config) = 0;
    virtual QCoro::Task<void> deleteServer(QString serverID) = 0;
    // Posts the document with "conflict_strategy" set to `conflictStrategy` and returns the
    // backend's reply unchanged.
    virtual QCoro::Task<QJsonObject> importServers(QJsonObject document, QString conflictStrategy)
        = 0;
};
