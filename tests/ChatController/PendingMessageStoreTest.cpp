// The pending-send files: their exact form, what makes one unreadable (kept aside, never lost
// silently), the file names, the stale-row purge at launch, and that a writer killed at any
// moment leaves only whole files behind.
#include "Core/Chat/PendingMessageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

namespace {

using Row = PendingMessageStore::PendingRow;
using Status = PendingMessageStore::SendStatus;

// A whole second on purpose of the format: stored dates carry no fraction, so rows dated from this
// value compare equal after a reload.
const QDateTime kNow(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// A larger secondsAgo gives an older row. The body is derived from the id, so "msg_1" holds "body
// msg_1", and the row starts with no attachments and no error.
Row row(const QString& requestID, qint64 secondsAgo, Status status = Status::sending)
{
    return Row { requestID, QStringLiteral("body ") + requestID, {}, kNow.addSecs(-secondsAgo),
        status, std::nullopt };
}

// A missing file reads as empty bytes, so a comparison with expected content fails in the test
// instead of needing its own check.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The file is closed
    // when the helper returns, so a store opened next sees all the bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST(PendingMessageStore, RecordRoundTripsThroughItsFile)
{
    QTemporaryDir dir;
    PendingMessageStore store(dir.path());
    const ChatComposeAttachment image { QUuid::createUuid(),
        ChatComposeAttachment::Kind::perceptionCapture,
        QStringLiteral("data:image/png;base64,iVBO"), QStringLiteral("full"),
        QStringLiteral("org.app") };
    Row failed = row(QStringLiteral("msg_1"), 10);
    // The 900 milliseconds stay in memory but not in the file: the text expected below is
    // 10:00:00Z, cut off and not rounded up to 10:00:01Z.
    failed.createdAt = kNow.addMSecs(900);
    failed.attachments = { image };
    store.upsertRow(QStringLiteral("s1"), failed);
    // Needs the row to be there already, since marking an unknown id changes nothing. It sets both
    // the status and the error text that are checked after the reload.
    store.markFailed(QStringLiteral("s1"), QStringLiteral("msg_1"), QStringLiteral("offline"));
    store.upsertRow(QStringLiteral("s1"), row(QStringLiteral("msg_2"), 5));
    store.setDraft(QStringLiteral("s1"), QStringLiteral("  "));
    store.setQueue(
        QStringLiteral("s1"), { QueuedFollowUp { QStringLiteral("later"), { image }, kNow } });
    store.setComposeAttachments(QStringLiteral("s1"), QStringLiteral("stream_A"), { image });
    // The store writes its files behind these calls, so they have to be finished before the file
    // is read directly.
    store.waitForWrites();

    const QString path = dir.filePath(QStringLiteral("s1.json"));
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.contains("\"createdAt\": \"2026-03-01T10:00:00Z\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"lastError\": \"offline\""));
    EXPECT_EQ(text.count("lastError"), 1) << "a row without error has no such key";
    // The record holds message text and images, so neither the group nor other users may read it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    PendingMessageStore reloaded(dir.path());
    const QList<PendingMessageStore::PendingSession> all = reloaded.loadAll();
    ASSERT_EQ(all.size(), 1);
    PendingMessageStore::PendingSession expected = store.snapshot(QStringLiteral("s1"));
    // The first store still has the fraction in memory. Without this line the comparison would
    // fail on 900 milliseconds that the format does not keep.
    expected.optimisticRows[0].createdAt = kNow;
    EXPECT_EQ(all.first(), expected);
    EXPECT_EQ(all.first().optimisticRows[0].status, Status::failed);
    EXPECT_EQ(all.first().draft, QStringLiteral("  ")) << "a blank draft is kept";
}

TEST(PendingMessageStore, WritesNotifyAndEmptyRecordsLeaveNoFile)
{
    QTemporaryDir dir;
    PendingMessageStore store(dir.path());
    QSignalSpy spy(&store, &PendingMessageStore::snapshotsChanged);
    const QString path = dir.filePath(QStringLiteral("s.json"));
    store.upsertRow(QStringLiteral("s"), row(QStringLiteral("r1"), 0));
    store.upsertRow(QStringLiteral("s"), row(QStringLiteral("r2"), 0));
    // Same request id as the first row, so it replaces that row. The test later removes r1 and r2
    // once each and finds the record empty, which a duplicate would prevent.
    Row again = row(QStringLiteral("r1"), 0);
    again.body = QStringLiteral("changed");
    store.upsertRow(QStringLiteral("s"), again);
    EXPECT_EQ(
        store.snapshot(QStringLiteral("s")).optimisticRows.first().body, QStringLiteral("changed"))
        << "a re-sent row keeps its place";
    store.markFailed(QStringLiteral("s"), QStringLiteral("unknown"), QStringLiteral("x"));
    store.moveComposeAttachments(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("b"));
    // Three upserts make 3. Marking an unknown row and moving attachments from a key that has none
    // change nothing, yet add one each. No event loop runs in between, so the signal has to arrive
    // directly and not queued.
    EXPECT_EQ(spy.count(), 5) << "every write notifies, changed or not";
    // Waiting here puts the file on disk first; otherwise its absence at the end could just mean
    // it was never written.
    store.waitForWrites();
    EXPECT_TRUE(QFile::exists(path));
    store.removeRow(QStringLiteral("s"), QStringLiteral("r1"));
    store.removeRow(QStringLiteral("s"), QStringLiteral("r2"));
    store.waitForWrites();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(store.snapshot(QStringLiteral("s")).isEmpty());
    EXPECT_TRUE(store.composeAttachments(QStringLiteral("s"), QStringLiteral("b")).isEmpty());
}

TEST(PendingMessageStore, UnreadableFilesAreKeptAsideAndIgnored)
{
    // A readable record from which each case below departs in one point, so a rejection can be put
    // down to that point. The copies are needed because QByteArray::replace changes the array it
    // is called on.
    const QByteArray good = R"({"sessionID":"s","optimisticRows":[{"requestID":"r","body":"b",
        "attachments":[],"createdAt":"2025-03-01T09:30:00Z","status":"failed"}],"draft":"",
        "queue":[],"composeAttachments":{}})";
    const QList<std::pair<const char*, QByteArray>> cases = {
        { "unknown status", QByteArray(good).replace("\"failed\"", "\"pending\"") },
        { "no attachment map", QByteArray(good).replace(",\"composeAttachments\":{}", "") },
        { "fractional seconds", QByteArray(good).replace("09:30:00Z", "09:30:00.250Z") },
        { "offset instead of Z", QByteArray(good).replace("09:30:00Z", "09:30:00+01:00") },
        { "queue item without date",
            QByteArray(good).replace(
                "\"queue\":[]", "\"queue\":[{\"body\":\"x\",\"attachments\":[]}]") },
        { "not JSON", QByteArray("{nope") },
    };
    // Each case has its own folder, so a file set aside by one cannot show up in the next. The
    // bytes of the renamed file must be exactly those that were written.
    for (const auto& [name, data] : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        writeFile(path, data);
        PendingMessageStore store(dir.path());
        EXPECT_TRUE(store.loadAll().isEmpty()) << name;
        EXPECT_FALSE(QFile::exists(path)) << name;
        EXPECT_EQ(readFile(path + QStringLiteral(".corrupt")), data) << name;
    }
    QTemporaryDir dir;
    // The counterpart to the cases above: the same record with a dated queue item loads, even with
    // a key the store does not know. It also shows that a row without lastError reads as no error,
    // not as an empty one.
    writeFile(dir.filePath(QStringLiteral("s.json")),
        QByteArray(good).replace("\"queue\":[]",
            "\"queue\":[{\"body\":\"x\",\"attachments\":[],\"queuedAt\":\"2025-03-01T09:30:00Z\","
            "\"extra\":1}]"));
    PendingMessageStore store(dir.path());
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1) << "unknown keys are ignored";
    EXPECT_EQ(all.first().optimisticRows.first().lastError, std::nullopt);
}

