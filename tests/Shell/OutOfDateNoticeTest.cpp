// Views that keep what they showed when a reload fails say that it may not be current, and stop
// saying so once a reload succeeds: tried with the loopback backend going away and coming back on
// the same address.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Vault/VaultManagerView.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using VorixTest::BackendReply;
using VorixTest::TestBackend;

// What each view reads: a chat deployment, the right panel's required reads and the gateway,
// and a vault with one credential.
void serveEverything(TestBackend& backend, VorixTest::ChatBackendRoutes& chat)
{
    chat.install(backend);
    backend.route("GET", "/api/agent/working-memory",
        BackendReply::json(
            R"({"items":[{"id":"w1","content":"Ship the report","pinned_at":"2026-01-01T00:00:00Z"}]})"));
    backend.route("GET", "/api/agent/skills", BackendReply::json(R"({"skills":[]})"));
    backend.route("GET", "/api/devices/tools-summary",
        BackendReply::json(R"({"tools":[{"name":"t1"}],"devices":[]})"));
    backend.route("GET", "/api/credits/balance", BackendReply::json(R"({"available":10})"));
    for (const char* path : { "/api/credits/spending-cap", "/api/credits/config" })
        backend.route("GET", path, BackendReply::json("{}"));
    backend.route("GET", "/health", BackendReply::json(R"({"status":"ok"})"));
    backend.route("GET", "/api/heartbeat/summary", BackendReply::json(R"({"status":"quiet"})"));
    backend.route("GET", "/api/heartbeat/tasks", BackendReply::json(R"({"tasks":[]})"));
    backend.route("GET", "/api/agent/sessions/count", BackendReply::json(R"({"count":1})"));
    for (const char* path : { "/api/cron/jobs", "/api/attention/feed" })
        backend.route("GET", path, BackendReply::json(R"({"items":[]})"));
    backend.route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
    backend.route("GET", "/api/vault/settings", BackendReply::json("{}"));
    backend.route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
    backend.route("GET", "/api/vault/credentials",
        BackendReply::json(R"([{"id":"c1","service":"github.com","username":"dev"}])"));
}

// An address where the backend has gone away, for views that have never loaded; comeBack()
// serves everything there again, goAway() takes it away once more.
struct AwayBackend
{
    AwayBackend()
        : backend(std::make_unique<TestBackend>())
        , port(backend->port())
        , url(backend->baseUrl())
    {
        goAway();
    }
    void goAway() { backend.reset(); }
    void comeBack()
    {
        backend = std::make_unique<TestBackend>(port);
        serveEverything(*backend, chatRoutes);
    }

    VorixTest::ChatBackendRoutes chatRoutes;
    std::unique_ptr<TestBackend> backend;
    const int port;
    const QUrl url;
};

// The desktop sidebar over the chat of the backend at `url`, shown, with its out-of-date notice.
struct ShownSidebar
{
    explicit ShownSidebar(const QUrl& url)
        : chat(VorixTest::backendChatController(url, pending.path()))
        , sidebar(nullptr, chat.get(), nullptr, nullptr, {})
    {
        sidebar.resize(300, 700);
        sidebar.show();
        notice = sidebar.findChild<VorixOutOfDateNotice*>();
    }

    const QTemporaryDir pending;
    std::unique_ptr<ChatController> chat;
    DesktopSidebar sidebar;
    VorixOutOfDateNotice* notice = nullptr;
};

} // namespace

