#pragma once

#include "Core/MCP/MCPImportSummary.h"
#include "Core/MCP/MCPServerConfig.h"
#include "Core/MCP/ToolProvidersController.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class MCPServerEditSheet;
class MCPServersJSONSheet;
class QAction;
class QToolButton;
class QVBoxLayout;
class ToolProvidersServerRow;
class VorixLabel;
class VorixLazyColumn;
class VorixSheet;

// The page on which the user manages the MCP tool servers the backend runs for the agent: the
// list with each server's transport and live state, the last error, adding one server or many
// from pasted JSON, editing and deleting. It holds presentation state only; every change goes
// through the controller, which outlives the pane. It refreshes the list each time it is shown.
class ToolProvidersPane : public QWidget
{
    Q_OBJECT
public:
    explicit ToolProvidersPane(ToolProvidersController* controller, QWidget* parent = nullptr);
    ~ToolProvidersPane() override;

    ToolProvidersController* controller() const { return m_controller; }

    void openAddSheet();
    void openEditSheet(const MCPServerConfig& config);
    void openImportSheet();
    // Starts the deletion at once: the row's menu asks for no confirmation.
    void deleteServer(const QString& serverID);

    // What is open, for tests and the toolkit panel.
    MCPServerEditSheet* addSheet() const { return m_addSheet; }
    MCPServerEditSheet* editSheet() const { return m_editSheet; }
    MCPServersJSONSheet* importSheet() const { return m_importSheet; }
    VorixSheet* importResultSheet() const { return m_importResult; }
    // The rows built (those in view), in list order.
    QList<ToolProvidersServerRow*> rows() const;
    QAction* addOneAction() const { return m_addOne; }
    QAction* addFromJSONAction() const { return m_addFromJSON; }

    // The result alert's message: the three counts.
    static QString summaryText(const MCPImportSummary& summary);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void updateTexts();
    // Redraws everything from the controller's state.
    void refresh();
    // The banner with the controller's error, worded in the language shown now.
    void showError();
    void syncRows();
    void showDeleting(ToolProvidersServerRow* row) const;
    void showImportResult(const MCPImportSummary& summary);
    // Saves through the controller: create for a new server, update for an edited one.
    void connectSave(MCPServerEditSheet* sheet);

    QPointer<ToolProvidersController> m_controller;
    VorixLabel* m_title = nullptr;
    VorixLabel* m_subtitle = nullptr;
    QToolButton* m_addButton = nullptr;
    QAction* m_addOne = nullptr;
    QAction* m_addFromJSON = nullptr;
    QWidget* m_banner = nullptr;
    VorixLabel* m_bannerText = nullptr;
    QWidget* m_loading = nullptr;
    VorixLabel* m_loadingText = nullptr;
    QWidget* m_empty = nullptr;
    VorixLabel* m_emptyTitle = nullptr;
    VorixLabel* m_emptyDescription = nullptr;
    QWidget* m_list = nullptr;
    VorixLazyColumn* m_rows = nullptr;
    // The servers the rows show.
    QList<MCPServerConfig> m_servers;

    QPointer<MCPServerEditSheet> m_addSheet;
    QPointer<MCPServerEditSheet> m_editSheet;
    QPointer<MCPServersJSONSheet> m_importSheet;
    QPointer<VorixSheet> m_importResult;
};
