// The controller and its live service against the local test backend: the requests it sends, how
// replies change the list, and what it reports when things fail.
#include "Core/L10n/VorixL10n.h"
#include "McpTestSupport.h"

#include "support/AwaitResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace VorixTest;
using McpTest::listJSON;
using McpTest::serverJSON;

namespace {

const QByteArray kServers = "/api/tool-providers/mcp/servers";
const QByteArray kImport = "/api/tool-providers/mcp/servers/import";

class ToolProvidersControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend().reset();
        controller = McpTest::liveController();
    }

    static TestBackend& backend() { return TestBackend::shared(); }

    void refresh()
    {
        awaitResult([this]() -> QCoro::Task<bool> {
            co_await controller->refresh();
            co_return true;
        }());
    }

    QStringList ids() const
    {
        QStringList result;
        for (const auto& server : controller->servers())
            result << server.serverID;
        return result;
    }

    std::unique_ptr<ToolProvidersController> controller;
};

QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

TEST_F(ToolProvidersControllerTest, RefreshListsReadableServersAndPublishesOnlyChanges)
{
    backend().route("GET", kServers,
        BackendReply::json(listJSON({ serverJSON("dart"), R"({"server_id":"broken"})",
            serverJSON("figma_desktop", "disabled", 0, "streamable_http") })));
    QSignalSpy changed(controller.get(), &ToolProvidersController::serversChanged);
    refresh();
    EXPECT_EQ(ids(), (QStringList { "dart", "figma_desktop" }));
    EXPECT_EQ(changed.count(), 1);
    const auto request = backend().requests(kServers).value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-token");

    refresh(); // the same reply
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(controller->isLoading());

    // A reply without a list, or with a non-object in it, empties the list.
    backend().route("GET", kServers, BackendReply::json(R"({"servers":[3]})"));
    refresh();
    EXPECT_TRUE(controller->servers().isEmpty());
}

TEST_F(ToolProvidersControllerTest, AFailedRefreshKeepsTheListAndSaysWhy)
{
    backend().route("GET", kServers, BackendReply::json(listJSON({ serverJSON("dart") })));
    refresh();
    backend().route("GET", kServers, BackendReply::json(R"({"detail":"boom"})", 500));
    QSignalSpy loading(controller.get(), &ToolProvidersController::isLoadingChanged);
    refresh();
    EXPECT_EQ(ids(), QStringList { "dart" });
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(loading.count(), 2);
    ASSERT_TRUE(controller->lastError());
    EXPECT_EQ(*controller->lastError(), VorixL10n::text(VorixL10n::Key::errorServer));

    // The next refresh starts by clearing the error.
    backend().route("GET", kServers, BackendReply::json(listJSON({ serverJSON("dart") })));
    refresh();
    EXPECT_FALSE(controller->lastError());
}

TEST_F(ToolProvidersControllerTest, CreateUpdateAndDeleteApplyTheBackendsAnswer)
{
    backend().route("GET", kServers, BackendReply::json(listJSON({ serverJSON("dart") })));
    refresh();
    // The backend's answer is what the list shows, even for an identifier already listed.
    backend().route("POST", kServers, BackendReply::json(serverJSON("dart", "disconnected"), 201));
    MCPServerConfig config = controller->servers().first();
    config.notes = QStringLiteral("");
    EXPECT_TRUE(awaitResult(controller->create(config)).value.value_or(false));
    EXPECT_EQ(ids(), (QStringList { "dart", "dart" }));
    const QJsonObject sent = bodyOf(backend().requests(kServers).last());
    EXPECT_EQ(sent.value("notes"), QJsonValue(QString("")));
    EXPECT_FALSE(sent.contains("live_state"));

    // Deleting that identifier removes both entries.
    backend().routePrefix(
        "DELETE", kServers + '/', [](const RecordedRequest&) { return BackendReply::json(""); });
    EXPECT_TRUE(awaitResult(controller->deleteServer("dart")).value.value_or(false));
    EXPECT_TRUE(controller->servers().isEmpty());

    // An update whose identifier is not listed is appended; a listed one is replaced in place.
    backend().routePrefix("PUT", kServers + '/', [](const RecordedRequest& request) {
        const QByteArray id = request.path.mid(kServers.size() + 1);
        return BackendReply::json(serverJSON(id.constData(), "disabled", 0));
    });
    config.serverID = QStringLiteral("figma");
    EXPECT_TRUE(awaitResult(controller->update(config)).value.value_or(false));
    config.serverID = QStringLiteral("github");
    awaitResult(controller->update(config));
    config.serverID = QStringLiteral("figma");
    awaitResult(controller->update(config));
    EXPECT_EQ(ids(), (QStringList { "figma", "github" }));
    EXPECT_EQ(backend().requests(kServers + "/figma").first().method, "PUT");
    EXPECT_FALSE(controller->lastError());
}

