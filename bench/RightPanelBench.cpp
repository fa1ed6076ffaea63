// The right panel rebuilds its whole snapshot on every refresh (every 20 s and after each
// action) on the GUI thread: the answers are parsed, assembled into one value and compared with
// the one shown. These measure that for a large account: 500 working-memory items with nested
// task plans, 200 attention items, 300 tools and 100 cron jobs.
#include "Core/RightPanel/RightPanelController.h"
#include "Core/RightPanel/RightPanelParsing.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

QString iso(int minutes)
{
    return QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC)
        .addSecs(minutes * 60)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Answer bodies are kept as raw bytes, not as parsed objects, so that each call of assemble pays
// for the JSON parsing again.
struct Answers
{
    QByteArray workingMemory, tools, attention, cron, heartbeat, tasks, balance, cap, config;
};

Answers makeAnswers()
{
    QJsonArray items;
    // Each item carries four subtasks with one leaf each, so the 500 items hold 4,000 nested
    // tasks.
    for (int i = 0; i < 500; ++i) {
        QJsonArray subtasks;
        for (int s = 0; s < 4; ++s) {
            // The two arguments swap places between id and title: for i = 2 and s = 3 they give
            // "s2-3" and "Step 3 of item 2".
            subtasks.append(QJsonObject { { "id", QStringLiteral("s%1-%2").arg(i).arg(s) },
                { "title", QStringLiteral("Step %1 of item %2").arg(s).arg(i) },
                { "status", s % 2 ? "completed" : "active" },
                { "subtasks",
                    QJsonArray { QJsonObject { { "id", "leaf" }, { "title", "Leaf" },
                        { "status", "paused" }, { "acceptance", true } } } } });
        }
        items.append(QJsonObject { { "id", QStringLiteral("wm-%1").arg(i) },
            { "content", QStringLiteral("## L%1: Item number %1 [tag]\nMore text").arg(i) },
            { "kind", i % 3 ? "task" : "note" }, { "lifecycle_status", "in_progress" },
            { "pinned_at", iso(i) }, { "position", i }, { "session_id", "s" },
            { "metadata",
                QJsonObject { { "title", QStringLiteral("Item %1").arg(i) }, { "ordered", true },
                    { "budget", QJsonObject { { "max_rounds", 10 }, { "max_cost_usd", 2.5 } } },
                    { "subtasks", subtasks } } } });
    }
    QJsonArray tools;
    // Every third tool, from tool_0 on, is dangerous (100 of 300), and the even-numbered ones have
    // an empty device_id.
    for (int i = 0; i < 300; ++i)
        tools.append(QJsonObject { { "name", QStringLiteral("tool_%1").arg(i) },
            { "safety_level", i % 3 ? "safe" : "dangerous" },
            { "device_id", i % 2 ? "dev" : "" } });
    QJsonArray attention;
    for (int i = 0; i < 200; ++i)
        attention.append(QJsonObject { { "feed_id", QStringLiteral("f%1").arg(i) },
            { "source_id", QStringLiteral("s%1").arg(i) },
            { "title", QStringLiteral("Question %1").arg(i) },
            { "body", "A longer explanation of what the agent needs." },
            { "interaction_type", "choice" }, { "priority", i % 5 }, { "created_at", iso(i) },
            { "response_options",
                QJsonArray { QJsonObject { { "id", "a" }, { "label", "Yes" } },
                    QJsonObject { { "id", "b" }, { "label", "No" } } } },
            { "capabilities", QJsonArray { "approve", "reject" } } });
    QJsonArray jobs;
    // The run times lie symmetrically around the fixed clock in assemble: job 30 ran last at 07:30
    // and runs next at 08:30.
    for (int i = 0; i < 100; ++i)
        jobs.append(QJsonObject { { "job_id", QStringLiteral("job-%1").arg(i) },
            { "name", QStringLiteral("Job %1").arg(i) }, { "prompt", "Do the thing" },
            { "cron_expr", "0 9 * * *" }, { "run_count", i }, { "next_run_at", iso(i) },
            { "last_run_at", iso(-i) } });
    QJsonArray events, pulses;
    // Times go backwards from 08:00, so both lists are ordered newest first.
    for (int i = 0; i < 20; ++i) {
        events.append(QJsonObject { { "id", QStringLiteral("e%1").arg(i) },
            { "message", "Checked" }, { "level", "ok" }, { "timestamp", iso(-i) } });
        pulses.append(
            QJsonObject { { "run_at", iso(-i) }, { "task_key", "watch" }, { "result", "ok" } });
    }
    Answers answers;
    // These keys must match what the readers look up. Under another key readItems would find an
    // empty array, and the benchmark would time less work without failing.
    answers.workingMemory = compact({ { "items", items } });
    answers.tools = compact({ { "server_tools", tools } });
    answers.attention = compact({ { "items", attention }, { "pending_count", 200 } });
    answers.cron = compact({ { "items", jobs } });
    answers.heartbeat = compact({ { "status", "quiet" }, { "recent_events", events } });
    answers.tasks = compact(
        { { "tasks", QJsonArray { QJsonObject { { "key", "watch" } } } }, { "pulses", pulses } });
    answers.balance = compact({ { "available", 18250.5 } });
    answers.cap = compact({ { "monthly_limit_zpu", 50000 }, { "current_spent_zpu", 12840 } });
    answers.config = compact({ { "plans", QJsonArray { QJsonObject { { "id", "basic" } } } } });
    return answers;
}

