// The desktop ends the application with a signal (SIGTERM at a logout or shutdown, SIGHUP when its
// terminal closes, SIGINT for Ctrl+C): tried with real signals sent to a separate process that
// runs the chat against the test backend, has a draft typed a moment before and either the
// credential dispense sheet open, which refuses every close but its own buttons, or large lists
// being parsed on the background pool (with messages on their way that a slow disk has not
// written yet), or its GUI thread held by a step that never ends. Each child ends as the
// application's main does; what the next launch finds and shows is read after.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/PendingRecordWriter.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Platform/TerminationQuit.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/PolkitPresenceVerifier.h"
#include "Core/Vault/VaultManagementController.h"
#include "Support/ProcessEnd.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "support/TextPrinters.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace desktopQuit {

constexpr const char* childFolder = "VORIX_DESKTOP_QUIT_CHILD";
const QString typed = QStringLiteral("typed a moment before");
// A setting made before the GUI thread was held, and where the child's settings are kept.
const QString settingKey = QStringLiteral("desktopQuit.setting");
const QString settingValue = QStringLiteral("set before the window froze");
QString settingsFile(const QString& folder)
{
    return folder + QStringLiteral("/config/Vorix/Vorix.conf");
}

// The chat as a launch makes it, against the test backend, its state kept in `folder`; loaded.
std::unique_ptr<ChatController> launchedChat(const QString& folder)
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    const auto token = []() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(QStringLiteral("token"));
    };
    const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), token, token);
    auto chat = std::make_unique<ChatController>(
        ChatController::backendServices(raw,
            Vorix::VorixAPIClientFactory::makeClient(backend.baseUrl(), QStringLiteral("token"))),
        ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, folder);
    QCoro::waitFor(chat->loadAtLaunch());
    return chat;
}

// The chat of a child, against the test backend, with a draft typed whose usual save still waits:
// only the quit can save it.
std::unique_ptr<ChatController> chatWithWaitingDraft(const QString& folder)
{
    auto chat = launchedChat(folder);
    EXPECT_EQ(chat->composerStore()->activeSessionIDForDraft(), QStringLiteral("demo-main"));
    // The usual wait is far longer than the test.
    chat->composerStore()->setDraftSaveDelay(10 * 60 * 1000);
    chat->composerStore()->setDraft(typed);
    EXPECT_TRUE(chat->composerStore()->isDraftSaveWaiting());
    return chat;
}

// The chat deployment a child's backend serves, for as long as it lives.
std::unique_ptr<VorixTest::ChatBackendRoutes> servedChat()
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    backend.reset();
    auto routes = std::make_unique<VorixTest::ChatBackendRoutes>(
        VorixTest::ChatBackendRoutes::Options { true, 6000, 5, false });
    routes->install(backend);
    return routes;
}

// Installs the handler the application installs, tells the parent it is ready and runs the event
// loop until a signal ends it; its status.
int runUntilSignalled()
{
    TerminationQuit termination;
    EXPECT_TRUE(termination.isInstalled());
    std::printf("ready\n");
    std::fflush(stdout);
    const int status = QApplication::exec();
    EXPECT_EQ(status, 0);
    return status;
}

// How a child ended after `signal`, and the draft the next launch reads from its folder.
struct ChildEnd
{
    // The child's state folder, as the next launch finds it.
    QString folder;
    bool ended = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output;
    QString draft;
    // From the signal to the end.
    qint64 endMs = -1;
    // The setting as the next launch reads it.
    QVariant setting;
};

// Runs the child test `filter` as a process of its own, its state in `folder` (a fresh one when
// empty), waits until it says it is ready and sends it `signal`; then waits for its end, up to
// `bound` milliseconds.
ChildEnd signalChild(const char* filter, int signal, int bound, QString folder = {})
{
    ChildEnd end;
    if (folder.isEmpty())
        folder = VorixTest::temporaryFolder();
    end.folder = folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childFolder), folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter) });
    EXPECT_TRUE(child.waitForStarted(20000));
    const bool ready = QTest::qWaitFor(
        [&] {
            end.output += child.readAllStandardOutput();
            return end.output.contains("ready\n") || child.state() == QProcess::NotRunning;
        },
        120000);
    if (!ready || !end.output.contains("ready\n")) {
        ADD_FAILURE() << "the child never got ready: " << end.output.toStdString();
        child.kill();
        child.waitForFinished(20000);
        return end;
    }

    QSignalSpy finished(&child, &QProcess::finished);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    EXPECT_EQ(::kill(pid_t(child.processId()), signal), 0);
    end.ended = child.state() == QProcess::NotRunning || finished.wait(bound);
    end.endMs = sinceSignal.elapsed();
    if (!end.ended) {
        child.kill();
        child.waitForFinished(20000);
    }
    end.output += child.readAllStandardOutput();
    end.exitStatus = child.exitStatus();
    end.exitCode = child.exitCode();
    // What the next launch reads.
    for (const PendingMessageStore::PendingSession& record : PendingMessageStore(folder).loadAll())
        if (record.sessionID == QLatin1String("demo-main"))
            end.draft = record.draft;
    end.setting = QSettings(settingsFile(folder), QSettings::IniFormat).value(settingKey);
    return end;
}

