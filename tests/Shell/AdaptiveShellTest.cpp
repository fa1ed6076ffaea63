#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "App/ShellFactory.h"
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellHostTasks.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Shell/AdaptiveRootShell.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Shell/TranscriptReadingPosition.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/VorixSessionEmojiPicker.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/SessionEnd.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using VorixTest::BackendReply;
using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;

namespace {

TEST(AdaptiveRootShell, NarrowWindowsGetAFreshCompactShellWideOnesTheDesktop)
{
    QPointer<QWidget> desktop = new QWidget;
    QList<QPointer<QWidget>> built;
    AdaptiveRootShell root(desktop, [&](QWidget* parent) {
        built.append(new QWidget(parent));
        return built.last().data();
    });
    QSignalSpy switched(&root, &AdaptiveRootShell::switched);
    const struct
    {
        int width;
        bool compact;
        int builtSoFar;
    } rows[] = {
        { 1280, false, 0 },
        { 700, false, 0 },
        { 699, true, 1 },
        { 420, true, 1 },
        { 1920, false, 1 },
        { 690, true, 2 },
        { 700, false, 2 },
    };
    root.resize(rows[0].width, 800);
    root.show();
    for (const auto& row : rows) {
        root.resize(row.width, 800);
        QTest::qWait(1);
        EXPECT_EQ(root.isCompact(), row.compact) << row.width;
        ASSERT_EQ(built.size(), row.builtSoFar) << row.width;
        EXPECT_TRUE(root.current()->isVisible()) << row.width;
        EXPECT_EQ(root.current()->size(), root.size()) << row.width;
        EXPECT_EQ(desktop->isVisible(), !row.compact) << row.width;
    }
    // A compact shell does not outlive its narrow window: each narrow spell starts afresh.
    EXPECT_FALSE(built[0]);
    EXPECT_FALSE(built[1]);
    EXPECT_EQ(switched.size(), 4);
    EXPECT_EQ(switched[0][0].value<QWidget*>(), desktop.data());
}

// A signed-in shell whose chat talks to the seeded chat deployment on the local test backend;
// the first session holds a long history. The right panel shows its preview data.
struct SeededShell
{
    TestBackend& backend = TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ChatBackendRoutes> routes;
    QPointer<PlaceholderShell> shell;
    QString longSession;

    explicit SeededShell(int width)
    {
        backend.reset();
        ChatBackendRoutes::Options options;
        options.activity = false;
        routes = std::make_unique<ChatBackendRoutes>(options);
        longSession = routes->sessionIDs().first();
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
        for (int i = 0; i < 40; ++i) {
            const bool user = i % 2 == 0;
            routes->addMessage(longSession,
                QJsonObject {
                    { QStringLiteral("id"),
                        QStringLiteral("msg_") + QUuid::createUuid().toString(QUuid::Id128) },
                    { QStringLiteral("session_id"), longSession },
                    { QStringLiteral("role"),
                        user ? QStringLiteral("user") : QStringLiteral("assistant") },
                    { QStringLiteral("content"),
                        user ? QStringLiteral("Question %1: what changed in the build?").arg(i)
                             : QStringLiteral("Answer %1. The build now caches the generated "
                                              "client, so a change to one view recompiles "
                                              "only that view.\n\nNothing else moved.")
                                   .arg(i) },
                    { QStringLiteral("created_at"), start.addSecs(i).toString(Qt::ISODateWithMs) },
                });
        }
        routes->install(backend);
        ShellControllers controllers
            = VorixTest::backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
        shell = new PlaceholderShell(controllers, &defaults);
        shell->resize(width, 820);
        shell->show();
    }
    ~SeededShell()
    {
        delete shell;
        backend.reset();
    }

    ChatController* chat() const { return shell->controllers().chat; }

    // Waits until the long session shows all its messages. The older pages come as the reader
    // scrolls up to the top row, so the wait does just that, then returns to the end.
    bool waitForLongSession()
    {
        const bool loaded = QTest::qWaitFor(
            [&] {
                if (chat()->sessionListStore()->selectedSessionID() != longSession)
                    return false;
                if (chat()->activeTranscript()->messages().size() >= 40)
                    return true;
                shownChat()->transcript()->verticalScrollBar()->setValue(0);
                return false;
            },
            // A bound for a hung run only.
            30000);
        QScrollBar* bar = shownChat()->transcript()->verticalScrollBar();
        bar->setValue(bar->maximum());
        return loaded;
    }