// Sets the process's local time zone for one scope (the C library reads TZ at each tzset).
class ScopedTimeZone
{
public:
    // The old value has to be read before TZ is overwritten, which the initialisers do because
    // they run before the body.
    explicit ScopedTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so the
        // separate flag decides whether TZ is put back or removed.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_previous;
};

TEST(PendingMessageStore, DatesStayUtcWhateverTheLocalDaylightSavingRules)
{
    // Each stamp, read as local time, would fall in the zone's spring-forward gap (no such
    // local time) or in its repeated autumn hour (two instants).
    const struct
    {
        // On 30 March 2025 Berlin skips from 02:00 to 03:00, so 02:30 does not exist there, and on
        // 26 October it has 02:30 twice. New York skips the same hour on 9 March and repeats 01:00
        // to 02:00 on 2 November.
        const char* zone;
        const char* stamp;
        QDateTime instant;
    } cases[] = {
        { "Europe/Berlin", "2025-03-30T02:30:00Z",
            QDateTime(QDate(2025, 3, 30), QTime(2, 30), Qt::UTC) },
        { "Europe/Berlin", "2025-10-26T02:30:00Z",
            QDateTime(QDate(2025, 10, 26), QTime(2, 30), Qt::UTC) },
        { "America/New_York", "2025-03-09T02:15:07Z",
            QDateTime(QDate(2025, 3, 9), QTime(2, 15, 7), Qt::UTC) },
        { "America/New_York", "2025-11-02T01:45:00Z",
            QDateTime(QDate(2025, 11, 2), QTime(1, 45), Qt::UTC) },
    };
    for (const auto& c : cases) {
        // Has to live until the end of the loop body, because the conversion to local time further
        // down also depends on the zone.
        const ScopedTimeZone zone(c.zone);
        const QString label
            = QStringLiteral("%1 %2").arg(QLatin1String(c.zone), QLatin1String(c.stamp));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        // arg() replaces every %1, so the row's createdAt and the queue item's queuedAt get the
        // same stamp.
        const QByteArray stored
            = QStringLiteral(R"({"sessionID":"s","optimisticRows":[{"requestID":"r","body":"b",
            "attachments":[],"createdAt":"%1","status":"failed"}],"draft":"d",
            "queue":[{"body":"x","attachments":[],"queuedAt":"%1"}],"composeAttachments":{}})")
                  .arg(QLatin1String(c.stamp))
                  .toUtf8();
        writeFile(path, stored);
        PendingMessageStore store(dir.path());
        const auto all = store.loadAll();
        ASSERT_EQ(all.size(), 1) << label.toStdString();
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".corrupt"))) << label.toStdString();
        EXPECT_EQ(all.first().optimisticRows.first().createdAt, c.instant) << label.toStdString();
        EXPECT_EQ(all.first().queue.first().queuedAt, c.instant) << label.toStdString();

        // Written back from a local-time value of the same instant, the text is unchanged.
        QTemporaryDir again;
        PendingMessageStore writer(again.path());
        Row local = row(QStringLiteral("r"), 0);
        // Same instant, other wall clock: 02:30 UTC on 30 March is 04:30 in Berlin. Writing the
        // local digits with a Z would move the date by two hours.
        local.createdAt = c.instant.toLocalTime();
        writer.upsertRow(QStringLiteral("s"), local);
        writer.setQueue(
            QStringLiteral("s"), { QueuedFollowUp { QStringLiteral("x"), {}, local.createdAt } });
        writer.waitForWrites();
        const QByteArray text = readFile(again.filePath(QStringLiteral("s.json")));
        // One match for createdAt and one for queuedAt; a single match would mean one of them was
        // written in another form.
        EXPECT_EQ(text.count(c.stamp), 2) << label.toStdString() << text.constData();
    }
}

