#pragma once

#include "Shell/AppRoute.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Vault/VaultManagerView.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// How the user opens each sheet of the desktop layout. Header only: the shell tests and the
// accessibility-bus walk of the application (a program of its own) share it.
namespace VorixTest {

// One way the user opens a sheet of the desktop layout: its name and the steps.
struct SheetOpening
{
    QString name;
    std::function<void()> open;
};

// How to open every sheet of the desktop layout of the signed-in `window`, each the way the user
// does; `navigate` goes to a place as the shell's own controls do.
inline std::vector<SheetOpening> desktopSheetOpenings(
    QWidget* window, const std::function<void(const AppRoute&)>& navigate)
{
    return {
        { QStringLiteral("cron-editor"),
            [=] {
                navigate(AppRoute::dashboard());
                auto* card = window->findChild<CronJobsCard*>();
                ASSERT_NE(card, nullptr);
                card->openCreate();
            } },
        { QStringLiteral("attention-detail"),
            [=] {
                navigate(AppRoute::dashboard());
                auto* row = window->findChild<AttentionRow*>();
                ASSERT_NE(row, nullptr);
                row->openDetail();
            } },
        { QStringLiteral("attention-inbox"),
            [=] {
                navigate(AppRoute::dashboard());
                auto* dashboard = window->findChild<DashboardPanel*>();
                ASSERT_TRUE(dashboard && dashboard->showAllButton());
                dashboard->showAllButton()->click();
            } },
        { QStringLiteral("skill-editor"),
            [=] {
                navigate(AppRoute::toolkit(ToolkitTab::skills));
                auto* skills = window->findChild<ToolkitSkillsView*>();
                ASSERT_NE(skills, nullptr);
                skills->beginCreateSkill();
            } },
        { QStringLiteral("working-memory-editor"),
            [=] {
                navigate(AppRoute::workingMemory(WorkingMemoryTab::all));
                auto* panel = window->findChild<WorkingMemoryPanel*>();
                ASSERT_TRUE(panel && !panel->cards().isEmpty());
                panel->openEditor(panel->cards().first()->item());
            } },
        { QStringLiteral("mcp-add-server"),
            [=] {
                navigate(AppRoute::toolkit(ToolkitTab::mcp));
                auto* pane = window->findChild<ToolProvidersPane*>();
                ASSERT_NE(pane, nullptr);
                pane->openAddSheet();
            } },
        { QStringLiteral("mcp-import"),
            [=] {
                navigate(AppRoute::toolkit(ToolkitTab::mcp));
                auto* pane = window->findChild<ToolProvidersPane*>();
                ASSERT_NE(pane, nullptr);
                pane->openImportSheet();
            } },
        { QStringLiteral("vault-enrollment"),
            [=] {
                navigate(AppRoute::vault());
                auto* vault = window->findChild<VaultManagerView*>();
                ASSERT_NE(vault, nullptr);
                vault->openEnrollment();
            } },
        { QStringLiteral("vault-audit"),
            [=] {
                navigate(AppRoute::vault());
                auto* vault = window->findChild<VaultManagerView*>();
                ASSERT_NE(vault, nullptr);
                vault->openAudit();
            } },
    };
}

} // namespace VorixTest
