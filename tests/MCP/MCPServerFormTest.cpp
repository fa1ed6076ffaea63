// The edit sheet's rules without widgets: validation, the free-text parsers and what a save hands
// on.
#include "Core/MCP/MCPServerForm.h"

#include <gtest/gtest.h>

using Kind = MCPServerForm::Problem::Kind;

namespace {

MCPServerForm validForm(const QString& transport = QStringLiteral("stdio"))
{
    MCPServerForm form;
    form.serverID = QStringLiteral("figma_desktop");
    form.displayName = QStringLiteral("Figma Desktop");
    form.transport = transport;
    form.commandOrURL = transport == u"stdio" ? QStringLiteral("/usr/local/bin/figma-mcp")
                                              : QStringLiteral("https://mcp.example.com/sse");
    return form;
}

std::optional<Kind> problemKind(const MCPServerForm& form)
{
    const auto problem = form.validate();
    return problem ? std::optional<Kind>(problem->kind) : std::nullopt;
}

} // namespace

TEST(MCPServerForm, ChecksRulesInOrderAndStopsAtTheFirst)
{
    EXPECT_EQ(problemKind(MCPServerForm::forNewServer()), Kind::invalidServerID);
    MCPServerForm form = validForm();
    form.displayName = QStringLiteral(" \n");
    form.commandOrURL.clear();
    EXPECT_EQ(problemKind(form), Kind::displayNameRequired);
    form.displayName = QStringLiteral("x");
    EXPECT_EQ(problemKind(form), Kind::commandRequired);
    form.transport = QStringLiteral("streamable_http");
    EXPECT_EQ(problemKind(form), Kind::urlRequired);
    form.commandOrURL = QStringLiteral("ftp://example.com");
    EXPECT_EQ(problemKind(form), Kind::urlNotSecure);
    form.transport = QStringLiteral("stdio"); // no https rule for a command
    EXPECT_EQ(problemKind(form), std::nullopt);
}

TEST(MCPServerForm, AcceptsServerIdentifiersOfThePattern)
{
    const struct
    {
        QString id;
        bool valid;
    } cases[] = {
        { "figma_desktop", true },
        { "a", true },
        { QString(32, u'a'), true },
        { QString(33, u'a'), false },
        { "  dart \n", true }, // trimmed before the check
        { "Figma", false },
        { "figma-desktop", false },
        { "1password", false },
        { "_x", false },
        { "", false },
        { "dart\n", true },
        { "da rt", false },
    };
    for (const auto& test : cases) {
        MCPServerForm form = validForm();
        form.serverID = test.id;
        EXPECT_EQ(!form.validate(), test.valid) << qPrintable(test.id);
    }
}

TEST(MCPServerForm, AllowsPlainHttpOnlyToThisMachine)
{
    const struct
    {
        const char* url;
        bool accepted;
    } cases[] = {
        { "https://mcp.example.com/sse", true },
        { " https://mcp.example.com/sse", false },
        { "HTTPS://mcp.example.com/sse", false },
        { "http://localhost", true },
        { "http://localhost:3845/mcp", true },
        { "http://127.0.0.1:3845", true },
        { "http://[::1]:3845/mcp", true },
        { "http://[::1]", true },
        { "http://LOCALHOST:3845/mcp", false },
        { "http://192.168.1.20:3845/mcp", false },
        { "http://::1/mcp", false },
        { "http://example.com/mcp", false },
        { "http://127.0.0.1.example.com/mcp", false },
        // User info puts the real host after "@": plain http to another machine.
        { "http://localhost:1@example.com/mcp", false },
        { "http://127.0.0.1:80@example.com", false },
        { "http://localhost@127.0.0.1/", false },
        { "http://[::1", false },
        { "http://", false },
    };
    for (const auto& test : cases) {
        MCPServerForm form = validForm(QStringLiteral("streamable_http"));
        form.commandOrURL = QString::fromLatin1(test.url);
        EXPECT_EQ(form.validate()
                != std::optional<MCPServerForm::Problem>(
                    MCPServerForm::Problem { Kind::urlNotSecure, {} }),
            test.accepted)
            << test.url;
    }
}

TEST(MCPServerForm, ParsesKeyValueLines)
{
    const auto env = MCPServerForm::parseKeyValues(
        QStringLiteral("A=1\n=2\nB\n  C = x\nA=3\r\nURL=http://h/?a=b"), u'=', false);
    EXPECT_EQ(
        env, (QMap<QString, QString> { { "A", "3" }, { "C", " x" }, { "URL", "http://h/?a=b" } }));

    const auto headers = MCPServerForm::parseKeyValues(
        QStringLiteral("Authorization: Bearer ${vault:my_token}\nX-Trace:   on  \t\n"
                       "Referer: https://example.com:8443/x\n: nameless\nnoseparator"),
        u':', true);
    EXPECT_EQ(headers,
        (QMap<QString, QString> { { "Authorization", "Bearer ${vault:my_token}" },
            { "X-Trace", "on" }, { "Referer", "https://example.com:8443/x" } }));
}

