#pragma once

#include "Core/RightPanel/ToolDisplay.h"
#include "Core/RightPanel/ToolPolicyStore.h"

#include <QList>
#include <QSet>
#include <QWidget>

class ModuleChipButton;
class VorixLabel;
class VorixLazyColumn;
namespace Vorix {
class UserDefaults;
}

// The toolkit's tools tab: the agent's tools split into server and device tools, each row with
// its symbol, risk dot, name, summary and three policy chips, and a risk legend. The view owns
// one policy store while it lives; a chip stores the policy and asks a device to follow it. Rows
// are kept per tool id across new lists and policy changes; only those in view are built.
class ToolkitToolsView : public QWidget
{
    Q_OBJECT

public:
    ToolkitToolsView(const QList<ToolDisplay>& tools, ToolPolicyStore::GrantAction grant,
        Vorix::UserDefaults& defaults, QWidget* parent = nullptr);

    void setTools(const QList<ToolDisplay>& tools);
    // The writes on their way (RightPanelWrite keys): the chips of a device tool whose grant is
    // on its way are greyed and take no press until it ended.
    void setWritesOnTheirWay(const QSet<QString>& writing);
    ToolPolicyStore* policyStore() const { return m_store; }

    // The chip of one policy in the row of a tool (by `ToolDisplay::id()`); null when absent.
    ModuleChipButton* chip(const QString& toolId, ToolPolicy policy) const;
    // Whether the row of a tool shows the device-grant note.
    bool showsGrantNote(const QString& toolId) const;

private:
    struct Section
    {
        QList<ToolDisplay> tools;
        VorixLabel* title = nullptr;
        VorixLabel* empty = nullptr;
        VorixLazyColumn* rows = nullptr;
    };

    void showTools();
    void showBusy(QWidget* row) const;
    QWidget* makeRow(const ToolDisplay& tool, QWidget* parent);
    QWidget* makeSection(bool local, Section& section);
    QWidget* rowOf(const QString& toolId) const;

    QList<ToolDisplay> m_tools;
    QSet<QString> m_writing;
    ToolPolicyStore::GrantAction m_grant;
    ToolPolicyStore* m_store = nullptr;
    VorixLabel* m_count = nullptr;
    Section m_server;
    Section m_local;
};
