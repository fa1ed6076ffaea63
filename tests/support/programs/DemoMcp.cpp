// The MCP tool servers of the demo deployment: a list the user can add to, edit, switch off,
// delete and import into. Imports are checked whole before anything is stored, so a document
// either lands with its per-server outcomes or changes nothing.
#include "DemoArea.h"
#include "support/TestBackend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <memory>
#include <mutex>

using namespace VorixTest;

namespace {

// The list, creation and import routes hang on this path; a single server is this path, a slash
// and its identifier, which idFromPath cuts off by length.
const QByteArray kServers = "/api/tool-providers/mcp/servers";

// The five handlers share one of these; each holds the mutex while it reads or changes servers. A
// server_id occurs once in the list, so the first match of indexOf is the only one.
struct McpState
{
    std::mutex mutex;
    QList<QJsonObject> servers; // in creation order
};

BackendReply json(const QJsonObject& object, int status = 200)
{
    return BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

BackendReply detail(const QString& text, int status)
{
    return json(QJsonObject { { QStringLiteral("detail"), text } }, status);
}

// UTC with milliseconds, such as "2026-11-02T09:14:05.120Z", the form the initial servers'
// created_at also has.
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QJsonObject liveState(const QString& state, int tools)
{
    return { { QStringLiteral("state"), state }, { QStringLiteral("tool_count"), tools } };
}

// A plausible live state: a switched-off server is disabled, anything else connects with a tool
// count derived from its identifier so it stays the same across edits.
QJsonObject liveStateFor(const QJsonObject& server)
{
    // A missing or non-boolean "enabled" counts as switched on.
    if (!server.value(QStringLiteral("enabled")).toBool(true))
        return liveState(QStringLiteral("disabled"), 0);
    const QString id = server.value(QStringLiteral("server_id")).toString();
    // The remainder is 0 to 16, so the count is 1 to 17: a hash of 35 gives 35 % 17 + 1 = 2. A
    // connected server never shows zero tools.
    return liveState(QStringLiteral("connected"), int(qHash(id) % 17) + 1);
}

// Completes `extra`, taken by value, into a full entry. Identity, stamps and live state overwrite
// what it holds, while args, env, headers and enabled are filled in only where absent, so a caller
// lists just what differs from the defaults.
QJsonObject server(const QString& id, const QString& name, const QString& transport,
    const QString& commandOrURL, QJsonObject extra, const QJsonObject& live)
{
    extra.insert(QStringLiteral("server_id"), id);
    extra.insert(QStringLiteral("display_name"), name);
    extra.insert(QStringLiteral("transport"), transport);
    extra.insert(QStringLiteral("command_or_url"), commandOrURL);
    if (!extra.contains(QStringLiteral("args")))
        extra.insert(QStringLiteral("args"), QJsonArray());
    if (!extra.contains(QStringLiteral("env")))
        extra.insert(QStringLiteral("env"), QJsonObject());
    if (!extra.contains(QStringLiteral("headers")))
        extra.insert(QStringLiteral("headers"), QJsonObject());
    if (!extra.contains(QStringLiteral("enabled")))
        extra.insert(QStringLiteral("enabled"), true);
    // Fixed stamps keep the initial list the same at each start; stored() sets real ones from the
    // first edit on.
    extra.insert(QStringLiteral("created_at"), QStringLiteral("2026-11-02T09:14:05.120Z"));
    extra.insert(QStringLiteral("updated_at"), QStringLiteral("2026-12-01T16:40:00Z"));
    extra.insert(QStringLiteral("live_state"), live);
    return extra;
}

// The live states are set by hand here and need not agree with liveStateFor: "dart" is enabled yet
// disconnected. Once such a server is edited, stored() works its state out anew, so "dart" turns
// connected and the tool count of another may change.
QList<QJsonObject> initialServers()
{
    return {
        server(QStringLiteral("figma_desktop"), QStringLiteral("Figma Desktop"),
            QStringLiteral("streamable_http"), QStringLiteral("http://127.0.0.1:3845/mcp"),
            { { QStringLiteral("notes"),
                QStringLiteral("Design context from the file open in the Figma app.") } },
            liveState(QStringLiteral("connected"), 12)),
        server(QStringLiteral("github"), QStringLiteral("GitHub"),
            QStringLiteral("streamable_http"), QStringLiteral("https://api.githubcopilot.com/mcp/"),
            { { QStringLiteral("headers"),
                  QJsonObject { { QStringLiteral("Authorization"),
                      QStringLiteral("Bearer ${vault:github_token}") } } },
                { QStringLiteral("vault_token_ref"), QStringLiteral("github_token") },
                { QStringLiteral("safety_level_override"), QStringLiteral("cautious") } },
            liveState(QStringLiteral("connected"), 38)),
        server(QStringLiteral("dart"), QStringLiteral("Dart"), QStringLiteral("stdio"),
            QStringLiteral("dart"),
            { { QStringLiteral("args"),
                QJsonArray { QStringLiteral("mcp-server"),
                    QStringLiteral("--experimental-mcp-server"),
                    QStringLiteral("--force-roots-fallback") } } },
            liveState(QStringLiteral("disconnected"), 0)),
        server(QStringLiteral("filesystem"), QStringLiteral("Project files"),
            QStringLiteral("stdio"), QStringLiteral("npx"),
            { { QStringLiteral("args"),
                  QJsonArray { QStringLiteral("-y"),
                      QStringLiteral("@modelcontextprotocol/server-filesystem"),
                      QStringLiteral("/home/demo/projects") } },
                { QStringLiteral("enabled"), false },
                { QStringLiteral("notes"), QStringLiteral("Read access to the demo projects.") } },
            liveState(QStringLiteral("disabled"), 0)),
    };
}

// The anchors make the pattern cover the whole text: 1 to 32 characters, the first a lower-case
// letter. "git_2" passes; "2git", "Git" and an empty text do not.
bool validServerID(const QString& id)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,31}")));
    return pattern.match(id).hasMatch();
}