TEST(MCPServerForm, SplitsAtEveryLineBreak)
{
    const QString text = QStringLiteral("a\r\nb\rc\vd\fe") + QChar(0x85) + u'f' + QChar(0x2028)
        + u'g' + QChar(0x2029) + u'h' + QStringLiteral("\n\n");
    EXPECT_EQ(
        MCPServerForm::splitLines(text), (QStringList { "a", "b", "c", "d", "e", "f", "g", "h" }));
}

TEST(MCPServerForm, SaveSendsOnlyWhatTheTransportShows)
{
    MCPServerForm form = validForm();
    form.serverID = QStringLiteral("  dart ");
    form.argsText = QStringLiteral("  mcp-server \n\n\t--force-roots-fallback\n");
    form.envText = QStringLiteral("DART_SDK=/usr/lib/dart");
    form.headersText = QStringLiteral("X-Trace: on");
    form.notes = QStringLiteral("   \n");
    auto config = form.buildConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->serverID, "dart");
    EXPECT_EQ(config->args, (QStringList { "mcp-server", "--force-roots-fallback" }));
    EXPECT_EQ(config->env.value("DART_SDK"), "/usr/lib/dart");
    EXPECT_TRUE(config->headers.isEmpty());
    EXPECT_FALSE(config->notes);
    EXPECT_FALSE(config->safetyLevelOverride);
    EXPECT_EQ(config->liveState, MCPLiveState {});

    // Switching the transport keeps the hidden text but sends none of it.
    form.transport = QStringLiteral("streamable_http");
    form.commandOrURL = QStringLiteral("https://mcp.example.com/mcp ");
    form.safetyLevelOverride = QStringLiteral("safe");
    config = form.buildConfig();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->args.isEmpty());
    EXPECT_TRUE(config->env.isEmpty());
    EXPECT_EQ(config->headers.value("X-Trace"), "on");
    EXPECT_EQ(config->commandOrURL, "https://mcp.example.com/mcp");
    EXPECT_EQ(config->safetyLevelOverride, "safe");
    EXPECT_FALSE(form.argsText.isEmpty());
}

TEST(MCPServerForm, EditingShowsSortedLinesAndKeepsTheTokenReference)
{
    MCPServerConfig config;
    config.serverID = QStringLiteral("github");
    config.displayName = QStringLiteral("GitHub");
    config.transport = QStringLiteral("streamable_http");
    config.commandOrURL = QStringLiteral("https://api.example.com/mcp/");
    config.headers = { { "X-B", "2" }, { "Authorization", "Bearer ${vault:github_token}" } };
    config.env = { { "Z", "1" }, { "A", "2" } };
    config.args = { "one", "two" };
    config.vaultTokenRef = QStringLiteral("github_token");
    config.safetyLevelOverride = QStringLiteral("dangerous");
    config.liveState = { MCPLiveState::State::connected, 38 };

    MCPServerForm form = MCPServerForm::editing(config);
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.headersText, "Authorization: Bearer ${vault:github_token}\nX-B: 2");
    EXPECT_EQ(form.envText, "A=2\nZ=1");
    EXPECT_EQ(form.argsText, "one\ntwo");
    EXPECT_EQ(form.safetyLevelOverride, "dangerous");

    form.displayName = QStringLiteral("GitHub (work)");
    const auto saved = form.buildConfig();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->vaultTokenRef, "github_token");
    EXPECT_EQ(saved->headers, config.headers);

    // An identifier the pattern refuses cannot be saved from the form.
    config.serverID = QStringLiteral("Legacy-Server");
    EXPECT_EQ(problemKind(MCPServerForm::editing(config)), Kind::invalidServerID);
}

