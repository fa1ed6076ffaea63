/*
 * Tests the data provider behind the right panel against a local test backend, from the JSON it
 * reads to the paths and bodies it sends. Reads are awaited through small helpers and compared
 * with canned answers, and actions are checked by the request the backend recorded. Several tests
 * use held, endless or very large answers to check that the panel stays responsive, that oversized
 * answers are refused with a reason, and that records are made away from the GUI thread. The
 * provider works with a generated client and a raw one; tests that pass `false` to provider()
 * leave the raw one out to see which calls then fail and which come back empty.
 */
#include "RightPanelFixture.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"

#include "API/AuthAPI.h"
#include "API/Generated/DecodedBytesBudget.h"

#include "Support/BackendReachability.h"

#include <QJsonArray>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

using VorixTest::awaitResult;

namespace {

// Waits for the task and returns its value. A failure is recorded with its description but does
// not end the test: the caller goes on with a default T, so the checks after it may fail as well.
template <typename T> T value(QCoro::Task<T> task)
{
    auto outcome = awaitResult(std::move(task));
    EXPECT_FALSE(outcome.failed()) << VorixTest::describe(outcome.error).toStdString();
    return outcome.value.value_or(T());
}

void done(QCoro::Task<void> task)
{
    // awaitResult() hands back a value, so the void task is wrapped in one that returns an int.
    // The task is passed as a parameter rather than captured: a coroutine's frame keeps its
    // parameters, while captures would be gone with the temporary lambda as soon as the coroutine
    // first suspends.
    auto outcome = awaitResult([](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    }(std::move(task)));
    EXPECT_FALSE(outcome.failed()) << VorixTest::describe(outcome.error).toStdString();
}

QJsonObject providerObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A list answer `{"items":[...]}` of about 16 MB: `entry` with forty numbers more, over and over;
// the answer, and how many entries it holds.
std::pair<QByteArray, qsizetype> sixteenMegabyteList(QJsonObject entry)
{
    // The numbers are there for weight: they give a record forty more values to parse, so the cost
    // of the parsed document shows in the measurements.
    for (int i = 0; i < 40; ++i)
        entry.insert(QStringLiteral("m%1").arg(i), i);
    const QByteArray unit = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    // The added byte is the comma between entries. A unit of 399 bytes, for instance, gives
    // 16,000,000 / 400 = 40,000 entries.
    const qsizetype count = 16 * 1000 * 1000 / (unit.size() + 1);
    // The first entry goes in without a comma, which is why the loop starts at 1.
    QByteArray list = "{\"items\":[" + unit;
    for (qsizetype i = 1; i < count; ++i)
        list += ',' + unit;
    list += "]}";
    return { list, count };
}

} // namespace

using Provider = GeneratedRightPanelDataProvider;

TEST_F(RightPanelBackendTest, ReadsEveryPartOfThePanel)
{
    // The entry `b` has no content and is left out, so two notes remain.
    answer("GET", "/api/agent/working-memory",
        R"({"items":[{"id":"a","content":"x"},{"id":"b"},{"id":"c","content":"y"}]})");
    answer("GET", "/api/agent/skills", R"({"skills":[{"name":"s","priority":2}]})");
    // A device with an empty id is dropped like one that has none.
    answer("GET", "/api/devices/tools-summary",
        R"({"server_tools":[{"name":"t"}],"devices":[{"device_id":"d"},{"device_id":""}]})");
    // `recent_events` is a string here and no list, so the events come from `events`.
    answer("GET", "/api/heartbeat/summary",
        R"({"status":"quiet","recent_events":"x","events":[{"id":"e"}]})");
    answer("GET", "/api/heartbeat/tasks", R"({"tasks":[{"key":"k"}],"pulses":[]})");
    // The entry without an id is not shown, but the pending count is the service's own total, 4,
    // not the number of entries read.
    answer("GET", "/api/attention/feed",
        R"({"items":[{"feed_id":"f"},{"title":"no id"}],"total_count":4})");
    answer("GET", "/api/cron/jobs", R"({"items":[{"job_id":"j"}]})");
    // The number beside the entry makes the whole list read as empty; the list tests below read
    // entries with an id and content without trouble.
    answer("GET", "/api/feedback", R"({"items":[{"id":"1","content":"c"},3]})");
    answer("GET", "/api/agent/sessions/count", R"({"count":5})");

    const auto p = provider();
    EXPECT_EQ(value(p->fetchWorkingMemory()).size(), 2);
    EXPECT_EQ(value(p->fetchSkills()).value(0).priority, 2);
    EXPECT_EQ(value(p->fetchTools()).size(), 1);
    EXPECT_EQ(value(p->fetchNodes()).size(), 1);
    EXPECT_EQ(value(p->fetchHeartbeatEvents()).value(0).id, "e");
    EXPECT_EQ(value(p->fetchHeartbeatStatus())->status, HeartbeatStatusDisplay::Status::quiet);
    EXPECT_EQ(value(p->fetchHeartbeatTasks())->tasks.size(), 1);
    EXPECT_EQ(backend().requests("/api/heartbeat/tasks").last().query, "pulses=20");
    const AttentionFeedPage page = value(p->fetchAttentionFeed(50));
    EXPECT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.pendingCount, 4);
    EXPECT_EQ(backend().requests("/api/attention/feed").last().query, "limit=50");
    EXPECT_EQ(value(p->fetchCronJobs()).size(), 1);
    EXPECT_TRUE(value(p->fetchFeedback()).isEmpty());
    EXPECT_EQ(value(p->fetchActiveSessionCount()), 5);
    EXPECT_EQ(backend().requests("/api/agent/skills").last().header("Authorization"), "Bearer tok");

    // A failed count is a failed read, not a count of none.
    answer("GET", "/api/agent/sessions/count", "{}", 500);
    EXPECT_TRUE(awaitResult(p->fetchActiveSessionCount()).failed());
}