TEST(OutOfDateNotice, KeptDataIsMarkedWhileTheBackendIsAwayAndNoLongerOnceItAnswers)
{
    VorixTest::ChatBackendRoutes chatRoutes;
    auto backend = std::make_unique<TestBackend>();
    const int port = backend->port();
    serveEverything(*backend, chatRoutes);
    const QUrl url = backend->baseUrl();
    const QTemporaryDir pending;

    std::unique_ptr<ChatController> chat(VorixTest::backendChatController(url, pending.path()));
    RightPanelController panel(std::make_shared<GeneratedRightPanelDataProvider>(
                                   Vorix::VorixAPIClientFactory::makeClient(url, "t"),
                                   Vorix::VorixURLSessionAPI(url, "t")),
        nullptr, RightPanelSnapshot::placeholder());
    VaultManagementController vault(
        std::make_shared<LiveVaultManagementProvider>(Vorix::VorixURLSessionAPI(url, "t")),
        std::nullopt, std::nullopt);

    QWidget window;
    window.resize(1280, 720);
    auto* row = new QHBoxLayout(&window);
    auto* sidebar = new DesktopSidebar(nullptr, chat.get(), nullptr, nullptr, {}, &window);
    sidebar->setFixedWidth(300);
    row->addWidget(sidebar);
    row->addWidget(new VaultManagerView(&vault, &window), 1);
    ModulesPane::Sources sources;
    sources.rightPanel = &panel;
    auto* pane = new ModulesPane(sources, {}, AppRoute::dashboard(), &window);
    pane->setFixedWidth(360);
    row->addWidget(pane);
    window.show();

    const auto reloadAll = [&] {
        // None of these throws: a failure ends in the controller's own state.
        QCoro::waitFor(chat->reloadSessionList(false));
        QCoro::waitFor(panel.refresh(false));
        QCoro::waitFor(vault.refresh());
    };
    const auto marked = [&] {
        QStringList shown;
        for (auto* notice : window.findChildren<VorixOutOfDateNotice*>()) {
            if (notice->isVisible())
                shown.append(notice->parentWidget()->objectName());
        }
        shown.sort();
        return shown;
    };
    const QStringList everyView { "desktopSidebar", "modulesPane", "vaultManagerView" };

    reloadAll();
    ASSERT_FALSE(chat->sessionListStore()->sessions().isEmpty());
    ASSERT_EQ(vault.credentials().size(), 1);
    EXPECT_EQ(marked(), QStringList()) << "freshly loaded data is current";

    backend.reset();
    reloadAll();
    EXPECT_FALSE(chat->sessionListStore()->sessions().isEmpty()) << "what was shown stays";
    EXPECT_EQ(vault.credentials().size(), 1);
    EXPECT_EQ(panel.snapshot().workingMemory.size(), 1);
    // The right panel's views catch up on the next turn of the event loop.
    (void)QTest::qWaitFor([&] { return marked() == everyView; });
    EXPECT_EQ(marked(), everyView);
    EXPECT_FALSE(VorixTest::saveScreenshot(&window, "out-of-date-notices").isEmpty());

    backend = std::make_unique<TestBackend>(port);
    serveEverything(*backend, chatRoutes);
    reloadAll();
    (void)QTest::qWaitFor([&] { return marked().isEmpty(); });
    EXPECT_EQ(marked(), QStringList());
}

TEST(OutOfDateNotice, APanelThatNeverLoadedSaysSoInsteadOfShowingEmptyModules)
{
    AwayBackend away;
    const QUrl& url = away.url;
    RightPanelController panel(std::make_shared<GeneratedRightPanelDataProvider>(
                                   Vorix::VorixAPIClientFactory::makeClient(url, "t"),
                                   Vorix::VorixURLSessionAPI(url, "t")),
        nullptr, RightPanelSnapshot::placeholder());
    ModulesPane::Sources sources;
    sources.rightPanel = &panel;
    ModulesPane pane(sources, {}, AppRoute::dashboard());
    pane.resize(360, 720);
    pane.show();
    auto* notice = pane.findChild<VorixStateNotice*>("notLoadedNotice");
    ASSERT_NE(notice, nullptr);

    QCoro::waitFor(panel.refresh(false));
    // "All clear" or "No cron jobs yet" would be claims about an account nothing was read of.
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 60000);
    EXPECT_FALSE(pane.modulesView()->isVisible());
    EXPECT_FALSE(notice->description().isEmpty()) << "the reason is given";
    EXPECT_FALSE(pane.findChild<VorixOutOfDateNotice*>()->isVisible()) << "nothing was loaded";
    // The reason is read whole, wrapped to the panel's width.
    auto* reason = notice->findChildren<QLabel*>().last();
    QTRY_VERIFY_WITH_TIMEOUT(reason->height() >= reason->heightForWidth(reason->width()), 60000);
    EXPECT_FALSE(VorixTest::saveScreenshot(&pane, "right-panel-not-loaded").isEmpty());

    away.comeBack();
    QCoro::waitFor(panel.refresh(false));
    QTRY_VERIFY_WITH_TIMEOUT(pane.modulesView()->isVisible(), 60000);
    EXPECT_FALSE(notice->isVisible());
}