// Plain http only to this machine, judged on the parsed host.
bool acceptableURL(const QString& text)
{
    // Strict mode reports a malformed URL as invalid instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    // User info is refused because it stands before the host and can look like one: with
    // "localhost" as the user name, the real host is what follows the '@'.
    if (!url.isValid() || !url.userInfo().isEmpty() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    // QUrl gives the scheme and host in lower case and an IPv6 host without its brackets, so plain
    // comparisons are enough.
    return url.scheme() == u"http"
        && (url.host() == u"127.0.0.1" || url.host() == u"localhost" || url.host() == u"::1");
}

// Why a configuration body cannot be stored; empty when it can.
QString problemWith(const QJsonObject& body)
{
    // Returns the first problem found. These four must be strings with more than blanks before the
    // checks below read them; the trimming serves the test only, and the value is stored as sent.
    for (const char* key : { "server_id", "display_name", "transport", "command_or_url" }) {
        if (!body.value(QLatin1String(key)).isString()
            || body.value(QLatin1String(key)).toString().trimmed().isEmpty())
            return QStringLiteral("%1 is required").arg(QLatin1String(key));
    }
    if (!validServerID(body.value(QStringLiteral("server_id")).toString()))
        return QStringLiteral("server_id must match ^[a-z][a-z0-9_]{0,31}$");
    const QString transport = body.value(QStringLiteral("transport")).toString();
    if (transport != u"stdio" && transport != u"streamable_http" && transport != u"http_sse")
        return QStringLiteral("unknown transport %1").arg(transport);
    // For stdio the member holds a command, so the URL rule applies only to the two remote
    // transports.
    if (transport != u"stdio"
        && !acceptableURL(body.value(QStringLiteral("command_or_url")).toString()))
        return QStringLiteral("url must be https (plain http only for loopback)");
    return {};
}

// The stored form of a configuration body: only the known members, with the backend's own.
QJsonObject stored(const QJsonObject& body, const QJsonObject* previous)
{
    // The new form replaces the old one and is not merged with it: an edit that leaves out "notes"
    // removes them. Of `previous`, which is null for a new server, only created_at carries over.
    // Members outside the list, such as a live_state sent by the client, are dropped.
    QJsonObject result;
    for (const char* key : { "server_id", "display_name", "transport", "command_or_url", "args",
             "env", "headers", "enabled", "vault_token_ref", "safety_level_override", "notes" }) {
        if (body.contains(QLatin1String(key)))
            result.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    const QString stamp = now();
    result.insert(QStringLiteral("created_at"),
        previous ? previous->value(QStringLiteral("created_at")).toString() : stamp);
    result.insert(QStringLiteral("updated_at"), stamp);
    // Comes after the copying, since liveStateFor reads "enabled" and "server_id" from the result.
    result.insert(QStringLiteral("live_state"), liveStateFor(result));
    return result;
}

// Gives the position in the list, or -1 when no server has the identifier. A position holds only
// while the caller keeps the lock and the list is unchanged.
qsizetype indexOf(const QList<QJsonObject>& servers, const QString& id)
{
    for (qsizetype i = 0; i < servers.size(); ++i) {
        if (servers[i].value(QStringLiteral("server_id")).toString() == id)
            return i;
    }
    return -1;
}

// Skips the prefix and its slash, so a path ending in "/servers/github" gives "github". Only for
// requests of the routes registered with that prefix, since the text before it is not checked.
QString idFromPath(const RecordedRequest& request)
{
    return QUrl::fromPercentEncoding(request.path.mid(kServers.size() + 1));
}

// The identifier an imported entry gets: its name folded to the identifier alphabet.
QString serverIDFor(const QString& inputName)
{
    QString id;
    // A run of other characters becomes a single underscore: "My Server (v2)" gives
    // "my_server_v2_". Different names can meet in one identifier, as "My App" and "my-app" both
    // give "my_app".
    for (const QChar c : inputName.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            id.append(c);
        else if (!id.endsWith(u'_'))
            id.append(u'_');
    }
    // The first character must be a letter: "3D Tools" gives "mcp_3d_tools" and an empty name
    // "mcp_". The prefix goes on before the cut to 32, so the result stays within the limit and
    // passes validServerID.
    if (id.isEmpty() || !(id.at(0) >= u'a' && id.at(0) <= u'z'))
        id.prepend(QStringLiteral("mcp_"));
    return id.left(32);
}

// One line of the import report. Identifier, code and message are left out when empty, so a client
// must expect them to be absent.
QJsonObject result(const QString& name, const QString& status, const QString& id = {},
    const QString& code = {}, const QString& message = {}, bool replaced = false)
{
    QJsonObject object { { QStringLiteral("input_name"), name },
        { QStringLiteral("status"), status }, { QStringLiteral("replaced"), replaced } };
    if (!id.isEmpty())
        object.insert(QStringLiteral("server_id"), id);
    if (!code.isEmpty())
        object.insert(QStringLiteral("code"), code);
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    return object;
}

// An imported entry as a configuration body: "command" (with "args", "env") makes a local
// subprocess; "url" (with "headers") a remote server, "type": "sse" choosing the legacy transport.
std::optional<QJsonObject> bodyFor(const QString& id, const QString& name, const QJsonObject& entry)
{
    // Import documents say "disabled" where the stored form says "enabled", so the value is turned
    // round; an entry without it is switched on.
    QJsonObject body { { QStringLiteral("server_id"), id },
        { QStringLiteral("display_name"), name },
        { QStringLiteral("enabled"), !entry.value(QStringLiteral("disabled")).toBool(false) } };
    const QString type = entry.value(QStringLiteral("type")).toString();
    // With both members present, "command" wins and "url" is ignored. An empty command still
    // passes here, and problemWith then refuses it.
    if (entry.value(QStringLiteral("command")).isString()) {
        body.insert(QStringLiteral("transport"), QStringLiteral("stdio"));
        body.insert(QStringLiteral("command_or_url"), entry.value(QStringLiteral("command")));
        // A value of the wrong type converts to an empty list or object, so it is dropped without
        // failing the entry.
        body.insert(QStringLiteral("args"), entry.value(QStringLiteral("args")).toArray());
        body.insert(QStringLiteral("env"), entry.value(QStringLiteral("env")).toObject());
        body.insert(QStringLiteral("headers"), QJsonObject());
    } else if (entry.value(QStringLiteral("url")).isString()) {
        body.insert(QStringLiteral("transport"),
            type == u"sse" ? QStringLiteral("http_sse") : QStringLiteral("streamable_http"));
        body.insert(QStringLiteral("command_or_url"), entry.value(QStringLiteral("url")));
        body.insert(QStringLiteral("args"), QJsonArray());
        body.insert(QStringLiteral("env"), QJsonObject());
        body.insert(QStringLiteral("headers"), entry.value(QStringLiteral("headers")).toObject());
    } else {
        // No way to reach a server was given; the import reports this as missing_command_or_url.
        return std::nullopt;
    }
    return body;
}

void install(TestBackend& backend)
{
    // The handlers own the state together, so it outlives this function. Another call of install
    // would start from the initial servers again.
    auto state = std::make_shared<McpState>();
    state->servers = initialServers();

    backend.route("GET", kServers, [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        QJsonArray list;
        for (const QJsonObject& s : state->servers)
            list.append(s);
        return json({ { QStringLiteral("servers"), list } });
    });

    backend.route("POST", kServers, [state](const RecordedRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // Looks at the body alone, so it runs before the lock is taken.
        if (const QString problem = problemWith(body); !problem.isEmpty())
            return detail(problem, 422);
        // One lock covers the search and the append, so two requests with the same identifier
        // cannot both be stored.
        std::lock_guard lock(state->mutex);
        if (indexOf(state->servers, body.value(QStringLiteral("server_id")).toString()) >= 0)
            return detail(QStringLiteral("server_id already exists"), 409);
        const QJsonObject created = stored(body, nullptr);
        state->servers.append(created);
        return json(created, 201);
    });

    backend.routePrefix("PUT", kServers + '/', [state](const RecordedRequest& request) {
        const QString id = idFromPath(request);
        QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // An edit cannot rename a server: the identifier in the body must repeat the one in the
        // path. That also keeps identifiers unique without another search.
        if (body.value(QStringLiteral("server_id")).toString() != id)
            return detail(QStringLiteral("server_id does not match the path"), 422);
        if (const QString problem = problemWith(body); !problem.isEmpty())
            return detail(problem, 422);
        std::lock_guard lock(state->mutex);
        const qsizetype at = indexOf(state->servers, id);
        if (at < 0)
            return detail(QStringLiteral("mcp server not found"), 404);
        const QJsonObject updated = stored(body, &state->servers[at]);
        // Replaced in place, so an edited server keeps its position in the list.
        state->servers[at] = updated;
        return json(updated);
    });

    backend.routePrefix("DELETE", kServers + '/', [state](const RecordedRequest& request) {
        const QString id = idFromPath(request);
        std::lock_guard lock(state->mutex);
        const qsizetype at = indexOf(state->servers, id);
        if (at < 0)
            return detail(QStringLiteral("mcp server not found"), 404);
        state->servers.removeAt(at);
        return json({ { QStringLiteral("deleted"), true } });
    });

    backend.route("POST", kServers + "/import", [state](const RecordedRequest& request) {
        const QJsonObject document = QJsonDocument::fromJson(request.body).object();
        const QJsonValue list = document.value(QStringLiteral("mcpServers"));
        if (!list.isObject())
            return detail(QStringLiteral("mcpServers must be an object"), 422);
        const QString strategy = document.value(QStringLiteral("conflict_strategy")).toString();
        // The strategy has no default: a document without one is refused before any entry is read.
        if (strategy != u"skip" && strategy != u"replace")
            return detail(QStringLiteral("conflict_strategy must be skip or replace"), 422);

        // Held from the copy to the final store; otherwise an edit made in between would be
        // overwritten by the copy.
        std::lock_guard lock(state->mutex);
        // Work on a copy and store it whole at the end.
        QList<QJsonObject> servers = state->servers;
        QJsonArray results;
        int imported = 0, skipped = 0, failed = 0;
        const QJsonObject entries = list.toObject();
        // QJsonObject keeps its keys sorted, so results and newly added servers follow the order
        // of the names, not that of the document.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QString name = it.key();
            const QString id = serverIDFor(name);
            // An entry that is not an object is reported just like one with neither command nor
            // url.
            const auto body
                = it.value().isObject() ? bodyFor(id, name, it.value().toObject()) : std::nullopt;
            if (!body) {
                ++failed;
                results.append(result(name, QStringLiteral("failed"), {},
                    QStringLiteral("missing_command_or_url"),
                    QStringLiteral("an entry needs a \"command\" or a \"url\"")));
                continue;
            }
            // The identifier made from the name is valid by now, but a blank name, an empty
            // command or a refused URL is still caught here. Only this entry fails; the others go
            // on.
            if (const QString problem = problemWith(*body); !problem.isEmpty()) {
                ++failed;
                results.append(
                    result(name, QStringLiteral("failed"), {}, QStringLiteral("invalid"), problem));
                continue;
            }
            // Searches the working copy, so an earlier entry of the same document counts too: with
            // "My App" and "my-app", "skip" keeps the first and "replace" keeps the second.
            const qsizetype at = indexOf(servers, id);
            if (at >= 0 && strategy == u"skip") {
                ++skipped;
                results.append(result(name, QStringLiteral("skipped"), id,
                    QStringLiteral("already_exists"), QStringLiteral("server_id already exists")));
                continue;
            }
            // Each entry raises exactly one of the three counters, so together they equal the
            // number of results.
            ++imported;
            if (at >= 0)
                servers[at] = stored(*body, &servers[at]);
            else
                servers.append(stored(*body, nullptr));
            // `at` was found before the append, so it still tells a replaced server from a new
            // one.
            results.append(result(name, QStringLiteral("imported"), id, {}, {}, at >= 0));
        }
        state->servers = servers;
        return json(
            { { QStringLiteral("imported"), imported }, { QStringLiteral("skipped"), skipped },
                { QStringLiteral("failed"), failed }, { QStringLiteral("results"), results } });
    });
}

} // namespace

// Construction only records the name and the function; the routes and the state are made when
// DemoArea::installAll runs.
static const DemoArea area("mcp", &install);
