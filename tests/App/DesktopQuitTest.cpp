// The desktop ends the application with a signal (SIGTERM at a logout or shutdown, SIGHUP when its
// terminal closes, SIGINT for Ctrl+C): tried with real signals sent to a separate process that
// runs the chat against the test backend, has a draft typed a moment before and the credential
// dispense sheet open, which refuses every close but its own buttons.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Platform/TerminationQuit.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/PolkitPresenceVerifier.h"
#include "Core/Vault/VaultManagementController.h"
#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "support/TextPrinters.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr const char* childFolder = "VORIX_DESKTOP_QUIT_CHILD";
const QString typed = QStringLiteral("typed a moment before");

} // namespace

// The child side of the next test: the chat with a draft whose usual save still waits, the dispense
// sheet open over the window, and the handler the application installs; then the event loop.
TEST(DesktopQuit, Child)
{
    const QString folder = qEnvironmentVariable(childFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the desktop quit test";
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    backend.reset();
    VorixTest::ChatBackendRoutes routes({ true, 6000, 5, false });
    routes.install(backend);
    const auto token = []() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(QStringLiteral("token"));
    };
    const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), token, token);
    ChatController chat(
        ChatController::backendServices(raw,
            Vorix::VorixAPIClientFactory::makeClient(backend.baseUrl(), QStringLiteral("token"))),
        ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, folder);
    QCoro::waitFor(chat.loadAtLaunch());
    ASSERT_EQ(chat.composerStore()->activeSessionIDForDraft(), QStringLiteral("demo-main"));

    QWidget window;
    window.resize(800, 600);
    window.show();
    VaultManagementController vault(
        std::make_shared<LiveVaultManagementProvider>(Vorix::VorixURLSessionAPI(backend.baseUrl())),
        std::nullopt, std::nullopt);
    VaultDispensePrompt prompt;
    prompt.id = QStringLiteral("dispense-1");
    prompt.kind = VaultDispensePromptKind::dispense;
    prompt.service = QStringLiteral("github.com");
    vault.enqueuePrompt(prompt);
    auto* sheet = new VaultDispenseAuthorizationSheet(&vault, prompt,
        std::make_shared<PolkitPresenceVerifier>(QStringLiteral("/bin/false")), &window);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The sheet stays whatever else asks it to close.
    sheet->close();
    ASSERT_TRUE(sheet->isVisible());

    // Only the quit can save it: the usual wait is far longer than the test.
    chat.composerStore()->setDraftSaveDelay(10 * 60 * 1000);
    chat.composerStore()->setDraft(typed);
    ASSERT_TRUE(chat.composerStore()->isDraftSaveWaiting());
    TerminationQuit termination;
    ASSERT_TRUE(termination.isInstalled());
    std::printf("ready\n");
    std::fflush(stdout);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(DesktopQuit, EverySignalOfTheDesktopEndsTheApplicationWithTheDraftSaved)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        const QString folder = VorixTest::temporaryFolder();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childFolder), folder);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=DesktopQuit.Child") });
        ASSERT_TRUE(child.waitForStarted(20000));
        QByteArray output;
        const bool ready = QTest::qWaitFor(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains("ready\n") || child.state() == QProcess::NotRunning;
            },
            120000);
        ASSERT_TRUE(ready && output.contains("ready\n")) << output.toStdString();

        ASSERT_EQ(::kill(pid_t(child.processId()), signal), 0);
        QSignalSpy finished(&child, &QProcess::finished);
        const bool ended = child.state() == QProcess::NotRunning || finished.wait(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished(20000);
        }
        output += child.readAllStandardOutput();
        EXPECT_TRUE(ended) << "still running after the signal";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();

        // What the next launch reads.
        QString draft;
        for (const PendingMessageStore::PendingSession& record :
            PendingMessageStore(folder).loadAll())
            if (record.sessionID == QLatin1String("demo-main"))
                draft = record.draft;
        EXPECT_EQ(draft, typed);
    }
}