TEST_F(RightPanelBackendTest, GatewayHealthNeverFails)
{
    answer("GET", "/health", R"({"status":"ready","version":"","detail":"fine"})");
    const auto p = provider();
    // `ready` counts as ok, and an empty version is none rather than an empty label.
    const GatewayHealthDisplay up = *value(p->fetchGatewayHealth());
    EXPECT_EQ(up.status, GatewayHealthDisplay::Status::ok);
    EXPECT_EQ(up.version, std::nullopt);
    ASSERT_TRUE(up.detail.has_value());
    EXPECT_EQ(up.detail->text(), "fine");
    EXPECT_TRUE(up.latencyMs.has_value());

    // The service's bare code for its state is not a detail anyone can read.
    answer("GET", "/health", R"({"status":"degraded","detail":"redis_pool_exhausted"})");
    const GatewayHealthDisplay degraded = *value(p->fetchGatewayHealth());
    EXPECT_NE(degraded.status, GatewayHealthDisplay::Status::ok);
    EXPECT_EQ(degraded.detail, std::nullopt);

    // A refusal says what it means in plain words, never the status or the service's own code.
    answer("GET", "/health", R"({"detail":"gateway_unavailable"})", 503);
    const GatewayHealthDisplay down = *value(p->fetchGatewayHealth());
    EXPECT_EQ(down.status, GatewayHealthDisplay::Status::offline);
    EXPECT_EQ(down.latencyMs, std::nullopt);
    EXPECT_EQ(down.detail->text(), UserErrorText::forStatus(503));
    EXPECT_FALSE(down.detail->text().contains("gateway_unavailable"));
    EXPECT_FALSE(down.detail->text().contains("503"));
}

TEST_F(RightPanelBackendTest, GatewayHealthDoesNotWaitBehindBusyConnections)
{
    // Every connection to the backend holds a slow answer (compressed bombs, a frozen list): the
    // health check still gets its answer, and the backend does not read as away while it answers.
    Vorix::BackendReachability::instance()->reset();
    answer("GET", "/api/agent/skills", R"({"skills":[]})");
    answer("GET", "/health", R"({"status":"ready","detail":"fine"})");
    // Six is the number of connections Qt's network manager opens to one host at a time, so six
    // held answers take them all.
    backend().hold("GET", "/api/agent/skills", 6);
    const auto p = provider();
    // QCoro tasks start when they are called, so storing them is enough to send the requests; they
    // are awaited at the end. Eight calls for six connections leave two waiting in the queue.
    std::vector<QCoro::Task<QList<SkillDisplay>>> busy;
    for (int i = 0; i < 8; ++i)
        busy.push_back(p->fetchSkills());
    // The health check must not start before all six connections are taken, or it could simply use
    // a free one and the test would prove nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return backend().held("GET", "/api/agent/skills") == 6; }, 60000));

    const GatewayHealthDisplay health = *value(p->fetchGatewayHealth());
    EXPECT_EQ(health.status, GatewayHealthDisplay::Status::ok);
    EXPECT_FALSE(Vorix::BackendReachability::instance()->isUnreachable());
    // Still six: the health answer came while all of them were held, not because one had been
    // freed.
    EXPECT_EQ(backend().held("GET", "/api/agent/skills"), 6);

    // The answers must be let go before the calls are awaited, as they would not end otherwise.
    backend().release("GET", "/api/agent/skills");
    for (auto& call : busy)
        value(std::move(call));
}

