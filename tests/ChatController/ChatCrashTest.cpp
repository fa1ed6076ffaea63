// The application killed at every step of sending a message, then started again on what it left
// on disk: the backend receives each message at most once, nothing typed is lost, and a message
// that may have arrived is shown as sent without an answer instead of going out again.
#include "ChatControllerFixture.h"

#include "Core/Chat/PendingRecordWriter.h"
#include "Core/Platform/TerminationQuit.h"
#include "Core/L10n/VorixL10n.h"

#include "support/TextPrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTimer>
#include <QWaitCondition>

#include <csignal>
#include <optional>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

using ChatFake::session;

// A reply's words; the stream ends when its gate opens.
Vorix::ChatStreamEvent words(const QString& text)
{
    return { QStringLiteral("segment.text.delta"),
        { { "type", "segment.text.delta" }, { "text_delta", text } } };
}

// A disk that stalls on demand: while held, every write of a pending file waits before it starts.
class StalledDisk
{
public:
    StalledDisk()
    {
        PendingRecordWriter::shared().setBeforeWrite([this](const QString&) {
            QMutexLocker lock(&m_mutex);
            ++m_waiting;
            while (m_held)
                m_released.wait(&m_mutex);
            --m_waiting;
        });
    }
    ~StalledDisk()
    {
        release();
        PendingRecordWriter::shared().setBeforeWrite({});
    }
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        m_held = true;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_held = false;
        m_released.wakeAll();
    }
    int waiting()
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_released;
    bool m_held = false;
    int m_waiting = 0;
};

// A full disk, on demand: every write of a byte to a file fails, while files can still be made and
// removed. The process's file size limit stands in for it, with the signal that would end the
// process at the limit ignored.
class FullDisk
{
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = m_before;
        full.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_before {};
    void (*m_signal)(int) = SIG_DFL;
};

