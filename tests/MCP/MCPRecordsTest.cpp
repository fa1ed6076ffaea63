// Reading and writing the MCP configuration records and the import outcome.
#include "Core/MCP/MCPImportSummary.h"
#include "Core/MCP/MCPServerConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

QJsonObject minimal()
{
    return object(R"({"server_id":"figma_desktop","display_name":"Figma Desktop",
        "transport":"streamable_http","command_or_url":"http://127.0.0.1:3845/mcp"})");
}

QJsonObject with(QJsonObject base, const char* key, const QJsonValue& value)
{
    base.insert(QLatin1String(key), value);
    return base;
}

} // namespace

TEST(MCPServerConfig, ReadsEveryMemberOfAFullObject)
{
    const auto config = MCPServerConfig::fromJSONObject(object(R"({
        "server_id":"github","display_name":"GitHub","transport":"http_sse",
        "command_or_url":"https://mcp.example.com/sse","args":["-v"],
        "env":{"A":"1"},"headers":{"Authorization":"Bearer ${vault:gh}"},
        "vault_token_ref":"gh","safety_level_override":"safe","enabled":false,"notes":"",
        "created_at":"2026-11-02T09:14:05.120Z","updated_at":"2026-12-01T16:40:00Z",
        "live_state":{"state":"connected","tool_count":38},"unlisted":1})"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->serverID, "github");
    EXPECT_EQ(config->transport, "http_sse");
    EXPECT_EQ(config->args, QStringList { "-v" });
    EXPECT_EQ(config->env.value("A"), "1");
    EXPECT_EQ(config->headers.value("Authorization"), "Bearer ${vault:gh}");
    EXPECT_EQ(config->vaultTokenRef, "gh");
    EXPECT_EQ(config->safetyLevelOverride, "safe");
    EXPECT_FALSE(config->enabled);
    EXPECT_EQ(config->notes, ""); // an empty string is a present value
    ASSERT_TRUE(config->createdAt);
    EXPECT_EQ(config->createdAt->toMSecsSinceEpoch() % 1000, 120);
    EXPECT_TRUE(config->updatedAt);
    EXPECT_EQ(config->liveState, (MCPLiveState { MCPLiveState::State::connected, 38 }));
}

TEST(MCPServerConfig, IsNothingWithoutAnIdentifyingMember)
{
    for (const char* key : { "server_id", "display_name", "transport", "command_or_url" }) {
        QJsonObject missing = minimal();
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(MCPServerConfig::fromJSONObject(missing)) << key;
        EXPECT_FALSE(MCPServerConfig::fromJSONObject(with(minimal(), key, 3))) << key;
    }
    EXPECT_TRUE(MCPServerConfig::fromJSONObject(minimal()));
}

TEST(MCPServerConfig, TakesOnlyMembersOfTheExpectedKind)
{
    struct Case
    {
        const char* name;
        QJsonObject input;
        std::function<bool(const MCPServerConfig&)> holds;
    };
    const QJsonArray mixed { QStringLiteral("a"), 1 };
    const Case cases[] = {
        { "unknown transport kept", with(minimal(), "transport", "websocket"),
            [](auto& c) { return c.transport == "websocket"; } },
        { "state in capitals",
            with(minimal(), "live_state", object(R"({"state":"CONNECTED","tool_count":3})")),
            [](auto& c) {
                return c.liveState == MCPLiveState { MCPLiveState::State::unknown, 3 };
            } },
        { "live state a string", with(minimal(), "live_state", "connected"),
            [](auto& c) { return c.liveState == MCPLiveState {}; } },
        { "tool count not an integer",
            with(minimal(), "live_state", object(R"({"state":"disabled","tool_count":2.5})")),
            [](auto& c) {
                return c.liveState == MCPLiveState { MCPLiveState::State::disabled, 0 };
            } },
        { "args mixing kinds", with(minimal(), "args", mixed),
            [](auto& c) { return c.args.isEmpty(); } },
        { "env with a number", with(minimal(), "env", object(R"({"A":"1","B":2})")),
            [](auto& c) { return c.env.isEmpty(); } },
        { "headers not an object", with(minimal(), "headers", "x"),
            [](auto& c) { return c.headers.isEmpty(); } },
        { "enabled absent", minimal(), [](auto& c) { return c.enabled; } },
        { "enabled as text", with(minimal(), "enabled", "false"),
            [](auto& c) { return c.enabled; } },
        { "notes a number", with(minimal(), "notes", 1), [](auto& c) { return !c.notes; } },
        { "date without fraction", with(minimal(), "created_at", "2026-12-01T16:40:00Z"),
            [](auto& c) { return c.createdAt.has_value(); } },
        { "bare calendar date", with(minimal(), "created_at", "2026-12-01"),
            [](auto& c) { return !c.createdAt; } },
        { "blanks kept", with(minimal(), "display_name", "  Figma "),
            [](auto& c) { return c.displayName == "  Figma "; } },
    };
    for (const Case& test : cases) {
        const auto config = MCPServerConfig::fromJSONObject(test.input);
        ASSERT_TRUE(config) << test.name;
        EXPECT_TRUE(test.holds(*config)) << test.name;
    }
}