// Record has to be named by the caller because it can't be deduced from the arguments. The reader
// takes one JSON object and may return an empty optional, which drops that entry; the rest keep
// their order.
template <typename Record, typename Reader>
QList<Record> readItems(const QJsonObject& answer, Reader reader)
{
    QList<Record> records;
    // A missing or non-array "items" gives an empty list, and an entry that is not an object
    // reaches the reader as an empty object.
    for (const QJsonValue& value : answer.value(QStringLiteral("items")).toArray()) {
        if (std::optional<Record> record = reader(value.toObject()))
            records.append(std::move(*record));
    }
    return records;
}

// Malformed JSON, or a top level that is not an object, gives an empty object here and no error.
QJsonObject parse(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

// What a refresh does with the answers, without the network.
RightPanelSnapshot assemble(const Answers& a)
{
    // Fixed at the time of iso(0), so nothing derived from the clock can differ between two
    // assemblies of the same answers. The equality benchmarks rely on this to compare to the end.
    const auto clock = [] { return QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC); };
    RightPanelSnapshot s;
    // The lambda binds the clock, since readItems passes its reader the JSON object alone.
    s.workingMemory = readItems<WorkingMemoryItemDisplay>(parse(a.workingMemory),
        [&](const QJsonObject& o) { return WorkingMemoryItemDisplay::fromJSONObject(o, clock); });
    s.tools = RightPanelParsing::parseToolsSummary(parse(a.tools));
    s.usage = RightPanelParsing::assembleUsageSnapshot(
        parse(a.balance), parse(a.cap), parse(a.config), {}, {}, {});
    // Parsed once and used twice, for the recent events and for the status.
    const QJsonObject summary = parse(a.heartbeat);
    for (const QJsonValue& value : summary.value(QStringLiteral("recent_events")).toArray())
        s.dashboard.heartbeatEvents.append(
            *HeartbeatEventDisplay::fromJSONObject(value.toObject(), clock));
    s.dashboard.heartbeat = HeartbeatStatusDisplay::fromJSONObject(summary);
    const HeartbeatTasksDisplay tasks
        = RightPanelParsing::parseHeartbeatTasksResponse(parse(a.tasks));
    s.dashboard.heartbeatTasks = tasks.tasks;
    s.dashboard.heartbeatPulses = tasks.pulses;
    s.dashboard.cronJobs = readItems<CronJobDisplay>(parse(a.cron), CronJobDisplay::fromJSONObject);
    // The list and the pending count come from the same answer, so it is parsed once for both.
    const QJsonObject feed = parse(a.attention);
    s.attention = readItems<AttentionItemDisplay>(feed, AttentionItemDisplay::fromJSONObject);
    s.attentionPendingCount = RightPanelParsing::readPendingCount(feed);
    // The values from here on that are derived from s must follow the assignments they read: the
    // count needs workingMemory, the status text needs tools, and the degraded reasons need both
    // tools and usage.
    s.dashboard.workingMemoryCount = s.workingMemory.size();
    s.dashboard.toolkitStatus = QString::number(s.tools.size()) + QStringLiteral(" registered");
    s.extras = RightPanelSnapshot::defaultExtras();
    s.degradedReasons = RightPanelController::degradedReasons(s.tools, s.usage);
    return s;
}

void BM_ParseAndAssemble(benchmark::State& state)
{
    // Built before the loop, so generating the answers is not timed.
    const Answers answers = makeAnswers();
    // DoNotOptimize keeps the compiler from discarding the unused result. Destroying the snapshot
    // falls within the timed iteration too.
    for (auto _ : state)
        benchmark::DoNotOptimize(assemble(answers));
}
BENCHMARK(BM_ParseAndAssemble)->Unit(benchmark::kMillisecond);

// The common quiet refresh: nothing changed, so the whole value is compared to the end.
void BM_CompareEqual(benchmark::State& state)
{
    const Answers answers = makeAnswers();
    const RightPanelSnapshot shown = assemble(answers);
    // Assembled separately instead of copied from shown: a copy would share its Qt containers'
    // data, and comparing those stops at the shared pointer without visiting the elements.
    const RightPanelSnapshot fresh = assemble(answers);
    for (auto _ : state)
        benchmark::DoNotOptimize(shown == fresh);
}
BENCHMARK(BM_CompareEqual)->Unit(benchmark::kMillisecond);

// A whole quiet refresh on the GUI thread: parse, assemble, compare with the shown snapshot.
void BM_RefreshUnchanged(benchmark::State& state)
{
    const Answers answers = makeAnswers();
    const RightPanelSnapshot shown = assemble(answers);
    for (auto _ : state) {
        // Built inside the loop, unlike in BM_CompareEqual, so parsing, assembly, comparison and
        // destruction are all timed.
        const RightPanelSnapshot fresh = assemble(answers);
        benchmark::DoNotOptimize(fresh == shown);
    }
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to the program's main, so it has to stand outside the unnamed namespace. The benchmarks
// registered above run from there, and --benchmark_filter selects among them.
BENCHMARK_MAIN();