// The pending files as a kill at this moment leaves them.
void copyFiles(const QString& from, const QString& to)
{
    for (const QString& name : QDir(from).entryList({ "*.json" }, QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

int count(const QStringList& requests, const QString& text)
{
    return int(std::count_if(requests.cbegin(), requests.cend(),
        [&](const QString& request) { return request.section(u'|', 1, 1) == text; }));
}

class ChatCrash : public ::testing::Test, public ChatControllerFixture
{
protected:
    StalledDisk disk;
    QTemporaryDir image;

    void SetUp() override
    {
        backend->sessions = { session("A", "Alpha", "main") };
        backend->streamScript = { words("answer") };
    }

    // Kills the running application now: what is on disk is copied aside, and the requests the
    // backend received up to now are those this run sent.
    QStringList kill()
    {
        copyFiles(dir.path(), image.path());
        const QStringList sent = backend->streamRequests;
        disk.release();
        controller.reset();
        return sent;
    }

    // Starts the application again on what the kill left, against the same backend, and lets
    // everything it sends by itself go out and end. The requests it sent.
    QStringList restart(ChatControllerFixture& again)
    {
        backend->streamGate.reset();
        const qsizetype before = backend->streamRequests.size();
        again.backend = backend;
        copyFiles(image.path(), again.dir.path());
        again.make();
        again.run(again.controller->loadAtLaunch());
        EXPECT_TRUE(again.controller->didLoadAtLaunch());
        ComposerStore& composer = *again.controller->composerStore();
        const auto settled = [&] {
            return composer.queuedFollowUps().isEmpty() && !composer.isAnySessionStreaming()
                && again.controller->pendingStore()->snapshot("A").queue.isEmpty();
        };
        const QDeadlineTimer deadline(5000);
        while (!settled() && !deadline.hasExpired())
            QTest::qWait(5);
        EXPECT_TRUE(settled());
        return backend->streamRequests.mid(before);
    }

    // A message the killed run had sent is shown after the restart as sent without an answer.
    static bool shownAsSentWithoutAnswer(ChatControllerFixture& again, const QString& text)
    {
        const QList<ChatMessageDisplay>& messages = again.active().messages();
        const QString noAnswer = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
        for (qsizetype i = 0; i + 1 < messages.size(); ++i) {
            if (messages[i].role == ChatRole::user && messages[i].body == text)
                return messages[i + 1].role == ChatRole::system
                    && messages[i + 1].body.contains(noAnswer)
                    && messages[i + 1].requestID == messages[i].requestID;
        }
        return false;
    }
};

} // namespace

// A follow-up queued behind a reply, killed at each step of its way out: queued; the reply ended
// and its record as going out not yet on disk; its request gone out; its reply ended.
TEST_F(ChatCrash, AQueuedFollowUpGoesOutAtMostOnceWhereverTheRunIsKilled)
{
    enum class Step { queued, recordStalled, requestLeft, replied };
    const std::pair<Step, const char*> steps[]
        = { { Step::queued, "queued" }, { Step::recordStalled, "its record not yet written" },
              { Step::requestLeft, "its request gone out" }, { Step::replied, "its reply ended" } };
    for (const auto& [step, name] : steps) {
        SCOPED_TRACE(name);
        backend->streamRequests.clear();
        backend->streamGate = std::make_shared<ChatFake::Gate>();
        make();
        run(controller->loadAtLaunch());
        run(controller->send("first", {}, QString("A")));
        QTRY_COMPARE_WITH_TIMEOUT(count(backend->streamRequests, "first"), 1, 60000);
        run(controller->send("second", {}, QString("A")));
        ASSERT_EQ(controller->composerStore()->followUpQueue(QString("A")).size(), 1);
        controller->pendingStore()->waitForWrites();
        if (step != Step::queued) {
            disk.hold();
            backend->streamGate->open();
            // The follow-up is on its way: its row is shown and its record waits for the disk.
            QTRY_VERIFY_WITH_TIMEOUT(bodies().contains("second") && disk.waiting() > 0, 60000);
        }
        if (step == Step::requestLeft || step == Step::replied) {
            disk.release();
            QTRY_COMPARE_WITH_TIMEOUT(count(backend->streamRequests, "second"), 1, 60000);
        }
        if (step == Step::replied)
            QTRY_VERIFY_WITH_TIMEOUT(!controller->composerStore()->isStreaming(QString("A")), 60000);
        const QStringList beforeKill = kill();

        ChatControllerFixture again;
        const QStringList afterRestart = restart(again);
        for (const QString text : { "first", "second" }) {
            EXPECT_EQ(count(beforeKill, text) + count(afterRestart, text), 1)
                << qPrintable(text) << ": before the kill " << count(beforeKill, text)
                << ", after the restart " << count(afterRestart, text);
            if (count(beforeKill, text) == 1) {
                EXPECT_TRUE(shownAsSentWithoutAnswer(again, text)) << qPrintable(text);
            }
        }
        again.controller.reset();
        controller.reset();
        for (QTemporaryDir* folder : { &dir, &image })
            for (const QString& name : QDir(folder->path()).entryList(QDir::Files))
                QFile::remove(folder->path() + u'/' + name);
    }
}

// The disk is full when a queued follow-up goes out: neither the queue without it nor its record as
// going out can be written, and the file from before still queues it. Killed then, or quit with the
// disk still full, the next start sent it again.
TEST_F(ChatCrash, AFollowUpSentWhileTheDiskIsFullIsNotSentAgainAtTheNextStart)
{
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit ? "quit with the disk still full" : "killed");
        backend->streamRequests.clear();
        backend->streamGate = std::make_shared<ChatFake::Gate>();
        make();
        run(controller->loadAtLaunch());
        run(controller->send("first", {}, QString("A")));
        QTRY_COMPARE_WITH_TIMEOUT(count(backend->streamRequests, "first"), 1, 60000);
        run(controller->send("second", {}, QString("A")));
        controller->pendingStore()->waitForWrites();
        {
            std::optional<FullDisk> full(std::in_place);
            backend->streamGate->open();
            QTRY_COMPARE_WITH_TIMEOUT(count(backend->streamRequests, "second"), 1, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!controller->composerStore()->isStreaming(QString("A")), 60000);
            controller->pendingStore()->waitForWrites();
            // The user is told that what is pending would not survive a restart.
            QTRY_VERIFY_WITH_TIMEOUT(controller->pendingStore()->hasUnsavedRecords(), 60000);
            if (quit)
                controller.reset();
            else
                disk.hold();
        }
        const QStringList beforeKill = kill();

        ChatControllerFixture again;
        const QStringList afterRestart = restart(again);
        for (const QString text : { "first", "second" }) {
            EXPECT_EQ(count(beforeKill, text) + count(afterRestart, text), 1)
                << qPrintable(text) << ": before " << count(beforeKill, text)
                << ", after the restart " << count(afterRestart, text);
        }
        again.controller.reset();
        for (QTemporaryDir* folder : { &dir, &image })
            for (const QString& name : QDir(folder->path()).entryList(QDir::Files))
                QFile::remove(folder->path() + u'/' + name);
    }
}