    void resize(int width)
    {
        shell->resize(width, 820);
        QTest::qWait(30);
        // On a loaded machine the desktop's columns may still be sliding: the reading position
        // is checked once they stand.
        if (!shell->compact() && shell->desktop())
            shell->desktop()->finishAnimations();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    CenterChatView* shownChat() const
    {
        if (MobileShellView* compact = shell->compact())
            return compact->chatView();
        return shell->desktopChat();
    }
};

void scrollToFraction(TranscriptView* transcript, double fraction)
{
    QScrollBar* bar = transcript->verticalScrollBar();
    bar->setValue(int(bar->maximum() * fraction));
}

TEST(AdaptiveShell, CrossingTheBreakpointKeepsSelectionDraftAndReadingPosition)
{
    SeededShell seeded(1280);
    ASSERT_TRUE(seeded.waitForLongSession());
    PlaceholderShell* shell = seeded.shell;
    ASSERT_FALSE(shell->compact());

    // A draft typed into the desktop composer.
    CenterChatView* desktop = shell->desktopChat();
    desktop->flushTranscript();
    ComposerTextInput* input = desktop->composer()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("half a thought"));
    ASSERT_EQ(seeded.chat()->composerStore()->draft(), QStringLiteral("half a thought"));

    // Up and down the widths, reading somewhere in the middle each time.
    const struct
    {
        int width;
        double readAt;
    } steps[] = { { 1280, 0.4 }, { 420, 0.7 }, { 1100, 0.2 }, { 690, 0.5 }, { 700, 1.0 } };
    for (size_t i = 0; i + 1 < std::size(steps); ++i) {
        CenterChatView* before = seeded.shownChat();
        before->flushTranscript();
        scrollToFraction(before->transcript(), steps[i].readAt);
        const TranscriptReadingPosition position
            = TranscriptReadingPosition::of(*before->transcript());
        ASSERT_FALSE(position.atEnd) << steps[i].width;

        seeded.resize(steps[i + 1].width);
        CenterChatView* after = seeded.shownChat();
        ASSERT_NE(after, before) << steps[i + 1].width;
        EXPECT_EQ(shell->compact() != nullptr, steps[i + 1].width < 700);
        EXPECT_EQ(seeded.chat()->sessionListStore()->selectedSessionID(),
            std::optional(seeded.longSession));
        EXPECT_EQ(after->composer()->input()->toPlainText(), QStringLiteral("half a thought"));
        EXPECT_EQ(TranscriptReadingPosition::of(*after->transcript()).topRowID, position.topRowID)
            << steps[i].width << " -> " << steps[i + 1].width;
    }

    // Reading at the end stays at the end.
    seeded.shownChat()->transcript()->scrollToLatest(false);
    seeded.resize(500);
    EXPECT_TRUE(seeded.shownChat()->transcript()->isAtBottom());

    // The compact shell's own state does not survive a wide spell.
    shell->compact()->selectTab(MobileTab::usage);
    seeded.resize(900);
    seeded.resize(600);
    EXPECT_EQ(shell->compact()->selectedTab(), MobileTab::chat);
}

// Sign-out during one piece of the start-up work: the backend holds that request's answer.
struct HeldStartUpWork
{
    const char* what;
    QByteArray path;
    // A long-lived answer of the chat deployment itself (the live stream) rather than a delay.
    bool heldByDeployment = false;
};

// The desktop sidebar's emoji picker is a window of its own beside the sidebar: when the window
// narrows into the compact layout and the sidebar goes, the picker goes too, and picks nothing
// for a row no longer shown.
TEST(AdaptiveShell, TheSidebarsEmojiPickerClosesWhenTheSidebarGoes)
{
    SeededShell seeded(1280);
    DesktopShellView* desktop = seeded.shell->desktop();
    ASSERT_NE(desktop, nullptr);
    auto* sidebar = qobject_cast<DesktopSidebar*>(desktop->sidebarContent());
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->sessionModel()->rowCount() > 1; }, 60000));
    sidebar->openEmojiPicker(sidebar->sessionModel()->entryAt(1));
    QPointer<VorixSessionEmojiPicker> picker = sidebar->emojiPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));

    seeded.resize(600);
    ASSERT_NE(seeded.shell->compact(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker || !picker->isVisible(); }, 60000));
    EXPECT_EQ(sidebar->emojiPicker(), nullptr);
    // Back to the desktop layout: no picker comes back by itself.
    seeded.resize(1280);
    EXPECT_EQ(sidebar->emojiPicker(), nullptr);
}