TEST(PendingMessageStore, FileNamesKeepLettersMarksNumbersAndEncodeTheRest)
{
    // What is not kept is encoded byte by byte from its UTF-8 form, so the one emoji becomes the
    // four groups F0 9F 98 80. Dots are encoded as well, so "../x" stays a plain name inside the
    // folder. The length 2 given to fromUcs4 counts code points, not UTF-16 units.
    const QList<std::pair<QString, QString>> cases = {
        { QStringLiteral("abc_DEF-123"), QStringLiteral("abc_DEF-123.json") },
        { QStringLiteral("a b/c"), QStringLiteral("a%20b%2Fc.json") },
        { QStringLiteral("straße-ü"), QStringLiteral("straße-ü.json") },
        { QStringLiteral("../x"), QStringLiteral("%2E%2E%2Fx.json") },
        { QStringLiteral("日本"), QStringLiteral("日本.json") },
        { QString::fromUcs4(U"a\U0001F600", 2), QStringLiteral("a%F0%9F%98%80.json") },
        { QString(), QStringLiteral(".json") },
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(PendingMessageStore::fileName(id), name) << id.toStdString();

    QTemporaryDir dir;
    {
        // There is no waitForWrites in this scope, so what is read below depends on the destructor
        // finishing the writes still pending.
        PendingMessageStore store(dir.path());
        store.setDraft(QStringLiteral("a b/c"), QStringLiteral("d1"));
        store.setDraft(QString(), QStringLiteral("hidden"));
    }
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "x");
    writeFile(dir.filePath(QStringLiteral("UPPER.JSON")), "x");
    PendingMessageStore store(dir.path());
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1) << "the empty id's hidden file and other names are not read";
    EXPECT_EQ(all.first().sessionID, QStringLiteral("a b/c"));
    EXPECT_EQ(store.snapshot(QStringLiteral("a b/c")).draft, QStringLiteral("d1"));
}