TEST_F(RightPanelBackendTest, ObjectAnswersOfEveryPolledReadAreCappedFarBelowAnOrdinaryCall)
{
    // The reads repeated in the background whose answer is one small object, of the raw client
    // (the side panel's refresh) and of the generated one (the panel's session count, the account
    // and compatibility checks): each 30 MB answer, under an ordinary call's cap, froze the window
    // for seconds as its parsed document ended there. Each answer here never ends (under that cap):
    // it is stopped as its bytes arrive, and its caller is told why, never handed an empty answer.
    const auto p = provider();
    const Vorix::AuthAPI auth(
        Vorix::VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("tok")));
    // The call is stored as a function, not as a task, because a task would send its request at
    // once, before the loop has set the route for it.
    struct Read
    {
        const char* path;
        std::function<QCoro::Task<int>()> call;
    };
    // Drops the result so that reads of different types fit one table; a failure still passes
    // through the co_await to the caller.
    const auto ended = []<typename T>(QCoro::Task<T> task) -> QCoro::Task<int> {
        co_await std::move(task);
        co_return 0;
    };
    const QList<Read> reads {
        { "/api/devices/tools-summary", [&] { return ended(p->fetchTools()); } },
        { "/api/devices/tools-summary", [&] { return ended(p->fetchNodes()); } },
        { "/api/heartbeat/summary", [&] { return ended(p->fetchHeartbeatEvents()); } },
        { "/api/heartbeat/summary", [&] { return ended(p->fetchHeartbeatStatus()); } },
        { "/api/heartbeat/tasks", [&] { return ended(p->fetchHeartbeatTasks()); } },
        { "/api/agent/sessions/count", [&] { return ended(p->fetchActiveSessionCount()); } },
        { "/api/auth/me", [&] { return ended(auth.me()); } },
        { "/api/client-compat", [&] { return ended(auth.clientCompat()); } },
    };
    constexpr qint64 whole = 30 * 1000 * 1000;
    for (const Read& read : reads) {
        SCOPED_TRACE(read.path);
        // Clears the route of the read before, as some paths appear twice in the table.
        backend().reset();
        // The start of the answer has fields the readers look for, so a reader that accepted the
        // part received so far would have something to show. The `pad` string is left open and
        // filled in blocks of 64 KiB.
        VorixTest::BackendReply oversized = VorixTest::BackendReply::endless(
            R"({"status":"ready","skills":[],"count":1,"devices":[{"device_id":"d"}],"pad":")",
            QByteArray(64 * 1024, 'x'), whole);
        backend().route("GET", read.path, oversized);
        const auto outcome = awaitResult(read.call());
        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(
            UserErrorText::describe(outcome.error), VorixL10n::text(VorixL10n::Key::errorTooLarge));
    }
    // The health check never fails: it says the backend is not answering as it should.
    backend().reset();
    // Three MiB of padding is already too much for the health check, although the status in front
    // of it says `ready`.
    answer("GET", "/health",
        (R"({"status":"ready","pad":")" + QByteArray(3 * 1024 * 1024, 'x') + R"("})").constData());
    EXPECT_EQ(value(p->fetchGatewayHealth())->status, GatewayHealthDisplay::Status::offline);
}