// The composer's draft sent with Return, killed while its record as going out waits for the disk
// and once its request has gone out: either it is still the draft and was never sent, or it was
// sent and is shown so, never offered again as a draft.
TEST_F(ChatCrash, ADraftSentWithReturnIsEitherStillTheDraftOrShownAsSent)
{
    for (const bool requestLeft : { false, true }) {
        SCOPED_TRACE(requestLeft ? "request gone out" : "record not yet written");
        backend->streamRequests.clear();
        make();
        run(controller->loadAtLaunch());
        controller->composerStore()->setDraft("drafted");
        controller->composerStore()->saveWaitingDraftNow();
        controller->pendingStore()->waitForWrites();
        disk.hold();
        Vorix::startDetached(
            controller.get(), [this] { return controller->sendDraft("drafted", {}); });
        QTRY_VERIFY_WITH_TIMEOUT(bodies().contains("drafted") && disk.waiting() > 0, 60000);
        if (requestLeft) {
            disk.release();
            QTRY_COMPARE_WITH_TIMEOUT(count(backend->streamRequests, "drafted"), 1, 60000);
        }
        const QStringList beforeKill = kill();

        ChatControllerFixture again;
        const QStringList afterRestart = restart(again);
        EXPECT_EQ(count(afterRestart, "drafted"), 0) << "a draft is never sent by itself";
        if (count(beforeKill, "drafted") == 1) {
            EXPECT_TRUE(shownAsSentWithoutAnswer(again, "drafted"));
            EXPECT_EQ(again.controller->composerStore()->draft(), QString());
        } else {
            EXPECT_EQ(again.controller->composerStore()->draft(), QString("drafted"));
        }
        again.controller.reset();
        controller.reset();
        for (QTemporaryDir* folder : { &dir, &image })
            for (const QString& name : QDir(folder->path()).entryList(QDir::Files))
                QFile::remove(folder->path() + u'/' + name);
    }
}

// A logout sends SIGTERM: the application quits as at any quit, and a draft typed a moment before
// (its usual save still waiting) is in its file when the process ends.
TEST_F(ChatCrash, ADraftTypedJustBeforeALogoutIsSaved)
{
    make();
    run(controller->loadAtLaunch());
    controller->pendingStore()->waitForWrites();
    {
        // Only as long as the loop runs: once the quit has run, the handler's bound on the
        // process's end (which would end this test program) must be gone.
        TerminationQuit termination;
        ASSERT_TRUE(termination.isInstalled());
        controller->composerStore()->setDraft("typed just now");
        ASSERT_TRUE(controller->composerStore()->isDraftSaveWaiting());
        // Both timers end with the test: an exit left armed would end whatever loop a later test
        // in this process runs (every nested loop ends with the application's), so that test
        // would go on while its coroutines are still waiting on it.
        QObject scope;
        QTimer::singleShot(0, &scope, [] { ::raise(SIGTERM); });
        // Only in case the signal never ends the loop.
        QTimer::singleShot(20000, &scope, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
    }
    // What a new process would read.
    PendingMessageStore next(dir.path());
    QString draft;
    for (const PendingMessageStore::PendingSession& record : next.loadAll())
        if (record.sessionID == "A")
            draft = record.draft;
    EXPECT_EQ(draft, QString("typed just now"));
}