TEST_F(ToolProvidersControllerTest, ServerIdentifiersGoIntoThePathAsOneSegment)
{
    backend().routePrefix(
        "DELETE", kServers + '/', [](const RecordedRequest&) { return BackendReply::json("{}"); });
    EXPECT_TRUE(awaitResult(controller->deleteServer("a/b?c#d")).value.value_or(false));
    ASSERT_EQ(backend().requests().size(), 1);
    EXPECT_EQ(backend().requests().first().target, kServers + "/a%2Fb%3Fc%23d");

    // "." and ".." would reach another endpoint: refused before anything is sent.
    EXPECT_FALSE(awaitResult(controller->deleteServer("..")).value.value_or(true));
    EXPECT_EQ(backend().requests().size(), 1);
    EXPECT_TRUE(controller->lastError());
}

TEST_F(ToolProvidersControllerTest, FailuresLeaveTheListAndSayWhatHappenedInPlainWords)
{
    backend().route("GET", kServers, BackendReply::json(listJSON({ serverJSON("dart") })));
    refresh();
    const auto before = controller->servers();
    const struct
    {
        BackendReply reply;
        VorixL10n::Key error;
    } cases[] = {
        { BackendReply::json("{}", 201), VorixL10n::Key::errorUnexpected },
        { BackendReply::json(R"({"detail":"server_id already exists"})", 409),
            VorixL10n::Key::errorRejected },
    };
    for (const auto& test : cases) {
        backend().route("POST", kServers, test.reply);
        EXPECT_FALSE(awaitResult(controller->create(before.first())).value.value_or(true));
        EXPECT_EQ(controller->servers(), before);
        EXPECT_EQ(controller->lastError(), VorixL10n::text(test.error));
    }
    backend().routePrefix("DELETE", kServers + '/', [](const RecordedRequest&) {
        return BackendReply::json(R"({"detail":"mcp server not found"})", 404);
    });
    EXPECT_FALSE(awaitResult(controller->deleteServer("dart")).value.value_or(true));
    EXPECT_EQ(controller->servers(), before);
}

TEST_F(ToolProvidersControllerTest, ImportSendsThePastedObjectWithTheChosenStrategy)
{
    backend().route("POST", kImport, BackendReply::json(R"({"imported":2,"skipped":1,"failed":0,
            "results":[{"input_name":"dart","server_id":"dart","status":"imported"}]})"));
    backend().route("GET", kServers, BackendReply::json(listJSON({ serverJSON("dart") })));
    const QString pasted
        = QStringLiteral("\n{\"mcpServers\":{\"dart\":{\"command\":\"dart\",\"args\":[]}},"
                         "\"conflict_strategy\":\"skip\",\"extra\":1}\n");
    const auto summary = awaitResult(controller->importJSON(pasted, "replace")).value;
    ASSERT_TRUE(summary && *summary);
    EXPECT_EQ((*summary)->imported, 2);
    EXPECT_EQ((*summary)->skipped, 1);
    EXPECT_EQ((*summary)->results.size(), 1);
    const QJsonObject sent = bodyOf(backend().requests(kImport).first());
    EXPECT_EQ(sent.value("conflict_strategy"), QJsonValue("replace"));
    EXPECT_EQ(sent.value("extra"), QJsonValue(1));
    EXPECT_TRUE(sent.value("mcpServers").toObject().contains("dart"));
    // The list was refreshed before the summary came back.
    EXPECT_EQ(ids(), QStringList { "dart" });

    // An object without "mcpServers" is still the backend's to judge.
    backend().route("POST", kImport, BackendReply::json(R"({"imported":0})"));
    const auto empty = awaitResult(controller->importJSON("{}", "skip")).value;
    ASSERT_TRUE(empty && *empty);
    EXPECT_TRUE((*empty)->results.isEmpty());
    EXPECT_EQ(backend().requests(kImport).size(), 2);
}

