// The right panel's refresh against a backend whose lists are heavy: one 30 MB list (the cron
// jobs) and four at once (working memory, skills, cron jobs, attention), each about 30,000
// entries of 1 kB, answered in brotli by the local test backend. The panel's controller
// and data provider are the application's; no views. Figures per case:
//
// - worst_step_ms: the longest the GUI thread went without turning its event loop while the
//   refresh ran (wall clock; a window stalls that long), and worst_step_cpu_ms, the GUI thread's
//   own processor time in that step (without what other processes took on a shared machine);
// - peak_MiB: how far the process's private resident memory rose above where it started.
//
// Each list should cost the GUI thread little whatever its size (its parsing and conversion run
// on the background pool), and four should not hold four parsed documents at once (the decoded-
// bytes budget makes them take turns).
//
// Beside it, eight plain (uncoded) answers of one 30 MB JSON object each, asked at once through
// the raw client's getJSON and let go as each arrives: the peak memory and the worst GUI step,
// beside one such answer alone. Their parsed documents should take turns as coded answers' do.
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"

#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"

#include "support/PeakResident.h"
#include "support/SmallPanelAnswers.h"
#include "support/TestBackend.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

using VorixTest::BackendReply;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
constexpr qint64 listBytes = 30 * 1000 * 1000;

VorixTest::TestBackend& heavyListsBackend()
{
    static VorixTest::TestBackend shared;
    return shared;
}

double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// `{"<key>":[entry, entry, ...]}` of about listBytes, each entry `unit` with its index.
QByteArray listOf(const char* key, const std::function<QByteArray(int)>& unit)
{
    QByteArray list = "{\"" + QByteArray(key) + "\":[";
    list.reserve(listBytes + 4096);
    for (int i = 0; list.size() < listBytes; ++i) {
        if (i > 0)
            list += ',';
        list += unit(i);
    }
    list += "]}";
    return list;
}

QByteArray text(int size) { return QByteArray(size, 'w'); }

// As JSON, which the test backend codes in brotli as a web server in front of the service would.
BackendReply coded(const QByteArray& body) { return BackendReply::json(body); }

struct Lists
{
    QByteArray workingMemory, skills, cron, attention;
};

const Lists& heavyLists()
{
    static const Lists lists {
        listOf("items",
            [](int i) {
                return "{\"id\":\"wm-" + QByteArray::number(i) + "\",\"content\":\"" + text(900)
                    + "\",\"kind\":\"note\",\"pinned_at\":\"2026-12-01T08:00:00Z\",\"position\":"
                    + QByteArray::number(i) + "}";
            }),
        listOf("skills",
            [](int i) {
                return "{\"name\":\"skill-" + QByteArray::number(i) + "\",\"description\":\""
                    + text(300) + "\",\"instructions\":\"" + text(600)
                    + "\",\"enabled\":true,\"priority\":1,\"trigger_conditions\":[\"a\"],"
                      "\"required_tools\":[\"web_search\"]}";
            }),
        listOf("items",
            [](int i) {
                return "{\"job_id\":\"job-" + QByteArray::number(i) + "\",\"name\":\"Job "
                    + QByteArray::number(i) + "\",\"prompt\":\"" + text(900)
                    + "\",\"enabled\":true,\"interval_seconds\":3600,\"run_count\":"
                    + QByteArray::number(i) + "}";
            }),
        listOf("items",
            [](int i) {
                return "{\"feed_id\":\"f" + QByteArray::number(i) + "\",\"source_id\":\"s"
                    + QByteArray::number(i) + "\",\"title\":\"Question\",\"body\":\"" + text(900)
                    + "\",\"interaction_type\":\"confirm\",\"created_at\":"
                      "\"2026-12-01T08:00:00Z\"}";
            }),
    };
    return lists;
}

struct Refresh
{
    double worstStepMs = 0;
    double worstStepCpuMs = 0;
    qint64 peak = 0;
    qsizetype entries = 0;
};

// `work` run to its end with the GUI thread watched turn by turn (its longest step, on the wall
// clock and in its own processor time) and the resident memory's peak.
Refresh watched(const std::function<void(Refresh&)>& work)
{
    Refresh result;
    VorixTest::ResidentPeak resident;
    QElapsedTimer wall;
    wall.start();
    qint64 lastTurn = 0;
    double lastCpu = threadMs();
    const auto turn = [&] {
        const qint64 now = wall.nsecsElapsed();
        const double cpu = threadMs();
        result.worstStepMs = std::max(result.worstStepMs, double(now - lastTurn) / 1e6);
        result.worstStepCpuMs = std::max(result.worstStepCpuMs, cpu - lastCpu);
        lastTurn = now;
        lastCpu = cpu;
    };
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, turn);
    // Every millisecond: a finer watch would itself keep the GUI thread busy.
    turns.start(1);
    work(result);
    turns.stop();
    // The step that ended the work.
    turn();
    result.peak = resident.growth();
    return result;
}