TEST(MCPServerForm, RefusesLiteralSecretsWhereAVaultReferenceBelongs)
{
    const struct
    {
        const char* transport;
        const char* headers;
        const char* env;
        const char* offending; // nullptr: accepted
    } cases[] = {
        { "streamable_http", "Authorization: Bearer ${vault:my_token}", "", nullptr },
        { "streamable_http", "Authorization: Bearer ghp_abc123", "", "Authorization" },
        { "streamable_http", "x-api-key: sk-live-1", "", "x-api-key" },
        { "streamable_http", "X-Request-Source: vorix", "", nullptr },
        { "streamable_http", "Cookie: session=1", "", "Cookie" },
        { "stdio", "", "GITHUB_TOKEN=ghp_abc123", "GITHUB_TOKEN" },
        { "stdio", "", "GITHUB_TOKEN=${vault:github}", nullptr },
        { "stdio", "", "DB_PASSWORD=hunter2", "DB_PASSWORD" },
        { "stdio", "", "LOG_LEVEL=debug", nullptr },
        { "stdio", "", "API_KEY=", nullptr },
        // Hidden editors are not sent, so they are not judged either.
        { "stdio", "Authorization: Bearer x", "", nullptr },
        { "http_sse", "", "TOKEN=x", nullptr },
    };
    for (const auto& test : cases) {
        MCPServerForm form = validForm(QString::fromLatin1(test.transport));
        form.headersText = QString::fromLatin1(test.headers);
        form.envText = QString::fromLatin1(test.env);
        const auto problem = form.validate();
        if (!test.offending) {
            EXPECT_FALSE(problem) << test.headers << test.env;
            continue;
        }
        ASSERT_TRUE(problem) << test.headers << test.env;
        EXPECT_EQ(problem->kind, Kind::literalSecret);
        EXPECT_EQ(problem->subject, QString::fromLatin1(test.offending));
        EXPECT_FALSE(form.buildConfig());
    }
}

TEST(MCPServerForm, ACredentialIsExactlyOneVaultReferenceWhereverItStands)
{
    const struct
    {
        const char* transport;
        const char* commandOrURL;
        const char* args;
        const char* headers;
        const char* offending; // nullptr: accepted
    } cases[] = {
        // A reference anywhere in the value is not enough: the value is the reference.
        { "streamable_http", "https://a.example/mcp", "",
            "Authorization: Bearer ghp_live1 ${vault:x}", "Authorization" },
        { "streamable_http", "https://a.example/mcp", "", "Authorization: ${vault:x} ghp_live1",
            "Authorization" },
        { "streamable_http", "https://a.example/mcp", "", "Authorization: ${vault:a}${vault:b}",
            "Authorization" },
        { "streamable_http", "https://a.example/mcp", "", "Authorization: Bearer  ${vault:x} ",
            nullptr },
        { "streamable_http", "https://a.example/mcp", "", "x-api-key: ${vault:key}", nullptr },
        // Query items and user info of the URL.
        { "streamable_http", "https://a.example/mcp?api_key=sk-live-1", "", "", "api_key" },
        { "streamable_http", "https://a.example/mcp?token=%24%7Bvault%3Ax%7D", "", "", nullptr },
        { "streamable_http", "https://a.example/mcp?page=2&access_token=abc#top", "", "",
            "access_token" },
        { "streamable_http", "https://a.example/mcp?page=2", "", "", nullptr },
        { "streamable_http", "https://ghp_live1@a.example/mcp", "", "", "https://a.example" },
        { "streamable_http", "https://me:hunter2@a.example/mcp", "", "", "https://a.example" },
        { "streamable_http", "https://me:${vault:pw}@a.example/mcp", "", "", nullptr },
        // Arguments of a local server, and options written into its command.
        { "stdio", "gh-mcp", "--token\nghp_live1", "", "--token" },
        { "stdio", "gh-mcp", "--token\n${vault:github}", "", nullptr },
        { "stdio", "gh-mcp", "--api-key=sk-live-1", "", "--api-key" },
        { "stdio", "gh-mcp", "--api-key=${vault:openai}", "", nullptr },
        { "stdio", "gh-mcp --password hunter2", "", "", "--password" },
        { "stdio", "curl-mcp", "-H\nAuthorization: Bearer ghp_live1", "", "Authorization" },
        { "stdio", "gh-mcp", "GITHUB_TOKEN=ghp_live1", "", "GITHUB_TOKEN" },
        { "stdio", "gh-mcp", "--endpoint=https://a.example/?key=1&secret=s", "", "key" },
        { "stdio", "gh-mcp", "--endpoint=https://a.example/?page=1&secret=s", "", "secret" },
        { "stdio", "gh-mcp", "--verbose\n--port\n8080\nserve", "", nullptr },
    };
    for (const auto& test : cases) {
        MCPServerForm form = validForm(QString::fromLatin1(test.transport));
        form.commandOrURL = QString::fromLatin1(test.commandOrURL);
        form.argsText = QString::fromLatin1(test.args);
        form.headersText = QString::fromLatin1(test.headers);
        const auto problem = form.validate();
        const std::string name
            = std::string(test.commandOrURL) + " | " + test.args + " | " + test.headers;
        if (!test.offending) {
            EXPECT_FALSE(problem) << name;
            continue;
        }
        ASSERT_TRUE(problem) << name;
        EXPECT_EQ(problem->kind, Kind::literalSecret) << name;
        EXPECT_EQ(problem->subject, QString::fromLatin1(test.offending)) << name;
    }
}