TEST_F(ToolProvidersControllerTest, ImportRefusesWhatItCannotSendAndChangesNothing)
{
    backend().route("POST", kImport, BackendReply::json(R"({"imported":1})"));
    const char* notObjects[] = { "[1,2]", "\"text\"", "42", "{\"mcpServers\": {", "", "null" };
    for (const char* text : notObjects) {
        const auto outcome = awaitResult(controller->importJSON(QString::fromUtf8(text), "skip"));
        ASSERT_TRUE(outcome.value) << text;
        EXPECT_FALSE(*outcome.value) << text;
        EXPECT_EQ(controller->lastError(),
            "Could not parse JSON — check the syntax (must be a JSON object with an "
            "'mcpServers' key)");
    }
    // A token written out in clear would be stored with the configuration: nothing is sent.
    const auto secret = awaitResult(controller->importJSON(
        R"({"mcpServers":{"ok":{"url":"https://a.example/mcp","headers":{"Authorization":"Bearer ${vault:a}"}},
            "github":{"command":"gh-mcp","env":{"GITHUB_TOKEN":"ghp_123"}}}})",
        "skip"));
    ASSERT_TRUE(secret.value);
    EXPECT_FALSE(*secret.value);
    ASSERT_TRUE(controller->lastError());
    EXPECT_TRUE(controller->lastError()->contains("GITHUB_TOKEN"));
    EXPECT_FALSE(controller->lastError()->contains("ghp_123"));
    EXPECT_TRUE(backend().requests().isEmpty());

    backend().route("POST", kImport, BackendReply::json(R"({"detail":"bad"})", 422));
    const auto failed = awaitResult(controller->importJSON(R"({"mcpServers":{}})", "skip"));
    EXPECT_FALSE(failed.value.value_or(std::nullopt));
    EXPECT_EQ(controller->lastError(), VorixL10n::text(VorixL10n::Key::errorRejected));
    EXPECT_TRUE(backend().requests(kServers).isEmpty()); // no refresh after a failed import
}