TEST_F(RightPanelBackendTest, ListsOfWhatTheUserWroteAreReadFarPastWhatAnyAccountHolds)
{
    // The lists the panel shows whole grow with use (notes, skills, jobs, feedback, and the
    // attention feed beside them): each is read up to an ordinary call's cap, far above any real
    // list, so a heavy one (150 entries of 20 kB) is read whole; one past the cap is refused as
    // it arrives, and its caller is told why, never handed an empty list.
    const auto p = provider();
    // `key` is the name of the list within the answer, which differs for the skills; `count`
    // starts the read when called and gives the number of records it made.
    struct Read
    {
        const char* path;
        const char* key;
        std::function<QCoro::Task<qsizetype>()> count;
    };
    const auto counted = []<typename T>(QCoro::Task<QList<T>> task) -> QCoro::Task<qsizetype> {
        const QList<T> list = co_await std::move(task);
        co_return list.size();
    };
    const QList<Read> reads {
        { "/api/agent/working-memory", "items", [&] { return counted(p->fetchWorkingMemory()); } },
        { "/api/agent/skills", "skills", [&] { return counted(p->fetchSkills()); } },
        { "/api/cron/jobs", "items", [&] { return counted(p->fetchCronJobs()); } },
        { "/api/feedback", "items", [&] { return counted(p->fetchFeedback()); } },
        { "/api/attention/feed", "items",
            [&]() -> QCoro::Task<qsizetype> {
                const AttentionFeedPage page = co_await p->fetchAttentionFeed(200);
                co_return page.items.size();
            } },
    };
    // Each entry carries the 20,000 characters twice, as content and as description, so an answer
    // comes to about 150 × 40,000 = 6,000,000 bytes.
    constexpr int entries = 150;
    for (const Read& read : reads) {
        SCOPED_TRACE(read.path);
        backend().reset();
        QJsonArray list;
        for (int i = 0; i < entries; ++i) {
            const QString id = QString::number(i);
            const QString text(20'000, u'w');
            // One entry has the ids and texts that all five readers ask for, so the same list
            // serves each path and none of its entries is dropped for a missing field.
            list.append(QJsonObject { { "id", id }, { "feed_id", id }, { "job_id", id },
                { "name", "skill" + id }, { "content", text }, { "description", text },
                { "title", "t" }, { "prompt", "p" } });
        }
        backend().route("GET", read.path,
            VorixTest::BackendReply::json(
                QJsonDocument(QJsonObject { { read.key, list } }).toJson(QJsonDocument::Compact)));
        const auto whole = awaitResult(read.count());
        ASSERT_FALSE(whole.failed()) << VorixTest::describe(whole.error).toStdString();
        EXPECT_EQ(whole.value, entries);

        backend().reset();
        // Up to 1 GiB of a single string that is never closed. Reading it to its end before
        // refusing would take that much memory, so the refusal has to come while the bytes arrive.
        backend().route("GET", read.path,
            VorixTest::BackendReply::endless(
                "{\"" + QByteArray(read.key) + "\":[{\"id\":\"x\",\"content\":\"",
                QByteArray(64 * 1024, 'x'), qint64(1024) * 1024 * 1024));
        const auto past = awaitResult(read.count());
        ASSERT_TRUE(past.failed());
        EXPECT_EQ(
            UserErrorText::describe(past.error), VorixL10n::text(VorixL10n::Key::errorTooLarge));
    }
}

TEST_F(RightPanelBackendTest, LargeListsBecomeRecordsOffTheGuiThreadOneDocumentAtATime)
{
    // Lists of about 16 MB, as a refresh asks for them all at once (the skills among them): each
    // answer is parsed, turned into records and let go off the GUI thread, its parsed document
    // counted in the budget of decoded bytes meanwhile, so documents parsed side by side take
    // turns (beside the oldest, no more than the budget is held), never all at once.
    QList<Qt::HANDLE> convertedOn;
    std::mutex converting;
    Vorix::VorixURLSessionAPI raw(backend().baseUrl(), QStringLiteral("tok"));
    // Items without a time take the clock's: it runs where the records are made.
    raw.setClock([&] {
        // The clock is called from whichever threads make the records, possibly several at once,
        // so the list needs a lock. Sixteen thread ids are enough as evidence; without the limit
        // the list would grow with the tens of thousands of records.
        const std::lock_guard lock(converting);
        if (convertedOn.size() < 16)
            convertedOn.append(QThread::currentThreadId());
        return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    });
    const auto p = std::make_shared<GeneratedRightPanelDataProvider>(
        Vorix::VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("tok")), raw);
    // The entries have no time, which is what makes the readers ask the clock above. The different
    // ids let the same entries pass as notes, jobs, feed items and feedback.
    const auto [list, count] = sixteenMegabyteList({ { "id", "x" }, { "feed_id", "x" },
        { "job_id", "x" }, { "content", "c" }, { "name", "skill" } });
    // Plain, so that what the budget holds is the parsing's alone (a coded answer's decoded bytes
    // count there too).
    VorixTest::BackendReply answer = VorixTest::BackendReply::json(list);
    answer.contentType = "application/vnd.test+json";
    for (const char* path :
        { "/api/agent/working-memory", "/api/cron/jobs", "/api/attention/feed", "/api/feedback" })
        backend().route("GET", path, answer);
    VorixTest::BackendReply skills = answer;
    // The skills are read from another key, so the same body is reused with its first key renamed.
    skills.body.replace(0, qstrlen("{\"items\""), "{\"skills\"");
    backend().route("GET", "/api/agent/skills", skills);

    // The most the budget holds at any turn of the GUI thread while `reads` run.
    const auto mostHeldWhile = [count](std::vector<QCoro::Task<qsizetype>> reads) {
        // A timer with interval 0 fires on each turn of the event loop, and value() runs that loop
        // while it waits, so the samples are taken as the reads go on. The reads are already under
        // way when they are passed in; awaiting them one after the other does not make them run in
        // turn.
        qint64 most = 0;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout,
            [&] { most = std::max(most, Vorix::DecodedBytesBudget::held()); });
        sample.start(0);
        for (auto& read : reads)
            EXPECT_EQ(value(std::move(read)), count);
        return most;
    };
    const auto size = []<typename T>(QCoro::Task<QList<T>> task) -> QCoro::Task<qsizetype> {
        const QList<T> list = co_await std::move(task);
        co_return list.size();
    };
    std::vector<QCoro::Task<qsizetype>> one;
    one.push_back(size(p->fetchCronJobs()));
    // A single read sets the measure: what one parsed document of this size holds in the budget,
    // which is more than its text.
    const qint64 oneDocument = mostHeldWhile(std::move(one));
    EXPECT_GE(oneDocument, list.size()) << "a parsed document is counted in the budget";
    // Skills are measured separately, as the bound below needs the larger of the two documents.
    std::vector<QCoro::Task<qsizetype>> skillList;
    skillList.push_back(size(p->fetchSkills()));
    const qint64 skillDocument = mostHeldWhile(std::move(skillList));
    EXPECT_GE(skillDocument, list.size())
        << "the skill list's parsed document is not counted in the budget";

    std::vector<QCoro::Task<qsizetype>> all;
    all.push_back(size(p->fetchWorkingMemory()));
    all.push_back(size(p->fetchSkills()));
    all.push_back(size(p->fetchCronJobs()));
    all.push_back([](QCoro::Task<AttentionFeedPage> page) -> QCoro::Task<qsizetype> {
        const AttentionFeedPage read = co_await std::move(page);
        co_return read.items.size();
    }(p->fetchAttentionFeed(200)));
    all.push_back(size(p->fetchFeedback()));
    // The oldest document may go past the budget by itself, and the others together stay within
    // the total, so the bound is the largest document plus the total. Five documents held at the
    // same time would add up to about five times one.
    EXPECT_LE(mostHeldWhile(std::move(all)),
        std::max(oneDocument, skillDocument) + Vorix::DecodedBytesBudget::total);
    // What was taken from the budget has to be given back, or later answers would wait for room
    // that never comes.
    EXPECT_EQ(Vorix::DecodedBytesBudget::held(), 0);

    // An empty list would pass the next check without showing anything, so the clock must have
    // been asked at least once.
    ASSERT_FALSE(convertedOn.isEmpty());
    EXPECT_FALSE(convertedOn.contains(QThread::currentThreadId()))
        << "records made on the GUI thread";
}

