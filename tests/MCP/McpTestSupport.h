#pragma once

#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"

#include "support/TestBackend.h"

#include <QByteArray>

#include <memory>

namespace McpTest {

// A configuration object as the backend answers it.
inline QByteArray serverJSON(
    const char* id, const char* state = "connected", int tools = 3, const char* transport = "stdio")
{
    return QByteArray(R"({"server_id":")") + id + R"(","display_name":")" + id
        + R"(","transport":")" + transport + R"(","command_or_url":"/usr/bin/)" + id
        + R"(","live_state":{"state":")" + state + R"(","tool_count":)" + QByteArray::number(tools)
        + "}}";
}

inline QByteArray listJSON(std::initializer_list<QByteArray> servers)
{
    QByteArray body = R"({"servers":[)";
    bool first = true;
    for (const QByteArray& server : servers) {
        if (!first)
            body += ',';
        body += server;
        first = false;
    }
    return body + "]}";
}

// A controller over the live service, talking to the shared local test backend.
inline std::unique_ptr<ToolProvidersController> liveController()
{
    auto service = std::make_shared<LiveToolProvidersServices>(Vorix::VorixURLSessionAPI(
        VorixTest::TestBackend::shared().baseUrl(), QStringLiteral("test-token")));
    return std::make_unique<ToolProvidersController>(service);
}

} // namespace McpTest