TEST(AdaptiveShell, HidingTheSidebarDropsItAndShowingItBuildsAFreshOne)
{
    SeededShell seeded(1280);
    DesktopShellView* desktop = seeded.shell->desktop();
    ASSERT_NE(desktop, nullptr);
    QPointer<DesktopSidebar> first = qobject_cast<DesktopSidebar*>(desktop->sidebarContent());
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->sessionModel()->rowCount() > 1; }, 60000));
    // View state of this sidebar: a rename under way and a deletion waiting for its answer.
    const SidebarSessionFactory::Entry entry = first->sessionModel()->entryAt(1);
    first->beginRename(entry);
    first->renameField()->setText(QStringLiteral("half-typed title"));
    first->requestDeletion(entry);
    ASSERT_TRUE(first->renameState().isRenaming(entry.id));
    ASSERT_TRUE(first->pendingDeletionSessionID());

    desktop->hideSidebar();
    desktop->finishAnimations();
    EXPECT_EQ(desktop->sidebarContent(), nullptr);
    QTRY_VERIFY(!first);

    desktop->showSidebar();
    desktop->finishAnimations();
    auto* second = qobject_cast<DesktopSidebar*>(desktop->sidebarContent());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->renameState().renamingSessionID());
    EXPECT_FALSE(second->pendingDeletionSessionID());
    EXPECT_FALSE(second->hoveredSessionID());
    // The new sidebar is the first column a reader meets.
    EXPECT_TRUE(second->isAncestorOf(VorixTabOrder::readingOrder(desktop).value(0)));
}