// Every list the provider reads is turned into records off the GUI thread, whatever the records
// read: while a list of about 16 MB is read, parsed and made into records, the GUI thread spends
// a small part of the processor time the process spends on it (counted per thread, so a busy
// machine changes nothing), where making the records on it would cost it a large part.
TEST_F(RightPanelBackendTest, EveryListBecomesRecordsOffTheGuiThread)
{
    // The schedule and the title give the job and feed readers more to work on than the bare ids
    // do.
    const auto [list, count] = sixteenMegabyteList(
        { { "id", "x" }, { "feed_id", "x" }, { "job_id", "x" }, { "content", "c" },
            { "name", "skill" }, { "schedule", "0 * * * *" }, { "title", "t" } });
    VorixTest::BackendReply answer = VorixTest::BackendReply::json(list);
    VorixTest::BackendReply skills = answer;
    skills.body.replace(0, qstrlen("{\"items\""), "{\"skills\"");
    const auto p = std::make_shared<GeneratedRightPanelDataProvider>(
        Vorix::VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("tok")),
        Vorix::VorixURLSessionAPI(backend().baseUrl(), QStringLiteral("tok")));
    // Reads a processor clock in milliseconds: 2 s and 500,000,000 ns give 2500. The thread clock
    // counts the thread that calls it, so this has to be called on the GUI thread, where the test
    // runs.
    const auto cpuMs = [](clockid_t clock) {
        timespec now {};
        ::clock_gettime(clock, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    };
    const auto size = []<typename T>(QCoro::Task<QList<T>> task) -> QCoro::Task<qsizetype> {
        const QList<T> read = co_await std::move(task);
        co_return read.size();
    };
    struct ListRead
    {
        const char* name;
        const char* path;
        std::function<QCoro::Task<qsizetype>()> read;
    };
    const ListRead reads[] = {
        { "working memory", "/api/agent/working-memory",
            [&] { return size(p->fetchWorkingMemory()); } },
        { "skills", "/api/agent/skills", [&] { return size(p->fetchSkills()); } },
        { "cron jobs", "/api/cron/jobs", [&] { return size(p->fetchCronJobs()); } },
        { "attention feed", "/api/attention/feed",
            [&]() -> QCoro::Task<qsizetype> {
                const AttentionFeedPage page = co_await p->fetchAttentionFeed(200);
                co_return page.items.size();
            } },
        { "feedback", "/api/feedback", [&] { return size(p->fetchFeedback()); } },
    };
    for (const ListRead& read : reads) {
        SCOPED_TRACE(read.name);
        backend().reset();
        // The path is wrapped in a QByteArray to compare its text; comparing two `const char*`
        // would compare addresses.
        backend().route(
            "GET", read.path, QByteArray(read.path) == "/api/agent/skills" ? skills : answer);
        // Taken after the route is set, so that copying the 16 MB body is not counted as part of
        // the read.
        const double guiBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        EXPECT_EQ(value(read.read()), count);
        const double gui = cpuMs(CLOCK_THREAD_CPUTIME_ID) - guiBefore;
        const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        // The limit is a share and not a time: of 900 ms spent by the process, the GUI thread must
        // stay below 90.
        EXPECT_LT(gui, process / 10) << "the GUI thread spent " << gui << " ms of the " << process
                                     << " ms the read cost: records made on it";
    }
}

