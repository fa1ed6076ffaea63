#pragma once

#include "API/VorixAPIClientFactory.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"
#include "support/ControlWalk.h"
#include "support/TestBackend.h"

#include <QDesktopServices>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace modulesOverBackend {

using namespace ControlWalk;

using VorixTest::BackendReply;
using VorixTest::RecordedRequest;

// Addresses the views would open in a browser go nowhere.
class NoBrowser : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl&) { }
};

// The right panel's module views over the loopback backend, with its data: every module route
// shows rows with their controls, tool providers and a vault of their own. Every write is held at
// `gate` until it is opened.
// What a press changed, laid out and shown: the module's update and the showing of new rows wait
// for the event loop's next turn.
inline void shown(ModulesPane* pane)
{
    pane->refresh();
    QCoreApplication::processEvents();
}

class ModulesOverBackend : public ::testing::Test
{
protected:
    VorixTest::TestBackend backend;
    WriteGate gate;
    NoBrowser browser;

    void SetUp() override
    {
        ShellModules::registerAll();
        for (const char* scheme : { "http", "https", "mailto" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
        serveData();
        for (const char* method : { "POST", "PUT", "PATCH", "DELETE" })
            backend.routePrefix(
                method, "/", [this](const RecordedRequest&) { return gate.pass(); });
    }

    // What every read of the modules gets.
    void serveData()
    {
        const auto answer = [this](const char* path, const char* json) {
            backend.route("GET", path, BackendReply::json(json));
        };
        answer("/api/agent/working-memory", R"({"items":[
            {"id":"t1","content":"Ship the notes","kind":"task","pinned_at":"2026-01-01T00:00:00Z",
             "metadata":{"type":"task","title":"Ship the notes","status":"active",
              "subtasks":[{"id":"a","title":"Draft","status":"active"}]}},
            {"id":"n1","content":"The staging host is build-3","pinned_at":"2026-01-01T00:00:00Z"}]})");
        answer("/api/agent/skills", R"({"skills":[{"name":"Travel planner","description":"Trips",
            "instructions":"Compare three options.","enabled":true,"priority":1}]})");
        answer("/api/devices/tools-summary", R"({"server_tools":[{"name":"web_search"}],
            "device_tools":[{"name":"local.fs.read","device_id":"d1"}],
            "devices":[{"device_id":"d1","device_name":"Workstation","ws_connected":true}]})");
        answer("/api/credits/balance", R"({"available":10})");
        // A cap in dollars: the usage view shows the spending cap's controls.
        answer("/api/credits/spending-cap",
            R"({"alert_threshold":0.8,"hard_stop":false,"monthly_limit_usd":25})");
        answer("/api/credits/config", "{}");
        answer("/api/heartbeat/summary", R"({"status":"quiet"})");
        answer("/api/heartbeat/tasks", R"({"tasks":[]})");
        answer("/api/agent/sessions/count", R"({"count":1})");
        answer("/health", R"({"status":"ok"})");
        answer("/api/cron/jobs", R"({"items":[{"job_id":"j1","name":"Digest","prompt":"Summarise",
            "enabled":true,"interval_seconds":3600}]})");
        answer("/api/attention/feed", R"({"items":[{"feed_id":"f1","source_id":"s1",
            "title":"Lunch?","interaction_type":"confirm"}],"pending_count":1})");
        answer("/api/tool-providers/mcp/servers", R"({"servers":[{"server_id":"files",
            "display_name":"files","transport":"stdio","command_or_url":"/usr/bin/files",
            "enabled":true,"live_state":{"state":"connected","tool_count":3}}]})");
        answer("/api/vault/health", R"({"status":"ok"})");
        answer("/api/vault/settings", "{}");
        answer("/api/vault/audit/me", R"({"items":[]})");
        answer(
            "/api/vault/credentials", R"([{"id":"c1","service":"github.com","username":"dev"}])");
    }

    void TearDown() override
    {
        gate.setOpen(true);
        for (const char* scheme : { "http", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        for (VorixSheet* sheet : openSheets())
            sheet->close();
    }

    std::unique_ptr<RightPanelController> controller()
    {
        const QUrl url = backend.baseUrl();
        auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t")),
            Vorix::VorixURLSessionAPI(url, QStringLiteral("t")));
        auto panel = std::make_unique<RightPanelController>(
            provider, nullptr, RightPanelSnapshot::placeholder());
        QCoro::waitFor(panel->refresh(false));
        return panel;
    }

    QStringList writeTargets() const
    {
        QStringList targets;
        for (const RecordedRequest& request : backend.requests()) {
            if (isWrite(request))
                targets << QString::fromUtf8(request.method + ' ' + request.target);
        }
        return targets;
    }

    int writes() const
    {
        int count = 0;
        for (const RecordedRequest& request : backend.requests())
            count += isWrite(request);
        return count;
    }

    // The tool providers and the vault of the latest pane, read from the backend.
    std::unique_ptr<ToolProvidersController> toolProviders;
    std::unique_ptr<VaultManagementController> vault;

    // What the user sees of `route`, fed by `panel` as the shell feeds it, with tool providers
    // and a vault of its own.
    std::unique_ptr<ModulesPane> paneFor(RightPanelController* panel, const AppRoute& route)
    {
        const Vorix::VorixURLSessionAPI api(backend.baseUrl(), QStringLiteral("t"));
        toolProviders = std::make_unique<ToolProvidersController>(
            std::make_shared<LiveToolProvidersServices>(api));
        vault = std::make_unique<VaultManagementController>(
            std::make_shared<LiveVaultManagementProvider>(api), backend.baseUrl().toString(),
            QStringLiteral("a"));
        QCoro::waitFor(toolProviders->refresh());
        QCoro::waitFor(vault->refresh());
        ModulesPane::Sources sources;
        sources.rightPanel = panel;
        sources.toolProviders = toolProviders.get();
        sources.vault = vault.get();
        auto pane = std::make_unique<ModulesPane>(
            sources, RightPanelActions::forControllers(panel, nullptr), route);
        pane->resize(420, 1400);
        pane->show();
        pane->refresh();
        return pane;
    }

    // The sheet of the right panel's modules a layout opens over `panel` (routes `routes`, opened
    // at `route`), with tool providers and a vault of its own, shown and active. It stays when
    // closed: the walks go on reading a sheet a press closed.
    QPointer<ModulesSheet> modulesSheet(RightPanelController* panel, ShellViewModel* model,
        const QList<AppRoute>& routes, const AppRoute& route)
    {
        paneFor(panel, route).reset();
        ModulesPane::Sources sources;
        sources.rightPanel = panel;
        sources.toolProviders = toolProviders.get();
        sources.vault = vault.get();
        QPointer<ModulesSheet> sheet = new ModulesSheet(model, sources, {}, routes, route);
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->resize(460, 1400);
        sheet->open();
        (void)QTest::qWaitForWindowActive(sheet);
        shown(sheet->pane());
        return sheet;
    }

    // Lets every write held at the gate go and waits until each has ended; holds the next ones.
    void letHeldWritesEnd()
    {
        gate.setOpen(true);
        (void)heldEventually([&] { return gate.held() == 0; });
        gate.setOpen(false);
    }

    // The requests a refresh of `panel` sends after the presses, taken in.
    void settle(RightPanelController* panel)
    {
        const qsizetype reads = backend.requests("/api/cron/jobs").size();
        QCoro::waitFor(panel->refresh(true));
        ASSERT_TRUE(
            heldEventually([&] { return backend.requests("/api/cron/jobs").size() > reads; }));
    }

    // A pane the walk opens, over a controller of its own.
    struct OpenPane
    {
        std::unique_ptr<RightPanelController> panel;
        std::unique_ptr<ModulesPane> pane;
    };
    // The walk's view of the pane `make` builds, made anew each time the walk opens it.
    ControlWalk::View paneView(
        OpenPane& open, std::function<std::unique_ptr<ModulesPane>(RightPanelController*)> make)
    {
        ControlWalk::View view;
        view.open = [this, &open, make]() -> QWidget* {
            open.panel = controller();
            open.pane = make(open.panel.get());
            return open.pane.get();
        };
        view.close = [&open] {
            open.pane.reset();
            open.panel.reset();
        };
        view.shown = [&open] { shown(open.pane.get()); };
        view.settle = [this, &open] { settle(open.panel.get()); };
        view.idle = [&open] { return !open.panel->isLoading(); };
        view.writes = [this] { return writeTargets(); };
        return view;
    }
};

} // namespace modulesOverBackend