TEST(PendingMessageStore, PurgeDropsOnlySendingRowsOlderThanTheAge)
{
    QTemporaryDir dir;
    {
        PendingMessageStore store(dir.path());
        // Against a limit of 1800 seconds, 1801 is dropped and exactly 1800 stays. The failed row
        // is far older but stays too, as only rows still marked sending are purged.
        store.upsertRow(QStringLiteral("s"), row(QStringLiteral("old"), 1801));
        store.upsertRow(QStringLiteral("s"), row(QStringLiteral("edge"), 1800));
        store.upsertRow(QStringLiteral("s"), row(QStringLiteral("failed"), 99999, Status::failed));
        // Filed under the id of the row to be purged, to show that its attachments go with it.
        store.setComposeAttachments(QStringLiteral("s"), QStringLiteral("old"),
            { ChatComposeAttachment { QUuid::createUuid(),
                ChatComposeAttachment::Kind::droppedImage, QStringLiteral("data:,") } });
        // The only content of its record, so purging it empties the record and its file has to
        // disappear.
        store.upsertRow(QStringLiteral("gone"), row(QStringLiteral("stale"), 4000));
    }
    PendingMessageStore store(dir.path());
    // Must come before the purge: the ages are laid out from kNow, and with the real clock the
    // edge row would have another age.
    store.setClock([] { return kNow; });
    store.purgeStaleSending(1800);
    QStringList left;
    for (const Row& r : store.snapshot(QStringLiteral("s")).optimisticRows)
        left.append(r.requestID);
    EXPECT_EQ(left, QStringList({ QStringLiteral("edge"), QStringLiteral("failed") }));
    EXPECT_TRUE(store.composeAttachments(QStringLiteral("s"), QStringLiteral("old")).isEmpty());
    store.waitForWrites();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gone.json"))));
    EXPECT_EQ(store.loadAll().size(), 1);
}

TEST(PendingMessageStore, ChangesMadeWhileFilesAreWrittenEndInTheirLastState)
{
    QTemporaryDir dir;
    PendingMessageStore store(dir.path());
    // Large records (an image inline), changed far faster than they can be written.
    const ChatComposeAttachment image { QUuid::createUuid(),
        ChatComposeAttachment::Kind::droppedImage,
        QStringLiteral("data:image/png;base64,") + QString(300000, u'A') };
    // 200 rounds pass through all 15 pairs of session and key, so each of the three sessions ends
    // up with attachments m0 to m4.
    for (int i = 0; i < 200; ++i) {
        const QString session = QStringLiteral("s%1").arg(i % 3);
        store.setDraft(session, QStringLiteral("draft %1").arg(i));
        store.setComposeAttachments(session, QStringLiteral("m%1").arg(i % 5), { image });
        // Removing a row that does not exist mixes writes without a change into the stream, at
        // rounds 49, 99, 149 and 199.
        if (i % 50 == 49)
            store.removeRow(session, QStringLiteral("none"));
    }
    // The last change of s2 empties its record: its file goes.
    store.setDraft(QStringLiteral("s2"), QString());
    // A record is empty only when nothing is left in it, so all five keys have to be cleared as
    // well as the draft.
    for (int m = 0; m < 5; ++m)
        store.setComposeAttachments(QStringLiteral("s2"), QStringLiteral("m%1").arg(m), {});
    ASSERT_TRUE(store.snapshot(QStringLiteral("s2")).isEmpty());
    store.waitForWrites();
    for (const QString& session :
        { QStringLiteral("s0"), QStringLiteral("s1"), QStringLiteral("s2") }) {
        const QString path = dir.filePath(session + QStringLiteral(".json"));
        if (store.snapshot(session).isEmpty()) {
            EXPECT_FALSE(QFile::exists(path)) << session.toStdString();
            continue;
        }
        // Memory is the reference: s0 last got draft 198 and s1 draft 199. An older write that
        // landed after a newer one would show up here as a difference.
        EXPECT_EQ(PendingMessageStore::decode(readFile(path)), store.snapshot(session))
            << session.toStdString();
    }
    // A second store on the folder reads what the first one wrote last.
    PendingMessageStore reader(dir.path());
    EXPECT_EQ(reader.loadAll().size(), 2);
    EXPECT_EQ(reader.snapshot(QStringLiteral("s1")), store.snapshot(QStringLiteral("s1")));
}

