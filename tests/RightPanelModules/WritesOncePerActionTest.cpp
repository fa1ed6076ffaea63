#include "API/VorixAPIClientFactory.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Shell/ShellModules.h"
#include "support/ControlWalk.h"
#include "support/TestBackend.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

// Every control of the right panel's views pressed twice while its write is held at the backend
// starts one request (see ControlWalk): every module route is walked, with tool providers and a
// vault of its own.

namespace writesOnce {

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

// Every route the module view shows: each kind with each value it carries. Settings have views
// of their own, outside the module view.
QList<AppRoute> moduleRoutes()
{
    using Kind = AppRoute::Kind;
    QList<AppRoute> routes;
    for (int kind = 0; kind <= int(Kind::browserTools); ++kind) {
        switch (Kind(kind)) {
        case Kind::dashboard:
            routes << AppRoute::dashboard();
            break;
        case Kind::workingMemory:
            for (const WorkingMemoryTab tab : { WorkingMemoryTab::all, WorkingMemoryTab::active,
                     WorkingMemoryTab::overdue, WorkingMemoryTab::completed })
                routes << AppRoute::workingMemory(tab);
            break;
        case Kind::toolkit:
            for (const ToolkitTab tab : { ToolkitTab::tools, ToolkitTab::skills, ToolkitTab::mcp })
                routes << AppRoute::toolkit(tab);
            break;
        case Kind::usage:
            for (const UsageMode mode :
                { UsageMode::default_, UsageMode::fullPage, UsageMode::limitReached })
                routes << AppRoute::usage(mode);
            break;
        case Kind::settings:
            break;
        case Kind::knowledge:
            routes << AppRoute::knowledge();
            break;
        case Kind::vault:
            routes << AppRoute::vault();
            break;
        case Kind::heartbeat:
            routes << AppRoute::heartbeat();
            break;
        case Kind::localExecutor:
            routes << AppRoute::localExecutor();
            break;
        case Kind::browserTools:
            routes << AppRoute::browserTools();
            break;
        }
    }
    return routes;
}

class WritesOncePerAction : public ::testing::Test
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
        for (const char* method : { "POST", "PUT", "PATCH", "DELETE" })
            backend.routePrefix(
                method, "/", [this](const RecordedRequest&) { return gate.pass(); });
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

    // The requests a refresh of `panel` sends after the presses, taken in.
    void settle(RightPanelController* panel)
    {
        const qsizetype reads = backend.requests("/api/cron/jobs").size();
        QCoro::waitFor(panel->refresh(true));
        ASSERT_TRUE(
            heldEventually([&] { return backend.requests("/api/cron/jobs").size() > reads; }));
    }
};

// What a press changed, laid out and shown: the module's update and the showing of new rows wait
// for the event loop's next turn.
void shown(ModulesPane* pane)
{
    pane->refresh();
    QCoreApplication::processEvents();
}

} // namespace writesOnce

using namespace writesOnce;

TEST_F(WritesOncePerAction, EveryControlOfTheViewsSendsOneWritePerPress)
{
    ControlWalk::Reach reach;
    const QList<AppRoute> routes = moduleRoutes();
    for (qsizetype routeIndex = 0; routeIndex < routes.size(); ++routeIndex) {
        std::unique_ptr<RightPanelController> panel;
        std::unique_ptr<ModulesPane> pane;
        ControlWalk::View view;
        view.open = [&]() -> QWidget* {
            panel = controller();
            pane = paneFor(panel.get(), routes[routeIndex]);
            return pane.get();
        };
        view.close = [&] {
            pane.reset();
            panel.reset();
        };
        view.shown = [&] { shown(pane.get()); };
        view.settle = [&] { settle(panel.get()); };
        view.idle = [&] { return !panel->isLoading(); };
        view.writes = [&] { return writeTargets(); };
        ControlWalk::walk(view, gate,
            "route " + routes[routeIndex].routeID().toStdString() + " "
                + std::to_string(routeIndex),
            reach);
        if (HasFatalFailure())
            return;
    }
    // The walk reached the forms that stay open until the backend took them.
    for (const char* form : { "CronJobEditorSheet", "SkillEditorSheet", "WorkingMemoryEditSheet",
             "MCPServerEditSheet", "MCPServersJSONSheet", "VaultEnrollmentSheet" })
        EXPECT_TRUE(reach.savedFrom.contains(QLatin1String(form))) << form << " not reached";
    // ... and the controls that write at a press: the spending cap's, the feedback's, and the
    // actions of the menus built when they open.
    const QString wrote = reach.wroteFrom.join(QLatin1Char('\n'));
    for (const char* control :
        { "usageThreshold-", "usageHardStop", "usageUnlock", "feedbackSend", "context menu" })
        EXPECT_TRUE(wrote.contains(QLatin1String(control))) << control << " not reached";
}