TEST(MCPServerConfig, RequestBodySendsOptionalTextsOnlyWhenPresent)
{
    MCPServerConfig config = *MCPServerConfig::fromJSONObject(minimal());
    config.createdAt = QDateTime::currentDateTimeUtc();
    config.liveState = { MCPLiveState::State::connected, 4 };
    QJsonObject body = config.requestBody();
    const QStringList keys = body.keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
        (QSet<QString> { "server_id", "display_name", "transport", "command_or_url", "args", "env",
            "headers", "enabled" }));
    EXPECT_TRUE(body.value("args").isArray());
    EXPECT_TRUE(body.value("env").isObject());

    for (int present = 0; present < 8; ++present) {
        config.vaultTokenRef = present & 1 ? std::optional<QString>("") : std::nullopt;
        config.safetyLevelOverride = present & 2 ? std::optional<QString>("safe") : std::nullopt;
        config.notes = present & 4 ? std::optional<QString>("") : std::nullopt;
        body = config.requestBody();
        EXPECT_EQ(body.contains("vault_token_ref"), bool(present & 1));
        EXPECT_EQ(body.contains("safety_level_override"), bool(present & 2));
        EXPECT_EQ(body.contains("notes"), bool(present & 4));
        if (present & 4) {
            EXPECT_EQ(body.value("notes"), QJsonValue(QString("")));
        }
    }
    // What the backend sets never goes back.
    EXPECT_FALSE(body.contains("live_state"));
    EXPECT_FALSE(body.contains("created_at"));
}

TEST(MCPServerConfig, EveryFieldTakesPartInEquality)
{
    const MCPServerConfig a = *MCPServerConfig::fromJSONObject(minimal());
    MCPServerConfig b = a;
    EXPECT_EQ(a, b);
    b.liveState.toolCount = 1;
    EXPECT_NE(a, b);
    b = a;
    b.updatedAt = QDateTime::currentDateTimeUtc();
    EXPECT_NE(a, b);
}

TEST(MCPImportSummary, ReadsTheReplyWithItsDefaults)
{
    const MCPImportSummary summary = MCPImportSummary::fromReply(object(R"({
        "imported":2,"skipped":1,"failed":"0",
        "results":[{"input_name":"figma-desktop","server_id":"figma_desktop","status":"imported",
                    "replaced":true},
                   {"server_id":7,"message":"no command"}]})"));
    EXPECT_EQ(summary.imported, 2);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.failed, 0);
    ASSERT_EQ(summary.results.size(), 2);
    EXPECT_EQ(summary.results[0].serverID, "figma_desktop");
    EXPECT_TRUE(summary.results[0].replaced);
    EXPECT_EQ(summary.results[1].inputName, "?");
    EXPECT_EQ(summary.results[1].status, "failed");
    EXPECT_FALSE(summary.results[1].serverID);
    EXPECT_EQ(summary.results[1].message, "no command");

    EXPECT_TRUE(MCPImportSummary::fromReply(object(R"({"imported":1})")).results.isEmpty());
    EXPECT_TRUE(
        MCPImportSummary::fromReply(object(R"({"results":[{"status":"x"},3]})")).results.isEmpty());
}