// The child side of the crash test: writes drafts and rows as fast as it can until killed.
TEST(PendingMessageStore, OpeningRemovesTheStaleTemporariesOfWritesCutShort)
{
    QTemporaryDir dir;
    // Taken from the real clock and not from kNow, because the fresh file below gets its
    // modification time from the system.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const auto leave = [&](const QString& name, bool stale) {
        const QString path = dir.filePath(name);
        writeFile(path, "{\"half\":");
        if (stale) {
            // Setting a file time needs an open file. ReadWrite keeps the content, where WriteOnly
            // would empty it, and the time is set last so that no later write renews it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    // The names to be removed end in ".json." and six letters or digits. The kept old files fall
    // outside that form: "abc" has three characters, "corrupt" has seven, and s3.json has no
    // suffix.
    leave(QStringLiteral("s1.json.a1B2c3"), true);
    leave(QStringLiteral(".json.Zz9yX8"), true);
    // A write that may still be under way in another store, and files that are no leftovers.
    leave(QStringLiteral("s2.json.Qw3rTy"), false);
    leave(QStringLiteral("s3.json"), true);
    leave(QStringLiteral("s4.json.corrupt"), true);
    leave(QStringLiteral("s5.json.abc"), true);

    PendingMessageStore store(dir.path());
    // Nothing was called on the store, so the constructor did the removal. Without QDir::Hidden a
    // remaining ".json.Zz9yX8" would go unnoticed.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left,
        QStringList({ QStringLiteral("s2.json.Qw3rTy"), QStringLiteral("s3.json"),
            QStringLiteral("s4.json.corrupt"), QStringLiteral("s5.json.abc") }));
}

TEST(PendingMessageStore, CrashWriterChild)
{
    // The loop below never ends by itself, so an ordinary test run must leave here; only the
    // parent sets the variable and kills the process.
    const QString root = qEnvironmentVariable("VORIX_PENDING_CRASH_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of the crash test";
    PendingMessageStore store(root);
    for (qint64 i = 0;; ++i) {
        const QString session = QStringLiteral("s%1").arg(i % 4);
        // The draft is set before the first row, so any state of a record that reaches the disk
        // has one, which the parent relies on. Four sessions with at most seven rows each keep the
        // files from growing, so they are rewritten again and again.
        store.setDraft(session, QStringLiteral("draft %1 ").arg(i).repeated(50));
        store.upsertRow(session, row(QStringLiteral("r%1").arg(i % 7), 0));
    }
}

TEST(PendingMessageStore, AWriterKilledAtRandomMomentsLeavesOnlyWholeFiles)
{
    QTemporaryDir dir;
    // A fixed seed gives the same delays in each run, though where in a write the kill lands still
    // varies.
    QRandomGenerator random(1234);
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The folder is shared by all rounds, so later writers and readers also start from what
        // earlier kills left behind.
        environment.insert(QStringLiteral("VORIX_PENDING_CRASH_ROOT"), dir.path());
        child.setProcessEnvironment(environment);
        // Starts this same test program again, limited to the child test.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=PendingMessageStore.CrashWriterChild") });
        ASSERT_TRUE(child.waitForStarted());
        // Killed at a random moment once it is writing.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(dir.path()).entryList({ QStringLiteral("*.json") }, QDir::Files).isEmpty(),
            60000);
        QTest::qWait(int(random.bounded(200)));
        // On Unix this is SIGKILL: no destructor runs and no pending write is finished. Waiting
        // for the exit makes sure no writer is active when the reader opens the folder.
        child.kill();
        child.waitForFinished();

        PendingMessageStore reader(dir.path());
        const auto all = reader.loadAll();
        // How many of the four sessions reached the disk depends on the moment of the kill, so
        // only one is required.
        EXPECT_GE(all.size(), 1) << "round " << round;
        for (const auto& record : all)
            EXPECT_TRUE(record.draft.startsWith(QLatin1String("draft "))) << "round " << round;
        // Has to follow loadAll, which is what renames an unreadable file; before it, a torn
        // record would still have its normal name.
        EXPECT_TRUE(
            QDir(dir.path()).entryList({ QStringLiteral("*.corrupt") }, QDir::Files).isEmpty())
            << "round " << round;
    }
}

} // namespace