// The setting the GUI thread of the settings-changing child changes on every turn, and its
// value at a turn: long enough that writing it out takes a while, and that the value a turn
// replaces is given back to the system at once (a read of it after that fails).
const QString changingKey = QStringLiteral("desktopQuit.changing");
QString changingValue(quint64 turn)
{
    return QStringLiteral("turn %1 of the loop ").arg(turn) + QString(200'000, u'x');
}

// What the list-parsing child sets as it quits, and where its settings are kept.
const QString quitSettingKey = QStringLiteral("desktopQuit.setAsItQuits");
const QString quitSettingValue = QStringLiteral("set as the application quit");
QString quitSettingsFolder(const QString& folder) { return folder + QStringLiteral("/settings"); }

// The messages the list-parsing child has on their way, one per session.
const QStringList quitSendSessions { QStringLiteral("demo-main"), QStringLiteral("quit-send-2"),
    QStringLiteral("quit-send-3") };
PendingMessageStore::PendingRow quitSend(const QString& session)
{
    PendingMessageStore::PendingRow row;
    row.requestID = QStringLiteral("request-") + session;
    row.body = QStringLiteral("sent just before the quit to ") + session;
    row.createdAt = QDateTime::fromSecsSinceEpoch(1800000000);
    return row;
}

// Keeps the application's settings under the child's `folder`, where the parent reads them, not
// in the folder of this process.
void keepSettingsIn(const QString& folder)
{
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope, folder + QStringLiteral("/config"));
}

// Installs the handler the application installs, tells the parent the child is ready and runs
// `turn` on the GUI thread over and over, in a step that never ends: only another thread can end
// the process, and nothing of the GUI thread's own quit runs.
void holdTheGuiThread(const std::function<void()>& turn)
{
    TerminationQuit termination;
    ASSERT_TRUE(termination.isInstalled());
    QTimer::singleShot(0, [&turn] {
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            turn();
    });
    QApplication::exec();
}

// A disk that takes no write of the pending-send files until the process is ending: the writes
// the quit itself makes, and those made just before it, reach the disk only if the end waits for
// them.
std::mutex diskMutex;
std::condition_variable diskOpened;
bool diskOpen = false;

void holdPendingWritesUntilTheEnd()
{
    // The writer's own flush is registered first, so this one runs before it (the last one
    // registered runs first) and the flush finds the disk open.
    PendingRecordWriter::shared();
    std::at_quick_exit([] {
        {
            const std::lock_guard lock(diskMutex);
            diskOpen = true;
        }
        diskOpened.notify_all();
    });
    PendingRecordWriter::shared().setBeforeWrite([](const QString&) {
        std::unique_lock lock(diskMutex);
        diskOpened.wait(lock, [] { return diskOpen; });
    });
}

} // namespace desktopQuit

using namespace desktopQuit;