TEST_F(ToolProvidersControllerTest, ImportAppliesTheEditSheetsRulesToEveryEntry)
{
    backend().route("POST", kImport, BackendReply::json(R"({"imported":1})"));
    backend().route("GET", kServers, BackendReply::json(listJSON({})));
    const struct
    {
        const char* name;
        const char* document;
        const char* error; // nullptr: sent; else a text the error contains
    } cases[] = {
        { "http to another machine with a vault token",
            R"({"mcpServers":{"lan":{"url":"http://192.168.1.5/mcp",
                "headers":{"Authorization":"Bearer ${vault:lan}"}}}})",
            "https://" },
        { "http to a name that only starts like loopback",
            R"({"mcpServers":{"lan":{"url":"http://127.0.0.1.example.com/mcp"}}})", "https://" },
        { "http to this machine", R"({"mcpServers":{"figma":{"url":"http://127.0.0.1:3845/mcp"}}})",
            nullptr },
        { "https elsewhere", R"({"mcpServers":{"remote":{"url":"https://mcp.example/sse"}}})",
            nullptr },
        { "a literal token before a reference",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp",
                "headers":{"Authorization":"Bearer ghp_live1 ${vault:x}"}}}})",
            "Authorization" },
        { "a token in a stdio argument",
            R"({"mcpServers":{"gh":{"command":"gh-mcp","args":["--token","ghp_live1"]}}})",
            "--token" },
        { "a token in the command line",
            R"({"mcpServers":{"gh":{"command":"gh-mcp --api-key=sk-1","args":[]}}})", "--api-key" },
        { "a token in the query string",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp?access_token=abc"}}})",
            "access_token" },
        { "a token as user info", R"({"mcpServers":{"gh":{"url":"https://ghp_1@a.example/mcp"}}})",
            "https://a.example" },
        { "a token member of its own",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp","api_token":"abc"}}})",
            "api_token" },
        { "a header whose name says nothing, holding a key",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp",
                "headers":{"X-Auth":"sk-live-0123456789abcdef"}}}})",
            "X-Auth" },
        { "a key after a short flag",
            R"({"mcpServers":{"gh":{"command":"gh-mcp","args":["--key","sk-live-0123456789abcdef"]}}})",
            "--key" },
        { "a key behind a flag of any name",
            R"({"mcpServers":{"gh":{"command":"gh-mcp","args":["--with","ghp_0123456789abcdefghijABCD"]}}})",
            "args" },
        { "a key nested in an object of its own",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp",
                "options":{"client":{"settings":{"key":"abc"}}}}}})",
            "key" },
        { "a bearer credential nested in a list",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp",
                "extra":[{"value":"Bearer abc.def"}]}}})",
            "value" },
        { "a web token in a member with a harmless name",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp",
                "note":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJlMTIz"}}})",
            "note" },
        { "a key in a member named for the vault",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp",
                "vault_token_ref":"sk-live-0123456789abcdef"}}})",
            "vault_token_ref" },
        { "a password in a member named for the vault",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp","vault_token_ref":"hunter 2"}}})",
            "vault_token_ref" },
        { "a Vault entry named by its name or referred to",
            R"({"mcpServers":{"gh":{"url":"https://a.example/mcp","vault_token_ref":"github_token"},
                "gl":{"url":"https://b.example/mcp","vault_token_ref":"${vault:gitlab}"}}})",
            nullptr },
        { "a password after -p",
            R"({"mcpServers":{"db":{"command":"mysql-mcp","args":["-u","me","-p","hunter2"]}}})",
            "-p" },
        { "a port after -p, and -p as a switch",
            R"({"mcpServers":{"db":{"command":"db-mcp","args":["-p","5432","-p","--verbose"]}}})",
            nullptr },
        { "a custom header after --header",
            R"({"mcpServers":{"r":{"command":"npx","args":["mcp-remote","--header","X-Custom: hunter2"]}}})",
            "X-Custom" },
        { "a custom header after --header=",
            R"({"mcpServers":{"r":{"command":"npx","args":["mcp-remote","--header=X-Custom: hunter2"]}}})",
            "X-Custom" },
        { "plain headers and a referred one after --header",
            R"({"mcpServers":{"r":{"command":"npx","args":["mcp-remote","--header","Accept: text/event-stream",
                "-H","X-Custom: ${vault:custom}"]}}})",
            nullptr },
        { "nested references and harmless texts",
            R"({"mcpServers":{"gh":{"command":"gh-mcp","args":["--key","${vault:gh}","--port","8080"],
                "options":{"auth":{"token":"${vault:gh}"},"label":"GitHub tools"}}}})",
            nullptr },
        { "the servers given as an array", R"({"mcpServers":[{"url":"http://192.168.1.5/mcp"}]})",
            "mcpServers" },
        { "an entry that is not an object", R"({"mcpServers":{"gh":"https://a.example"}})", "gh" },

        { "headers given as a list",
            R"({"mcpServers":{"gh":{"url":"https://a.example","headers":["Authorization: x"]}}})",
            "gh" },
        { "an environment value that is not text",
            R"({"mcpServers":{"gh":{"command":"gh","env":{"TOKEN":{"value":"x"}}}}})", "gh" },
        { "arguments that are not texts",
            R"({"mcpServers":{"gh":{"command":"gh","args":[["--token","x"]]}}})", "gh" },
        { "the second list checked too", R"({"servers":{"lan":{"url":"http://10.0.0.2/mcp"}}})",
            "https://" },
    };
    for (const auto& test : cases) {
        backend().reset();
        backend().route("POST", kImport, BackendReply::json(R"({"imported":1})"));
        backend().route("GET", kServers, BackendReply::json(listJSON({})));
        const auto outcome
            = awaitResult(controller->importJSON(QString::fromUtf8(test.document), "skip"));
        ASSERT_TRUE(outcome.value) << test.name;
        if (!test.error) {
            EXPECT_TRUE(*outcome.value) << test.name;
            EXPECT_EQ(backend().requests(kImport).size(), 1) << test.name;
            continue;
        }
        EXPECT_FALSE(*outcome.value) << test.name;
        EXPECT_TRUE(backend().requests(kImport).isEmpty()) << test.name;
        ASSERT_TRUE(controller->lastError()) << test.name;
        EXPECT_TRUE(controller->lastError()->contains(QString::fromUtf8(test.error)))
            << test.name << " " << controller->lastError()->toStdString();
        EXPECT_FALSE(controller->lastError()->contains("ghp_")) << test.name;
        EXPECT_FALSE(controller->lastError()->contains("{reference}")) << test.name;
    }
}