// One loud refresh of a new controller.
Refresh measureRefresh()
{
    const QUrl url = heavyListsBackend().baseUrl();
    auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
        Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t")),
        Vorix::VorixURLSessionAPI(url, QStringLiteral("t")));
    RightPanelController panel(provider, nullptr, RightPanelSnapshot::placeholder());
    return watched([&panel](Refresh& result) {
        QCoro::waitFor(panel.refresh(false));
        if (panel.lastError())
            qWarning("refresh failed: %s", qPrintable(*panel.lastError()));
        const RightPanelSnapshot& shown = panel.snapshot();
        result.entries = shown.workingMemory.size() + shown.skills.size()
            + shown.dashboard.cronJobs.size() + shown.attention.size();
    });
}

void report(benchmark::State& state, const std::string& name, const Refresh& refresh)
{
    state.counters[name + "_worst_step_ms"] = refresh.worstStepMs;
    state.counters[name + "_worst_step_cpu_ms"] = refresh.worstStepCpuMs;
    state.counters[name + "_peak_MiB"] = double(refresh.peak) / mebibyte;
    state.counters[name + "_entries"] = double(refresh.entries);
}

// One heavy list, then four, in one run; the worse of the iterations is kept.
void BM_HeavyListsRefresh(benchmark::State& state)
{
    const Lists& lists = heavyLists();
    Refresh one;
    Refresh four;
    const auto worse = [](Refresh& kept, const Refresh& now) {
        kept.worstStepMs = std::max(kept.worstStepMs, now.worstStepMs);
        kept.worstStepCpuMs = std::max(kept.worstStepCpuMs, now.worstStepCpuMs);
        kept.peak = std::max(kept.peak, now.peak);
        kept.entries = now.entries;
    };
    for (auto _ : state) {
        VorixBench::serveSmallPanelAnswers(heavyListsBackend());
        heavyListsBackend().route("GET", "/api/cron/jobs", coded(lists.cron));
        worse(one, measureRefresh());

        VorixBench::serveSmallPanelAnswers(heavyListsBackend());
        VorixTest::TestBackend& backend = heavyListsBackend();
        backend.route("GET", "/api/agent/working-memory", coded(lists.workingMemory));
        backend.route("GET", "/api/agent/skills", coded(lists.skills));
        backend.route("GET", "/api/cron/jobs", coded(lists.cron));
        backend.route("GET", "/api/attention/feed", coded(lists.attention));
        worse(four, measureRefresh());
    }
    report(state, "one", one);
    report(state, "four", four);
    state.counters["worst_step_ratio"]
        = one.worstStepMs > 0 ? four.worstStepMs / one.worstStepMs : 0;
    state.counters["peak_ratio"]
        = double(std::max(four.peak, mebibyte)) / double(std::max(one.peak, mebibyte));
    state.counters["list_MB"] = double(lists.cron.size()) / 1e6;
}
BENCHMARK(BM_HeavyListsRefresh)->Iterations(3)->Unit(benchmark::kMillisecond);

// `count` plain object answers asked at once, each let go as it arrives.
Refresh measureObjects(int count)
{
    const Vorix::VorixURLSessionAPI api(heavyListsBackend().baseUrl(), QStringLiteral("t"));
    return watched([&api, count](Refresh& result) {
        std::vector<QCoro::Task<void>> calls;
        for (int i = 0; i < count; ++i) {
            calls.push_back(
                [](Vorix::VorixURLSessionAPI client, qsizetype* read) -> QCoro::Task<void> {
                    auto getting = client.getJSON(QStringLiteral("/object"));
                    const QJsonObject answer = co_await std::move(getting);
                    *read += answer.size();
                }(api, &result.entries));
        }
        for (auto& call : calls)
            QCoro::waitFor(std::move(call));
    });
}

void BM_PlainObjectAnswers(benchmark::State& state)
{
    BackendReply answer = BackendReply::json(heavyLists().cron);
    answer.contentType = "application/vnd.test+json";
    Refresh one;
    Refresh eight;
    for (auto _ : state) {
        heavyListsBackend().reset();
        heavyListsBackend().route("GET", "/object", answer);
        one = measureObjects(1);
        eight = measureObjects(8);
    }
    report(state, "one", one);
    report(state, "eight", eight);
    state.counters["peak_ratio"]
        = double(std::max(eight.peak, mebibyte)) / double(std::max(one.peak, mebibyte));
}
BENCHMARK(BM_PlainObjectAnswers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