// The child side of the signal test below: the chat with a draft whose usual save still waits, the
// dispense sheet open over the window, and the handler the application installs; then the event
// loop, and the end the application's main makes.
TEST(DesktopQuit, Child)
{
    const QString folder = qEnvironmentVariable(childFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the desktop quit test";
    const auto routes = servedChat();
    const VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    int status = -1;
    {
        const std::unique_ptr<ChatController> chat = chatWithWaitingDraft(folder);

        QWidget window;
        window.resize(800, 600);
        window.show();
        VaultManagementController vault(std::make_shared<LiveVaultManagementProvider>(
                                            Vorix::VorixURLSessionAPI(backend.baseUrl())),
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

        status = runUntilSignalled();
    }
    EXPECT_EQ(Vorix::ProcessEnd::leave(status), 0);
}

// The child side of the last test: the chat with a draft whose usual save still waits, and four
// lists of 16 MB being read, each parsed on the background pool; one of them is read by a reader
// that never ends, standing for a parse far slower than any quit could wait for. Then the event
// loop, and the end the application's main makes.
TEST(DesktopQuit, ChildParsingLists)
{
    const QString folder = qEnvironmentVariable(childFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the desktop quit test";
    // The application's settings in the child's folder, where the parent reads them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, quitSettingsFolder(folder));
    const auto routes = servedChat();
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    QByteArray list = "{\"items\":[";
    for (int i = 0; list.size() < 16 * 1000 * 1000; ++i)
        list += (i ? "," : "") + QByteArray(R"({"id":"x","content":")") + QByteArray(200, 'w')
            + "\"}";
    list += "]}";
    // Plain: the parsing is all the work there is.
    VorixTest::BackendReply answer = VorixTest::BackendReply::json(list);
    answer.contentType = "application/vnd.test+json";
    for (const char* path : { "/lists/0", "/lists/1", "/lists/2", "/lists/3" })
        backend.route("GET", path, answer);
    int status = -1;
    {
        // As the application keeps it: until the controllers are gone, so their teardown (which
        // waits for the pending-send files) ends within its bound too.
        TerminationQuit termination;
        ASSERT_TRUE(termination.isInstalled());
        // A setting made as the application quits, as the window's frame is: its usual save
        // comes on a later turn of the event loop, which never comes. Made before the chat's own
        // quit, which waits for the pending-send files.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit,
            [] { Vorix::UserDefaults::standard().setValue(quitSettingKey, quitSettingValue); });
        const std::unique_ptr<ChatController> chat = chatWithWaitingDraft(folder);
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), QStringLiteral("token"));
        auto reading = std::make_shared<std::atomic<bool>>(false);
        std::vector<QCoro::Task<void>> reads;
        reads.push_back(raw.readJSON(QStringLiteral("/lists/0"), {}, [reading](const QJsonObject&) {
            reading->store(true);
            for (;;)
                QThread::sleep(1);
        }));
        for (const char* path : { "/lists/1", "/lists/2", "/lists/3" })
            reads.push_back(raw.readJSON(QString::fromLatin1(path), {}, [](const QJsonObject&) {}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reading->load(); }, 120000));
        // Messages on their way in several sessions, each only in the pending-send files, which
        // a slow disk has not written when the quit comes.
        holdPendingWritesUntilTheEnd();
        for (const QString& session : quitSendSessions)
            chat->pendingStore()->upsertRow(session, quitSend(session));

        std::printf("ready\n");
        std::fflush(stdout);
        status = QApplication::exec();
    }
    Vorix::ProcessEnd::leave(status);
    ADD_FAILURE() << "the end waited for nothing while a list was still being read";
}

// The child side of the held GUI thread: a draft saved, a setting made, then more typed whose
// save waits; then a step on the GUI thread that never ends, so only another thread can end the
// process, and nothing of the GUI thread's own quit runs.
TEST(DesktopQuit, ChildHeldBusy)
{
    const QString folder = qEnvironmentVariable(childFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the desktop quit test";
    keepSettingsIn(folder);
    const auto routes = servedChat();
    {
        const std::unique_ptr<ChatController> chat = chatWithWaitingDraft(folder);
        chat->composerStore()->saveWaitingDraftNow();
        chat->pendingStore()->waitForWrites();
        chat->composerStore()->setDraft(typed + QStringLiteral(" and more"));
        Vorix::UserDefaults::standard().setValue(settingKey, settingValue);
        holdTheGuiThread([] { QThread::sleep(1); });
    }
    ADD_FAILURE() << "the step that holds the GUI thread ended";
}

// The child side of the settings changed while the process ends: a setting made before, then a
// step on the GUI thread that never ends and changes settings on every turn (one key's value,
// another key made and removed), so the end's write of the settings meets them being changed.
TEST(DesktopQuit, ChildChangingSettings)
{
    const QString folder = qEnvironmentVariable(childFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the desktop quit test";
    keepSettingsIn(folder);
    Vorix::UserDefaults& settings = Vorix::UserDefaults::standard();
    settings.setValue(settingKey, settingValue);
    quint64 turn = 0;
    holdTheGuiThread([&settings, &turn] {
        settings.setValue(changingKey, changingValue(turn));
        if (turn % 2)
            settings.remove(QStringLiteral("desktopQuit.churn"));
        else
            settings.setValue(QStringLiteral("desktopQuit.churn"), changingValue(turn));
        ++turn;
    });
    ADD_FAILURE() << "the step that changes the settings ended";
}

TEST(DesktopQuit, EverySignalOfTheDesktopEndsTheApplicationWithTheDraftSaved)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        const ChildEnd end = signalChild("DesktopQuit.Child", signal, 60000);
        EXPECT_TRUE(end.ended) << "still running after the signal";
        EXPECT_EQ(end.exitStatus, QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
        EXPECT_EQ(end.draft, typed);
    }
}

TEST(DesktopQuit, AQuitWaitsForNoListBeingParsed)
{
    // A logout's SIGTERM while large lists are parsed on the background pool, one of them for
    // ever, and the pending-send files waiting on a slow disk: the application ends all the same,
    // well within the bound (far above the second a quit takes; the parse would never end),
    // normally and with the draft and every message on its way written.
    // The child's files in memory where the system offers it: the end gives the writes it waits
    // for half a second, which a disk busy with another program's writes may not keep.
    QTemporaryDir inMemory(QStringLiteral("/dev/shm/vorix-quit-XXXXXX"));
    const ChildEnd end = signalChild("DesktopQuit.ChildParsingLists", SIGTERM, 60000,
        inMemory.isValid() ? inMemory.path() : QString());
    EXPECT_TRUE(end.ended) << "still running after the signal, waiting for the parse";
    EXPECT_EQ(end.exitStatus, QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
    EXPECT_EQ(end.draft, typed);
    // What the next launch finds: the setting made as it quit, and every message on its way.
    const QSettings settings(
        quitSettingsFolder(end.folder) + QStringLiteral("/Vorix/Vorix.conf"), QSettings::IniFormat);
    EXPECT_EQ(settings.value(quitSettingKey).toString(), quitSettingValue);
    QHash<QString, QList<PendingMessageStore::PendingRow>> sends;
    for (const PendingMessageStore::PendingSession& record :
        PendingMessageStore(end.folder).loadAll())
        sends.insert(record.sessionID, record.optimisticRows);
    for (const QString& session : quitSendSessions)
        EXPECT_EQ(sends.value(session), QList { quitSend(session) }) << session.toStdString();

    // The next launch shows each of them where it was sent, with word that no answer came, and
    // sends none of them again by itself.
    const auto routes = servedChat();
    const std::unique_ptr<ChatController> next = launchedChat(end.folder);
    for (const QString& session : quitSendSessions) {
        SCOPED_TRACE(session.toStdString());
        const PendingMessageStore::PendingRow sent = quitSend(session);
        QStringList shown;
        for (const ChatMessageDisplay& message : next->registry()->store(session)->messages())
            shown << message.body;
        EXPECT_TRUE(shown.contains(sent.body)) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& body) {
            return body.contains(VorixL10n::text(VorixL10n::Key::errorNoAnswer));
        })) << shown.join(u'\n').toStdString();
    }
    QCoreApplication::processEvents();
    for (const VorixTest::RecordedRequest& request : VorixTest::TestBackend::shared().requests()) {
        for (const QString& session : quitSendSessions)
            EXPECT_FALSE(
                request.method != "GET" && request.body.contains(quitSend(session).body.toUtf8()))
                << "sent again: " << request.method.toStdString() << ' '
                << request.target.toStdString();
    }
}