TEST_F(RightPanelBackendTest, AFailedCreditReadFailsTheUsage)
{
    // The labels are formatted with the locale's separators, so it is fixed for the expected
    // `1,234.5` and set back to the system's at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    answer("GET", "/api/credits/balance", R"({"available":1234.5})");
    answer("GET", "/api/credits/spending-cap", R"({"monthly_limit_zpu":5000,"spent_zpu":1200})");
    answer("GET", "/api/credits/config", "{}");
    const UsageSnapshot usage = value(provider()->fetchUsage());
    EXPECT_EQ(usage.balanceLabel, "1,234.5 ZPU");
    EXPECT_EQ(usage.monthlyLimitLabel, "1,200 / 5,000 ZPU");
    EXPECT_TRUE(usage.plans.isEmpty());

    // Any one of the three failing fails the whole: read as empty, it would be a balance of 0.
    for (const char* path :
        { "/api/credits/balance", "/api/credits/spending-cap", "/api/credits/config" }) {
        SCOPED_TRACE(path);
        // Fails one path and then restores it with an empty answer, so that in each round just one
        // of the three is failing.
        answer("GET", path, "{}", 503);
        EXPECT_TRUE(awaitResult(provider()->fetchUsage()).failed());
        answer("GET", path, "{}");
    }
    // With the routes cleared there is nothing to read and the usage fails; without a raw client
    // it is instead a value that says it is unavailable.
    backend().reset();
    EXPECT_TRUE(awaitResult(provider()->fetchUsage()).failed());
    EXPECT_EQ(value(provider(false)->fetchUsage()), UsageSnapshot::unavailable());
    QLocale::setDefault(QLocale::system());
}

TEST_F(RightPanelBackendTest, ErrorTexts)
{
    // The skill list is read through the raw client, as the other lists are; the user is told
    // the same as through the generated one (the service refused the request; not found).
    answer("GET", "/api/agent/skills", R"({"detail":[]})", 422);
    // The raw client's error carries the status and the body, the generated one's a code. They
    // differ as text, so what has to agree is the sentence made from them for the user.
    EXPECT_EQ(failure(provider()->fetchSkills()), R"(HTTP 422 {"detail":[]})");
    EXPECT_EQ(failure(provider(false)->fetchSkills()), "validation_error");
    EXPECT_EQ(UserErrorText::describe(awaitResult(provider()->fetchSkills()).error),
        UserErrorText::describe(awaitResult(provider(false)->fetchSkills()).error));
    answer("GET", "/api/agent/skills", "missing", 404);
    EXPECT_EQ(failure(provider()->fetchSkills()), "HTTP 404 missing");
    EXPECT_EQ(UserErrorText::describe(awaitResult(provider()->fetchSkills()).error),
        UserErrorText::describe(awaitResult(provider(false)->fetchSkills()).error));
    answer("GET", "/api/devices/tools-summary", "boom", 500);
    EXPECT_EQ(failure(provider()->fetchTools()), "HTTP 500 boom");
    // Valid JSON that is an array and not an object counts as an answer without tools, not as a
    // failure.
    answer("GET", "/api/devices/tools-summary", "[1,2]");
    EXPECT_TRUE(value(provider()->fetchTools()).isEmpty());
}

TEST_F(RightPanelBackendTest, WorkingMemoryWrites)
{
    answer("POST", "/api/agent/working-memory", "{}");
    const auto p = provider();
    done(p->pinNote("hello"));
    EXPECT_EQ(sentBody("/api/agent/working-memory"),
        providerObject(R"({"content":"hello","kind":"note"})"));

    backend().reset();
    answer("POST", "/api/agent/working-memory", "{}");
    WmTaskMetadata plan;
    plan.title = "Plan";
    // Only the cost is set; the two empty limits must be missing from the body rather than sent as
    // null.
    plan.budget = WmTaskBudget { std::nullopt, 1.5, std::nullopt };
    WmTaskSubtask leaf { "s1", "Leaf", std::nullopt, WorkingMemoryLifecycleStatus::paused,
        QList<WmTaskSubtask> {}, true, std::nullopt, std::nullopt };
    plan.subtasks = { leaf };
    // The note's content is taken from the task's title, and the fields the test left alone go out
    // with their defaults, such as the status `active`.
    done(p->createTask(plan, std::nullopt));
    EXPECT_EQ(
        sentBody("/api/agent/working-memory"), providerObject(R"({"content":"Plan","kind":"task",
        "metadata":{"type":"task","title":"Plan","status":"active","continue_policy":"stop_on_completion",
        "ordered":false,"budget":{"max_cost_usd":1.5},
        "subtasks":[{"id":"s1","title":"Leaf","status":"paused","acceptance":true}]}})"));
    // A budget with no limit in it is left out altogether, key included.
    plan.budget = WmTaskBudget {};
    EXPECT_FALSE(Provider::taskMetadataBody(plan).contains("budget"));

    backend().reset();
    backend().routePrefix("PATCH", "/api/agent/working-memory/",
        [](const VorixTest::RecordedRequest&) { return VorixTest::BackendReply::json("{}"); });
    // No session is sent as an explicit null, unlike the optional fields above, which are left
    // out. The id's slash is encoded to keep it one path segment.
    done(p->setScope("a/b", std::nullopt));
    EXPECT_EQ(sentBody("/api/agent/working-memory/a%2Fb/scope"),
        providerObject(R"({"session_id":null})"));
    // An id of `..` would be taken as a step up in the path, and encoding does not change dots.
    // The call fails before anything is sent: the one request counted below is the scope change.
    EXPECT_EQ(failure(p->updateContent("..", "x")).isEmpty(), false);
    EXPECT_EQ(backend().requests().size(), 1);
}

