#pragma once

#include "Core/MCP/MCPImportSummary.h"
#include "Core/MCP/MCPServerConfig.h"

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class ToolProvidersServicing;

// The user's MCP tool servers as the pane shows them: the list in the backend's order, whether a
// refresh is running, and the text of the last failure. A GUI-thread object; each operation
// awaits the backend and applies its result when the reply arrives, so operations started close
// together apply in reply order. Without a service (no usable backend) every action does nothing,
// and an import says why.
class ToolProvidersController : public QObject
{
    Q_OBJECT
public:
    explicit ToolProvidersController(
        std::shared_ptr<ToolProvidersServicing> service, QObject* parent = nullptr);
    ~ToolProvidersController() override;

    // A controller without a backend, holding a few realistic servers, for previews and tests.
    static ToolProvidersController* preview(QObject* parent = nullptr);

    const QList<MCPServerConfig>& servers() const { return m_servers; }
    bool isLoading() const { return m_isLoading; }
    // Kept as the failure's kind and worded when read: read it when showing it, and again when the
    // language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }
    // Whether `lastError` refuses what the user gave (a document that does not parse or names a
    // server wrongly), rather than a failure to reach or change the backend.
    bool lastErrorRefusesInput() const { return m_lastErrorRefusesInput; }
    bool hasService() const { return m_service != nullptr; }

    // Reloads the list. Publishes only what changed: an equal reply leaves `servers` untouched.
    QCoro::Task<void> refresh();
    // Each returns false exactly when the backend call failed; `lastError` then says why. Without
    // a service they do nothing and return true.
    QCoro::Task<bool> create(MCPServerConfig config);
    QCoro::Task<bool> update(MCPServerConfig config);
    // A server's delete goes out once: while it is on its way another for the same server sends
    // nothing (and returns true), and isDeleting says so, for the control that asked to show it.
    QCoro::Task<bool> deleteServer(QString serverID);
    bool isDeleting(const QString& serverID) const { return m_deleting.contains(serverID); }
    // Sends a pasted `mcpServers` document. Returns the backend's summary after refreshing the
    // list, or nothing when the text is not a JSON object, a server in it carries a literal
    // secret, there is no service, or the request failed; nothing is sent or changed then, and
    // `lastError` says why.
    QCoro::Task<std::optional<MCPImportSummary>> importJSON(QString text, QString conflictStrategy);
    // Takes `lastError` away when it is still the given text: the user closed the place that
    // showed it (an import sheet cancelled), so it no longer describes anything on screen. A
    // newer failure stays.
    void dismissError(const QString& shown);

Q_SIGNALS:
    void serversChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    // A delete started or ended (see isDeleting).
    void deletingChanged();

private:
    enum class CallEnd { succeeded, failed, ownerGone };
    // Awaits one backend call; a failure becomes `lastError`. After `ownerGone` the controller
    // must not be touched.
    QCoro::Task<CallEnd> perform(QCoro::Task<void> call);

    void setServers(QList<MCPServerConfig> servers);
    void setLoading(bool loading);
    void setLastError(std::optional<UserErrorMessage> error, bool refusesInput = false);

    std::shared_ptr<ToolProvidersServicing> m_service;
    QList<MCPServerConfig> m_servers;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
    bool m_lastErrorRefusesInput = false;
    QSet<QString> m_deleting;
};