TEST(DesktopQuit, EverySignalEndsTheApplicationWithinTwoSecondsWhateverHoldsTheGuiThread)
{
    // The GUI thread never comes back to its event loop: the end comes from elsewhere, within two
    // seconds of the signal, and keeps what was saved before, whole: the draft as it was saved
    // (what was typed after it had no save yet), and the setting.
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        const ChildEnd end = signalChild("DesktopQuit.ChildHeldBusy", signal, 20000);
        EXPECT_TRUE(end.ended) << "still running after the signal";
        EXPECT_LT(end.endMs, 2000);
        EXPECT_EQ(end.exitStatus, QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
        EXPECT_EQ(end.draft, typed);
        EXPECT_EQ(end.setting.toString(), settingValue);
    }
}

TEST(DesktopQuit, TheSettingsWrittenAtTheEndAreWholeWhileTheGuiThreadChangesThem)
{
    // The end writes the settings from another thread while the GUI thread is changing them: the
    // file the next launch reads is one the settings were in, whole, not one torn between turns.
    const ChildEnd end = signalChild("DesktopQuit.ChildChangingSettings", SIGTERM, 20000);
    EXPECT_TRUE(end.ended) << "still running after the signal";
    EXPECT_LT(end.endMs, 2000);
    EXPECT_EQ(end.exitStatus, QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
    QSettings written(settingsFile(end.folder), QSettings::IniFormat);
    EXPECT_EQ(written.status(), QSettings::NoError);
    EXPECT_EQ(written.value(settingKey).toString(), settingValue);
    const QString changed = written.value(changingKey).toString();
    const QRegularExpressionMatch turn
        = QRegularExpression(QStringLiteral("^turn (\\d+) of the loop ")).match(changed);
    ASSERT_TRUE(turn.hasMatch() && changed == changingValue(turn.captured(1).toULongLong()))
        << "not a value the loop set: " << changed.left(80).toStdString();
    // The key made and removed on alternate turns holds, when it is there, the value of that turn
    // or of the one before (the end may come between a turn's two changes).
    const quint64 at = turn.captured(1).toULongLong();
    if (written.contains(QStringLiteral("desktopQuit.churn"))) {
        const QString churn = written.value(QStringLiteral("desktopQuit.churn")).toString();
        EXPECT_TRUE(churn == changed || (at > 0 && churn == changingValue(at - 1)))
            << churn.left(80).toStdString() << " beside " << changed.left(80).toStdString();
    }
}