TEST_F(RightPanelBackendTest, SubtaskStatusRewritesOnlyThatSubtask)
{
    // The id `b` occurs twice, under `a` and at the top level, so the id alone does not tell which
    // one is meant; the path `a`, `b` does. Fields the panel does not know, like `extra`, must
    // survive the rewrite.
    answer("GET", "/api/agent/working-memory", R"({"items":[{"id":"t","content":"c","metadata":{
        "title":"keep","extra":{"n":1},"subtasks":[{"id":"a","status":"active","subtasks":[
        {"id":"b","status":"active"},{"id":"c","status":"active"}]},{"id":"b","status":"active"}]}}]})");
    answer("PATCH", "/api/agent/working-memory/t", "{}");
    const auto p = provider();
    // The item is read first and its whole metadata is written back with one status changed, so
    // both the GET and the PATCH need a route.
    done(p->updateSubtaskStatus("t", { "a", "b" }, WorkingMemoryLifecycleStatus::completed));
    EXPECT_EQ(sentBody("/api/agent/working-memory/t"), providerObject(R"({"metadata":{
        "title":"keep","extra":{"n":1},"subtasks":[{"id":"a","status":"active","subtasks":[
        {"id":"b","status":"completed"},{"id":"c","status":"active"}]},{"id":"b","status":"active"}]}})"));

    // A path that leads nowhere changes no status, though the `subtasks` that were a number come
    // back as an empty list.
    EXPECT_EQ(Provider::settingSubtaskStatus(
                  QJsonArray { QJsonObject { { "id", "a" }, { "subtasks", 3 } } }, { "a", "x" },
                  "paused"),
        (QJsonArray { QJsonObject { { "id", "a" }, { "subtasks", QJsonArray() } } }));
    // The item has to be found in the list that was read before it can be changed; an unknown id
    // ends with this error code.
    EXPECT_EQ(failure(p->updateSubtaskStatus("missing", {}, WorkingMemoryLifecycleStatus::active)),
        "wm_item_not_found");
}