TEST(OutOfDateNotice, ASessionListThatNeverLoadedSaysItCouldNotLoadNotThatItIsOld)
{
    AwayBackend away;
    ShownSidebar shown(away.url);
    ChatController* chat = shown.chat.get();
    DesktopSidebar& sidebar = shown.sidebar;
    VorixOutOfDateNotice* notice = shown.notice;
    ASSERT_NE(notice, nullptr);

    QCoro::waitFor(chat->reloadSessionList(false));
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 60000);
    EXPECT_EQ(notice->text(), VorixL10n::text(VorixL10n::Key::commonNotLoaded));
    EXPECT_FALSE(VorixTest::saveScreenshot(&sidebar, "sidebar-not-loaded").isEmpty());

    away.comeBack();
    QCoro::waitFor(chat->reloadSessionList(false));
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 60000);

    // Loaded once, a later failure keeps the list and calls it old.
    away.goAway();
    QCoro::waitFor(chat->reloadSessionList(false));
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 60000);
    EXPECT_EQ(notice->text(), VorixL10n::text(VorixL10n::Key::commonOutOfDate));
}

TEST(OutOfDateNotice, ASessionListThatIsNotJSONIsAFailedLoadNotAnEmptyList)
{
    // A proxy's sign-in page in place of the list: the sidebar says it could not load the list,
    // never that there are no sessions.
    TestBackend backend;
    VorixTest::ChatBackendRoutes chatRoutes;
    chatRoutes.install(backend);
    BackendReply portal = BackendReply::json("<html><body>Sign in to the network</body></html>");
    portal.contentType = "text/html";
    backend.route("GET", "/api/agent/sessions", portal);
    ShownSidebar shown(backend.baseUrl());
    ChatController* chat = shown.chat.get();
    DesktopSidebar& sidebar = shown.sidebar;
    VorixOutOfDateNotice* notice = shown.notice;
    ASSERT_NE(notice, nullptr);

    QCoro::waitFor(chat->reloadSessionList(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 60000));
    EXPECT_EQ(notice->text(), VorixL10n::text(VorixL10n::Key::commonNotLoaded));
    EXPECT_FALSE(sidebar.findChild<QWidget*>(QStringLiteral("emptySessions"))->isVisible());
    // Nothing was counted, so no count says "0".
    EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("sessionsCount"))->text(),
        VorixL10n::text(
            VorixL10n::Key::navSessionsCount, { { u"count", QStringLiteral("\u2013") } }));
    EXPECT_FALSE(VorixTest::saveScreenshot(&sidebar, "sidebar-list-not-json").isEmpty());
}

// A failure met while the backend was away (a load, or an action the user tried meanwhile) is
// withdrawn by the first load that succeeds once it answers, quiet or not; a failure the backend
// itself answered stays until the user acts again.
TEST(OutOfDateNotice, AnOutagesErrorBannerGoesWhenTheBackendAnswersAgain)
{
    VorixTest::ChatBackendRoutes chatRoutes;
    auto backend = std::make_unique<TestBackend>();
    const int port = backend->port();
    serveEverything(*backend, chatRoutes);
    const QUrl url = backend->baseUrl();
    RightPanelController panel(std::make_shared<GeneratedRightPanelDataProvider>(
                                   Vorix::VorixAPIClientFactory::makeClient(url, "t"),
                                   Vorix::VorixURLSessionAPI(url, "t")),
        nullptr, RightPanelSnapshot::placeholder());
    QCoro::waitFor(panel.refresh(false));
    ASSERT_EQ(panel.lastError(), std::nullopt);

    // Answered by the backend (no such job): it stays through a quiet refresh.
    backend->route(
        "POST", "/api/cron/jobs/missing/run", BackendReply::json(R"({"detail":"not found"})", 404));
    QCoro::waitFor(panel.runCronJob(QStringLiteral("missing")));
    ASSERT_TRUE(panel.lastError().has_value());
    QCoro::waitFor(panel.refresh(true));
    EXPECT_TRUE(panel.lastError().has_value()) << "the backend's own refusal is kept";

    // Tried while the backend is away: shown, and gone once the next poll is answered.
    backend.reset();
    QCoro::waitFor(panel.runCronJob(QStringLiteral("job-1")));
    ASSERT_TRUE(panel.lastError().has_value());
    backend = std::make_unique<TestBackend>(port);
    serveEverything(*backend, chatRoutes);
    QCoro::waitFor(panel.refresh(true));
    QTRY_COMPARE_WITH_TIMEOUT(panel.lastError(), std::nullopt, 60000);
}
