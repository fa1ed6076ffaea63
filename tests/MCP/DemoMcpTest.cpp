// The demo backend's MCP area, run as the program the run script starts: a user lists, adds,
// edits, switches off, deletes and imports servers through the real controller.
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"

#include "support/AwaitResult.h"
#include "support/Screenshot.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace VorixTest;

namespace {

class DemoMcpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString program = QStringLiteral(VORIX_BUILD_DIR "/bin/vorix-test-backend");
        ASSERT_TRUE(QFileInfo::exists(program)) << "build the vorix-test-backend target first";
        const QString portFile = temporaryFolder() + QStringLiteral("/port");
        m_process.start(program, { "--demo", "--port-file", portFile });
        ASSERT_TRUE(m_process.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(portFile).size() > 0; }, 60000));
        QFile file(portFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const int port = file.readAll().trimmed().toInt();
        ASSERT_GT(port, 0);
        QUrl base;
        base.setScheme("http");
        base.setHost("127.0.0.1");
        base.setPort(port);
        controller
            = std::make_unique<ToolProvidersController>(std::make_shared<LiveToolProvidersServices>(
                Vorix::VorixURLSessionAPI(base, QStringLiteral("demo.token"))));
    }

    void TearDown() override
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    const MCPServerConfig* find(const QString& id) const
    {
        for (const auto& server : controller->servers()) {
            if (server.serverID == id)
                return &server;
        }
        return nullptr;
    }

    std::unique_ptr<ToolProvidersController> controller;

private:
    QProcess m_process;
};

} // namespace

TEST_F(DemoMcpTest, AUserManagesServersAgainstTheDemo)
{
    awaitResult([this]() -> QCoro::Task<bool> {
        co_await controller->refresh();
        co_return true;
    }());
    ASSERT_FALSE(controller->lastError()) << qPrintable(*controller->lastError());
    ASSERT_GE(controller->servers().size(), 3);
    ASSERT_TRUE(find("github"));
    EXPECT_EQ(find("github")->vaultTokenRef, "github_token");

    // Add.
    MCPServerConfig notes;
    notes.serverID = QStringLiteral("notes");
    notes.displayName = QStringLiteral("Notes");
    notes.transport = QStringLiteral("stdio");
    notes.commandOrURL = QStringLiteral("/usr/local/bin/notes-mcp");
    EXPECT_TRUE(awaitResult(controller->create(notes)).value.value_or(false));
    ASSERT_TRUE(find("notes"));
    EXPECT_EQ(find("notes")->liveState.state, MCPLiveState::State::connected);

    // Edit and switch off: the token reference survives the edit.
    MCPServerConfig github = *find("github");
    github.displayName = QStringLiteral("GitHub (work)");
    github.enabled = false;
    EXPECT_TRUE(awaitResult(controller->update(github)).value.value_or(false));
    EXPECT_EQ(find("github")->displayName, "GitHub (work)");
    EXPECT_EQ(find("github")->liveState.state, MCPLiveState::State::disabled);
    EXPECT_EQ(find("github")->vaultTokenRef, "github_token");

    // Delete.
    EXPECT_TRUE(awaitResult(controller->deleteServer("notes")).value.value_or(false));
    EXPECT_FALSE(find("notes"));

    // Import: a new server, one that exists (skipped) and one without a command or URL.
    const auto summary = awaitResult(controller->importJSON(QStringLiteral(R"({"mcpServers":{
        "Linear":{"url":"https://mcp.linear.example/sse","type":"sse"},
        "dart":{"type":"stdio","command":"dart","args":["mcp-server"]},
        "empty":{}}})"),
        QStringLiteral("skip")));
    ASSERT_TRUE(summary.value && *summary.value)
        << qPrintable(controller->lastError().value_or(""));
    EXPECT_EQ((*summary.value)->imported, 1);
    EXPECT_EQ((*summary.value)->skipped, 1);
    EXPECT_EQ((*summary.value)->failed, 1);
    ASSERT_TRUE(find("linear"));
    EXPECT_EQ(find("linear")->transport, "http_sse");

    // Replace takes the existing one over.
    const auto replaced = awaitResult(controller->importJSON(
        QStringLiteral(R"({"mcpServers":{"dart":{"command":"dart","args":["mcp-server","-v"]}}})"),
        QStringLiteral("replace")));
    ASSERT_TRUE(replaced.value && *replaced.value);
    EXPECT_TRUE((*replaced.value)->results.value(0).replaced);
    EXPECT_EQ(find("dart")->args, (QStringList { "mcp-server", "-v" }));
}