TEST_F(RightPanelBackendTest, ActionBodiesAndPaths)
{
    // An empty 204 answers all of these methods, so the actions must succeed without a body to
    // read.
    for (const char* method : { "POST", "PUT", "PATCH", "DELETE" })
        backend().routePrefix(method, "/api/", [](const VorixTest::RecordedRequest&) {
            return VorixTest::BackendReply::json("", 204);
        });
    const auto p = provider();
    AttentionItemDisplay item;
    item.feedId = "feed";
    item.sourceId = "src/1";
    // The path uses the source id, not the feed id. A reject goes out as `dismissed` without the
    // text given, whereas a dismiss sends its reason along.
    done(p->performAttentionAction(
        item, AttentionAction::reject, std::nullopt, "why", std::nullopt, std::nullopt));
    EXPECT_EQ(sentBody("/api/agent/guidance/inbox/src%2F1/actions"),
        providerObject(R"({"action":"dismissed"})"));

    // A fixed time, with milliseconds, makes the snooze predictable: 60 minutes after 07:30:00.250
    // is 08:30:00.250Z.
    const QDateTime now(QDate(2025, 3, 1), QTime(7, 30, 0, 250), Qt::UTC);
    // The cases show what each action adds: a dismiss without a reason gets a default one, an
    // acknowledge ignores the minutes, and a snooze without minutes sends no end time. An empty
    // response is still sent, as it differs from having none.
    const struct
    {
        AttentionAction action;
        std::optional<qint64> minutes;
        std::optional<QString> reason, response, option;
        const char* body;
    } bodies[] = {
        { AttentionAction::dismiss, {}, {}, {}, {},
            R"({"action":"dismissed","dismiss_reason":"user_dismissed"})" },
        { AttentionAction::dismiss, {}, "spam", {}, {},
            R"({"action":"dismissed","dismiss_reason":"spam"})" },
        { AttentionAction::acknowledge, 5, {}, {}, {}, R"({"action":"acted"})" },
        { AttentionAction::snooze, {}, {}, {}, {}, R"({"action":"snoozed"})" },
        { AttentionAction::snooze, 60, {}, {}, {},
            R"({"action":"snoozed","snoozed_until":"2025-03-01T08:30:00.250Z"})" },
        { AttentionAction::approve, {}, {}, "", "o1",
            R"({"action":"acted","user_response":"","user_response_option_id":"o1"})" },
    };
    for (const auto& c : bodies)
        EXPECT_EQ(
            Provider::attentionActionBody(c.action, c.minutes, c.reason, c.response, c.option, now),
            providerObject(c.body))
            << c.body;

    done(p->setSpendingCapAlertThreshold(0.8));
    EXPECT_EQ(sentBody("/api/credits/spending-cap"), providerObject(R"({"alert_threshold":0.8})"));
    done(p->unlockSpendingCap());
    EXPECT_EQ(sentBody("/api/credits/spending-cap/unlock"), QJsonObject());
    // The tool's name is used whole as a key, its dots included, and is not split into nested
    // objects.
    done(p->setDeviceToolGrant("dev 1", "local.fs.read", false));
    EXPECT_EQ(sentBody("/api/devices/dev%201/grants"),
        providerObject(R"({"capabilities":{"local.fs.read":{"enabled":false}}})"));

    SkillDraft skill { "new name", "d", "i", { "t" }, {}, 3, false };
    // The path names the skill by its old name, and the new name in the draft is not part of the
    // body.
    done(p->updateSkill("old name", skill));
    EXPECT_EQ(sentBody("/api/agent/skills/old%20name"),
        providerObject(R"({"description":"d","instructions":"i",
        "trigger_conditions":["t"],"required_tools":[],"priority":3,"enabled":false})"));
    done(p->toggleSkill("s", true));
    EXPECT_EQ(sentBody("/api/agent/skills/s/toggle"), providerObject(R"({"enabled":true})"));

    CronJobDraft draft;
    draft.name = "n";
    draft.scheduleKind = CronJobDraft::ScheduleKind::interval;
    // Thirty seconds is below the smallest interval the body carries, so 60 is sent.
    draft.intervalSeconds = 30;
    done(p->updateCronJob("a b", draft));
    EXPECT_EQ(sentBody("/api/cron/jobs/a%20b"),
        providerObject(R"({"name":"n","description":"","prompt":"",
        "interval_seconds":60,"enabled":true})"));
    // Unencoded, the question mark would end the path and start a query.
    done(p->runCronJob("j?1"));
    EXPECT_EQ(sentBody("/api/cron/jobs/j%3F1/run"), QJsonObject());
    draft.scheduleKind = CronJobDraft::ScheduleKind::oneShot;
    // 10:30 at two hours (7200 s) ahead of UTC is sent as 08:30 UTC.
    draft.runAt = QDateTime(QDate(2025, 3, 1), QTime(10, 30), QTimeZone(7200));
    EXPECT_EQ(Provider::cronJobDraftBody(draft).value("run_at"), "2025-03-01T08:30:00.000Z");
    draft.scheduleKind = CronJobDraft::ScheduleKind::cron;
    // An empty expression is sent as it is, not left out.
    draft.cronExpr = "";
    EXPECT_EQ(Provider::cronJobDraftBody(draft).value("cron_expr"), "");
}

TEST_F(RightPanelBackendTest, WithoutRawClientActionsFailAndReadsAreEmpty)
{
    backend().route("POST", "/api/agent/working-memory",
        VorixTest::BackendReply::json(
            R"({"id":"n","content":"c","kind":"note","pinned_at":"2026-01-01T00:00:00Z"})", 201));
    const auto p = provider(false);
    // Without the raw client these reads give empty results instead of errors, so the panel has
    // nothing to show but does not fail.
    EXPECT_TRUE(value(p->fetchTools()).isEmpty());
    EXPECT_TRUE(value(p->fetchCronJobs()).isEmpty());
    EXPECT_EQ(value(p->fetchAttentionFeed(200)), AttentionFeedPage());
    // The changes, by contrast, must fail: a silent success would tell the user that something was
    // saved.
    for (QString error :
        { failure(p->setDeviceToolGrant("d", "t", true)), failure(p->updateContent("i", "c")),
            failure(p->deleteCronJob("j")), failure(p->submitFeedback("f")) })
        EXPECT_EQ(error, "missing_url_session_api");
    // The note itself still goes out through the generated client. The tags are not in its body,
    // and the count below shows that no second request followed and that the refused changes sent
    // none.
    done(p->pinNoteWithTags("note", { "t1", "t2" }));
    EXPECT_EQ(sentBody("/api/agent/working-memory"), providerObject(R"({"content":"note"})"));
    EXPECT_EQ(backend().requests().size(), 1);
    // A quote for a plan alone comes back as none, while naming a plan and a pack together is an
    // error even here.
    EXPECT_EQ(value(p->quoteCredits("plan", std::nullopt, "monthly", std::nullopt)), std::nullopt);
    EXPECT_FALSE(failure(p->quoteCredits("plan", "pack", "monthly", std::nullopt)).isEmpty());
}
