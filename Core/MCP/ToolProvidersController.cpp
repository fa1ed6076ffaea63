#include "ToolProvidersController.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/MCPImportCheck.h"
#include "Core/MCP/ToolProvidersServicing.h"

#include "API/VorixAPIError.h"
#include "Support/JsonHelpers.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using VorixL10n::Key;

namespace {

// Awaits a call and keeps its result in `out`, which outlives it (it sits in the caller's frame).
template <typename T> QCoro::Task<void> into(QCoro::Task<T> call, T* out)
{
    *out = co_await std::move(call);
}

template <typename T> QCoro::Task<void> into(QCoro::Task<T> call, std::optional<T>* out)
{
    *out = co_await std::move(call);
}

} // namespace

ToolProvidersController::ToolProvidersController(
    std::shared_ptr<ToolProvidersServicing> service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

ToolProvidersController::~ToolProvidersController() = default;

ToolProvidersController* ToolProvidersController::preview(QObject* parent)
{
    auto* controller = new ToolProvidersController(nullptr, parent);
    MCPServerConfig figma;
    figma.serverID = QStringLiteral("figma_desktop");
    figma.displayName = QStringLiteral("Figma Desktop");
    figma.transport = QString::fromUtf16(MCPTransport::streamableHTTP);
    figma.commandOrURL = QStringLiteral("http://127.0.0.1:3845/mcp");
    figma.notes = QStringLiteral("Design context from the open Figma file.");
    figma.liveState = { MCPLiveState::State::connected, 12 };

    MCPServerConfig dart;
    dart.serverID = QStringLiteral("dart");
    dart.displayName = QStringLiteral("Dart");
    dart.transport = QString::fromUtf16(MCPTransport::stdio);
    dart.commandOrURL = QStringLiteral("dart");
    dart.args = { QStringLiteral("mcp-server"), QStringLiteral("--experimental-mcp-server") };
    dart.liveState = { MCPLiveState::State::connected, 1 };

    MCPServerConfig github;
    github.serverID = QStringLiteral("github");
    github.displayName = QStringLiteral("GitHub");
    github.transport = QString::fromUtf16(MCPTransport::httpSSE);
    github.commandOrURL = QStringLiteral("https://mcp.github.example/sse");
    github.headers
        = { { QStringLiteral("Authorization"), QStringLiteral("Bearer ${vault:github_token}") } };
    github.liveState = { MCPLiveState::State::disconnected, 0 };

    MCPServerConfig notes;
    notes.serverID = QStringLiteral("local_notes");
    notes.displayName = QStringLiteral("Local notes");
    notes.transport = QString::fromUtf16(MCPTransport::stdio);
    notes.commandOrURL = QStringLiteral("/usr/local/bin/notes-mcp");
    notes.enabled = false;
    notes.liveState = { MCPLiveState::State::disabled, 0 };

    controller->m_servers = { figma, dart, github, notes };
    return controller;
}

void ToolProvidersController::setServers(QList<MCPServerConfig> servers)
{
    m_servers = std::move(servers);
    Q_EMIT serversChanged();
}

void ToolProvidersController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ToolProvidersController::setLastError(std::optional<UserErrorMessage> error, bool refusesInput)
{
    m_lastError = std::move(error);
    m_lastErrorRefusesInput = m_lastError && refusesInput;
    Q_EMIT lastErrorChanged();
}

void ToolProvidersController::dismissError(const QString& shown)
{
    if (lastError() == shown)
        setLastError(std::nullopt);
}

QCoro::Task<void> ToolProvidersController::refresh()
{
    if (!m_service)
        co_return;
    QPointer<ToolProvidersController> self(this);
    const auto service = m_service;
    setLoading(true);
    if (m_lastError)
        setLastError(std::nullopt);
    std::exception_ptr failure;
    QList<MCPServerConfig> servers;
    try {
        servers = co_await service->listServers();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const UserErrorMessage message = UserErrorText::explain(failure);
        if (m_lastError != message)
            setLastError(message);
    } else if (servers != m_servers) {
        setServers(std::move(servers));
    }
    setLoading(false);
}

QCoro::Task<ToolProvidersController::CallEnd> ToolProvidersController::perform(
    QCoro::Task<void> call)
{
    QPointer<ToolProvidersController> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return CallEnd::ownerGone;
    if (failure) {
        setLastError(UserErrorText::explain(failure));
        co_return CallEnd::failed;
    }
    co_return CallEnd::succeeded;
}

QCoro::Task<bool> ToolProvidersController::create(MCPServerConfig config)
{
    if (!m_service)
        co_return true;
    std::optional<MCPServerConfig> created;
    const CallEnd end
        = co_await perform(into(m_service->createServer(std::move(config)), &created));
    if (end != CallEnd::succeeded)
        co_return end != CallEnd::failed;
    QList<MCPServerConfig> servers = m_servers;
    servers.append(std::move(*created));
    setServers(std::move(servers));
    co_return true;
}

QCoro::Task<bool> ToolProvidersController::update(MCPServerConfig config)
{
    if (!m_service)
        co_return true;
    std::optional<MCPServerConfig> updated;
    const CallEnd end
        = co_await perform(into(m_service->updateServer(std::move(config)), &updated));
    if (end != CallEnd::succeeded)
        co_return end != CallEnd::failed;
    QList<MCPServerConfig> servers = m_servers;
    const auto found = std::find_if(servers.begin(), servers.end(),
        [&](const MCPServerConfig& s) { return s.serverID == updated->serverID; });
    if (found != servers.end())
        *found = std::move(*updated);
    else
        servers.append(std::move(*updated));
    setServers(std::move(servers));
    co_return true;
}

QCoro::Task<bool> ToolProvidersController::deleteServer(QString serverID)
{
    if (!m_service || m_deleting.contains(serverID))
        co_return true;
    m_deleting.insert(serverID);
    Q_EMIT deletingChanged();
    const CallEnd end = co_await perform(m_service->deleteServer(serverID));
    if (end == CallEnd::ownerGone)
        co_return true;
    m_deleting.remove(serverID);
    Q_EMIT deletingChanged();
    if (end != CallEnd::succeeded)
        co_return false;
    QList<MCPServerConfig> servers = m_servers;
    servers.removeIf([&](const MCPServerConfig& s) { return s.serverID == serverID; });
    setServers(std::move(servers));
    co_return true;
}

QCoro::Task<std::optional<MCPImportSummary>> ToolProvidersController::importJSON(
    QString text, QString conflictStrategy)
{
    if (!m_service) {
        setLastError(UserErrorMessage::keyed(Key::mcpErrorNoService));
        co_return std::nullopt;
    }
    const auto parsed = Vorix::Json::parse(text.toUtf8());
    if (!parsed || !parsed->isObject()) {
        setLastError(UserErrorMessage::keyed(Key::mcpErrorParse), true);
        co_return std::nullopt;
    }
    const QJsonObject document = parsed->toObject();
    if (const auto problem = MCPImportCheck::firstProblem(document)) {
        switch (problem->kind) {
        case MCPImportProblem::Kind::shape:
            setLastError(UserErrorMessage::keyed(Key::mcpErrorImportShape,
                             { { QStringLiteral("server"), problem->server } }),
                true);
            break;
        case MCPImportProblem::Kind::insecureURL:
            setLastError(UserErrorMessage::keyed(Key::mcpErrorImportInsecureUrl,
                             { { QStringLiteral("server"), problem->server } }),
                true);
            break;
        case MCPImportProblem::Kind::literalSecret:
            setLastError(UserErrorMessage::keyed(Key::mcpErrorImportLiteralSecret,
                             { { QStringLiteral("server"), problem->server },
                                 { QStringLiteral("name"), problem->name },
                                 { QStringLiteral("reference"),
                                     QStringLiteral("${vault:credential_name}") } }),
                true);
            break;
        }
        co_return std::nullopt;
    }

    QJsonObject reply;
    const CallEnd end
        = co_await perform(into(m_service->importServers(document, conflictStrategy), &reply));
    if (end != CallEnd::succeeded)
        co_return std::nullopt;
    const MCPImportSummary summary = MCPImportSummary::fromReply(reply);
    co_await refresh();
    co_return summary;
}