// The working memory panel is built anew (a language change) while a pin is held at the backend:
// the new pin field is busy until the pin ended, so the text goes out once; once the backend
// took it the field is empty, once it refused it the text is there to be pinned again.
TEST_F(WritesOncePerAction, APinOnItsWayWhileThePanelIsBuiltAnewGoesOutOnce)
{
    for (const int answer : { 200, 400 }) {
        const std::string where = "answered " + std::to_string(answer);
        gate.setOpen(false);
        auto panel = controller();
        auto pane = paneFor(panel.get(), AppRoute::workingMemory(WorkingMemoryTab::all));
        const auto pinField = [&]() -> VorixSearchField* {
            for (auto* field :
                pane->findChildren<VorixSearchField*>(WorkingMemoryPanel::pinFieldName())) {
                if (field->isVisibleTo(pane.get()))
                    return field;
            }
            return nullptr;
        };
        QPointer<VorixSearchField> field = pinField();
        ASSERT_TRUE(field) << where;
        const int before = writes();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; })) << where;

        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(pane->modulesView(), &change);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shown(pane.get());
        ASSERT_TRUE(heldEventually([&] { return !field && pinField(); }))
            << where << ": the panel was built anew";
        const QPointer<VorixSearchField> again = pinField();
        const QPointer<VorixSecondaryButton> pinButton
            = again->parentWidget()->findChild<VorixSecondaryButton*>();
        ASSERT_TRUE(pinButton) << where;
        EXPECT_FALSE(pinButton->isEnabled()) << where << ": busy while the pin is held";
        if (again->text().isEmpty())
            QTest::keyClicks(again->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(again->lineEdit(), Qt::Key_Return);
        pinButton->click();

        gate.setOpen(true, answer);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !panel->isLoading() && pinButton && pinButton->isEnabled();
        })) << where;
        settle(panel.get());
        EXPECT_EQ(writes() - before, 1) << where;
        ASSERT_TRUE(again) << where;
        EXPECT_EQ(again->text(), answer == 200 ? QString() : QStringLiteral("Buy oat milk"))
            << where;
        EXPECT_FALSE(again->lineEdit()->isReadOnly()) << where;
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A pin held at the backend while the user opens another module and comes back: once the backend
// took it the pin field built again is empty, once it refused it the text is there to be pinned
// again, though no pin field was shown when the answer came.
TEST_F(WritesOncePerAction, APinThatEndsWhileAnotherModuleIsOpenEndsInThePinFieldBuiltAgain)
{
    for (const int answer : { 200, 400 }) {
        const std::string where = "answered " + std::to_string(answer);
        gate.setOpen(false);
        auto panel = controller();
        const AppRoute workingMemory = AppRoute::workingMemory(WorkingMemoryTab::all);
        auto pane = paneFor(panel.get(), workingMemory);
        const auto pinField = [&]() -> VorixSearchField* {
            for (auto* field :
                pane->findChildren<VorixSearchField*>(WorkingMemoryPanel::pinFieldName())) {
                if (field->isVisibleTo(pane.get()))
                    return field;
            }
            return nullptr;
        };
        ASSERT_TRUE(pinField()) << where;
        const int before = writes();
        QTest::keyClicks(pinField()->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(pinField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; })) << where;

        pane->setRoute(AppRoute::dashboard());
        shown(pane.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(pinField()) << where;
        gate.setOpen(true, answer);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !panel->isLoading()
                && panel->snapshot().writesOnTheirWay.isEmpty();
        })) << where;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        pane->setRoute(workingMemory);
        shown(pane.get());
        ASSERT_TRUE(heldEventually([&] { return pinField() != nullptr; })) << where;
        EXPECT_EQ(pinField()->text(), answer == 200 ? QString() : QStringLiteral("Buy oat milk"))
            << where;
        EXPECT_FALSE(pinField()->lineEdit()->isReadOnly()) << where;
        settle(panel.get());
        EXPECT_EQ(writes() - before, 1) << where;
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The dashboard is built anew (a language change) while a feedback is held at the backend: the
// new card's Send is busy until that feedback ended, so it goes out once.
TEST_F(WritesOncePerAction, AFeedbackOnItsWayWhileTheDashboardIsBuiltAnewGoesOutOnce)
{
    gate.setOpen(false);
    auto panel = controller();
    auto pane = paneFor(panel.get(), AppRoute::dashboard());
    const auto send = [&]() -> QAbstractButton* {
        for (auto* button : pane->findChildren<QAbstractButton*>(QStringLiteral("feedbackSend"))) {
            if (button->isVisibleTo(pane.get()))
                return button;
        }
        return nullptr;
    };
    QPointer<QAbstractButton> first = send();
    ASSERT_TRUE(first);
    const int before = writes();
    fillTexts(pane.get());
    first->click();
    ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; }));

    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(pane->modulesView(), &change);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown(pane.get());
    ASSERT_TRUE(heldEventually([&] { return !first && send(); })) << "the card was built anew";
    const QPointer<QAbstractButton> again = send();
    fillTexts(pane.get());
    shown(pane.get());
    EXPECT_FALSE(again->isEnabled()) << "busy while the feedback is held";
    again->click();

    gate.setOpen(true);
    ASSERT_TRUE(heldEventually([&] {
        return gate.held() == 0 && !panel->isLoading()
            && panel->snapshot().writesOnTheirWay.isEmpty() && again && again->isEnabled();
    })) << "live again once it ended";
    settle(panel.get());
    EXPECT_EQ(writes() - before, 1);
}

#include "WritesOncePerActionTest.moc"