TEST(ToolProvidersControllerWithoutService, DoesNothingAndImportSaysWhy)
{
    ToolProvidersController controller(nullptr);
    QSignalSpy servers(&controller, &ToolProvidersController::serversChanged);
    QSignalSpy loading(&controller, &ToolProvidersController::isLoadingChanged);
    awaitResult([&]() -> QCoro::Task<bool> {
        co_await controller.refresh();
        co_return true;
    }());
    MCPServerConfig config;
    config.serverID = QStringLiteral("dart");
    EXPECT_TRUE(awaitResult(controller.create(config)).value.value_or(false));
    EXPECT_TRUE(awaitResult(controller.update(config)).value.value_or(false));
    EXPECT_TRUE(awaitResult(controller.deleteServer("dart")).value.value_or(false));
    EXPECT_EQ(servers.count(), 0);
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(controller.lastError());

    const auto summary = awaitResult(controller.importJSON(R"({"mcpServers":{}})", "skip"));
    EXPECT_FALSE(summary.value.value_or(std::nullopt));
    EXPECT_EQ(
        controller.lastError(), "MCP service is not available (sign in to a live backend first)");
}

// A server's delete asked for again while the first is on its way (a second view of the servers,
// or any caller before its control turned busy) sends nothing more: one DELETE reaches the
// backend, and the server is gone once it is answered.
TEST_F(ToolProvidersControllerTest, ASecondDeleteWhileTheFirstIsOnItsWaySendsNothing)
{
    backend().route("GET", kServers, BackendReply::json(listJSON({ serverJSON("dart") })));
    refresh();
    backend().routePrefix(
        "DELETE", kServers + '/', [](const RecordedRequest&) { return BackendReply::json(""); });
    backend().hold("DELETE", kServers + "/dart", 1);
    QCoro::Task<bool> first = controller->deleteServer("dart");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend().held("DELETE", kServers + "/dart") == 1; }, 60000));
    EXPECT_TRUE(controller->isDeleting("dart"));
    EXPECT_TRUE(awaitResult(controller->deleteServer("dart")).value.value_or(false));
    backend().release("DELETE", kServers + "/dart");
    EXPECT_TRUE(awaitResult(std::move(first)).value.value_or(false));
    EXPECT_EQ(backend().requests(kServers + "/dart").size(), 1);
    EXPECT_TRUE(controller->servers().isEmpty());
    EXPECT_FALSE(controller->isDeleting("dart"));
}