TEST(AdaptiveShell, SigningOutDuringEveryStartUpTaskLeavesNothingOfTheSessionRunning)
{
    const HeldStartUpWork rows[] = {
        { "launch load", "/api/agent/sessions" },
        { "live session events", "/api/agent/sessions/events/stream", true },
        { "right panel refresh", "/api/attention/feed" },
        { "credential request poll", "/api/vault/dispense/pending" },
        { "diagnostics refresh", "/health" },
        { "preferences load", "/api/user/preferences" },
    };
    TestBackend& backend = TestBackend::shared();
    for (const int width : { 420, 1280 }) {
        for (const HeldStartUpWork& row : rows) {
            SCOPED_TRACE(std::string(row.what) + " at " + std::to_string(width));
            backend.reset();
            ChatBackendRoutes::Options options;
            options.activity = false;
            options.liveConnectionMs = 1500;
            ChatBackendRoutes routes(options);
            routes.install(backend);
            if (!row.heldByDeployment) {
                BackendReply held = BackendReply::json(
                    row.path == "/api/agent/sessions" ? R"({"sessions":[]})" : "{}");
                held.delayMs = 1500;
                backend.route("GET", row.path, held);
            }

            std::unique_ptr<AuthController> auth { AuthController::preview() };
            auth->setBaseURL(backend.baseUrl().toString());
            Vorix::UserDefaults defaults { VorixTest::temporaryFolder()
                + QStringLiteral("/d.ini") };
            const ShellControllers controllers = ShellFactory::makeControllers(auth.get());
            QList<QPointer<QObject>> sessionObjects;
            for (QObject* controller : controllers.owned())
                sessionObjects.append(controller);
            QPointer<PlaceholderShell> shell = new PlaceholderShell(controllers, &defaults);
            // A quiet refresh loop that outlived the shell would show within the wait below.
            shell->tasks()->setRefreshPeriod(std::chrono::milliseconds(150));
            shell->resize(width, 800);
            shell->show();
            if (MobileShellView* compact = shell->compact()) {
                // Open sheets go with the shell too.
                compact->showModulesSheet();
                compact->showSessionsSheet();
            }
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !backend.requests(row.path).isEmpty(); }, 60000));
            const int windowsBefore = int(QApplication::topLevelWidgets().size());

            const QByteArray bearer = "Bearer " + auth->state().token.value_or(QString()).toUtf8();
            // As the root view does: the session ends, the shell goes on the next turn.
            auth->signOut();
            shell->deleteLater();
            ASSERT_TRUE(QTest::qWaitFor([&] { return shell.isNull(); }, 60000));
            for (const QPointer<QObject>& object : sessionObjects)
                EXPECT_TRUE(object.isNull());
            // Requests sent before the shell went may still be on their way to the backend (late
            // on a loaded machine). The client's idle connections are closed on the network
            // thread; once the backend has read each connection to its end, every request sent
            // before is in its log. Work that outlived the shell connects again, and is caught here
            // or below.
            VorixTest::closeIdleConnections();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return backend.unfinishedConnections() == 0; }, 60000))
                << "connections to the backend stay open after sign-out";
            const qsizetype requestsAtSignOut = backend.requests().size();

            QTest::qWait(1200);
            const QList<VorixTest::RecordedRequest> after = backend.requests();
            for (qsizetype i = requestsAtSignOut; i < after.size(); ++i)
                ADD_FAILURE() << "request after sign-out: " << after[i].path.toStdString();
            // Whenever it reached the log: every request of the window's work carries the
            // session's token, so one without it was made once the session had ended (work the
            // sign-out's aborts set going, which asked for a token only then).
            for (const VorixTest::RecordedRequest& request : after) {
                EXPECT_TRUE(request.header("Authorization") == bearer)
                    << "request without the session's token: " << request.path.toStdString();
            }
            EXPECT_LT(int(QApplication::topLevelWidgets().size()), windowsBefore);
            for (QWidget* window : QApplication::topLevelWidgets())
                EXPECT_FALSE(qobject_cast<VorixSheet*>(window))
                    << window->objectName().toStdString();
        }
    }
}

TEST(AdaptiveShell, CompactShellAndItsSheetsScreenshots)
{
    // The style, palette and module views the application sets up at start-up.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(VorixTheme::palette());
    ShellModules::registerAll();
    for (const int width : { 420, 690 }) {
        SeededShell seeded(width);
        ASSERT_TRUE(seeded.waitForLongSession());
        MobileShellView* compact = seeded.shell->compact();
        ASSERT_NE(compact, nullptr);
        compact->chatView()->flushTranscript();
        QTest::qWait(200);
        const QString suffix = QString::number(width);
        EXPECT_FALSE(
            VorixTest::saveScreenshot(seeded.shell, QStringLiteral("compact-chat-") + suffix)
                .isEmpty());
        for (MobileTab tab :
            { MobileTab::dashboard, MobileTab::toolkit, MobileTab::usage, MobileTab::settings }) {
            compact->selectTab(tab);
            QTest::qWait(50);
            const QString name = compact->tabButton(tab)->objectName().mid(4);
            EXPECT_FALSE(VorixTest::saveScreenshot(
                seeded.shell, QStringLiteral("compact-%1-%2").arg(name, suffix))
                             .isEmpty());
        }
        compact->selectTab(MobileTab::chat);
        compact->showSessionsSheet();
        QTest::qWait(100);
        EXPECT_FALSE(VorixTest::saveScreenshot(
            compact->sessionsSheet(), QStringLiteral("compact-sessions-sheet-") + suffix)
                         .isEmpty());
        compact->sessionsSheet()->close();
        compact->showModulesSheet();
        QTest::qWait(100);
        EXPECT_FALSE(VorixTest::saveScreenshot(
            compact->modulesSheet(), QStringLiteral("compact-modules-sheet-") + suffix)
                         .isEmpty());
    }
}

} // namespace
