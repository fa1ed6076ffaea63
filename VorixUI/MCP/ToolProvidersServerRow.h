#pragma once

#include "Core/MCP/MCPServerConfig.h"

#include <QWidget>

class QAction;
class QMenu;
class VorixBadge;
class VorixIconButton;
class VorixLabel;
class VorixSymbolView;

// One MCP server in the pane's list: transport icon, name with a transport badge, live state,
// command or URL (cut in the middle), notes, and an actions menu with Edit and Delete. The pane
// keeps rows and refills them with setConfig when the list changes.
class ToolProvidersServerRow : public QWidget
{
    Q_OBJECT
public:
    explicit ToolProvidersServerRow(const MCPServerConfig& config, QWidget* parent = nullptr);

    void setConfig(const MCPServerConfig& config);
    const MCPServerConfig& config() const { return m_config; }

    QAction* editAction() const { return m_edit; }
    QAction* deleteAction() const { return m_delete; }
    // While the server's delete is on its way its action is greyed and takes no press.
    void setDeleting(bool deleting);

    // The badge text of a transport: "stdio", "http", "sse", or the raw text.
    static QString transportLabel(const QString& transport);
    // The state line: tool count when connected, else the state's word.
    static QString stateText(const MCPLiveState& liveState);
    static QColor stateColor(MCPLiveState::State state);

Q_SIGNALS:
    void editRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    MCPServerConfig m_config;
    VorixSymbolView* m_icon = nullptr;
    VorixLabel* m_name = nullptr;
    VorixBadge* m_badge = nullptr;
    QWidget* m_dot = nullptr;
    VorixLabel* m_state = nullptr;
    VorixLabel* m_command = nullptr;
    VorixLabel* m_notes = nullptr;
    VorixIconButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_delete = nullptr;
};
