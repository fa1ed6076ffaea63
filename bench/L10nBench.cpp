// Localisation lookup: the cost of a text with and without placeholders, and of the first lookup
// in a process (which reads the stored locale choice and the system locale) made from one thread
// or from eight at once.

#include "Core/L10n/VorixL10n.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace VorixL10n;

namespace {

constexpr int kLookups = 100000;

void lookupsWithoutPlaceholders(benchmark::State& state)
{
    const auto keys = allKeys();
    for (auto _ : state) {
        qsizetype total = 0;
        for (int i = 0; i < kLookups; ++i)
            total += text(keys[size_t(i % keyCount)]).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(lookupsWithoutPlaceholders)->Unit(benchmark::kMillisecond);

void lookupsWithPlaceholders(benchmark::State& state)
{
    const Key keys[] = { Key::chatTaskRounds, Key::workingMemoryProgressCriteria,
        Key::usageRowCallsLabel, Key::dashboardHeartbeatPulseTooltip };
    const QString count = QStringLiteral("12");
    const QString total = QStringLiteral("40");
    for (auto _ : state) {
        qsizetype size = 0;
        for (int i = 0; i < kLookups; ++i) {
            size += text(keys[i % 4],
                { { u"count", count }, { u"met", count }, { u"total", total }, { u"zpu", total },
                    { u"unit", u"ZPU" }, { u"calls", u"calls" }, { u"task", u"Check In" },
                    { u"time", u"2m ago" }, { u"result", u"ran" } })
                        .size();
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(lookupsWithPlaceholders)->Unit(benchmark::kMillisecond);

struct FirstLookupResult
{
    double seconds = 0;
    int correct = 0;
};

// Runs in a fresh child process, so the lookup there really is the first: `threads` threads wait
// at a start line, then each makes its first lookups. The figure is the slowest thread's own time
// from the start line to its last lookup, which includes waiting for another thread's first read
// of the locale; scheduling a thread onto a busy core before the start line is not counted.
FirstLookupResult firstLookupInChild(int threads, bool warm)
{
    if (warm)
        text(Key::languageSelector);
    std::atomic<bool> go { false };
    std::atomic<int> ready { 0 };
    std::atomic<int> correct { 0 };
    std::vector<double> seconds(size_t(threads), 0.0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Let the thread set up its allocator before the clock starts: that cost is the
            // thread's, not the lookup's.
            benchmark::DoNotOptimize(QString::number(42).append(u"warm").size());
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            const auto start = std::chrono::steady_clock::now();
            const QString current = text(Key::languageSelector);
            const QString english
                = text(Key::chatTaskRounds, VorixLocale::enUS, { { u"count", u"3" } });
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            seconds[size_t(t)] = elapsed.count();
            if (!current.isEmpty() && english == u"3 rounds"
                && current == text(Key::languageSelector, currentLocale()))
                ++correct;
        });
    }
    while (ready.load() < threads)
        std::this_thread::yield();
    go.store(true, std::memory_order_release);
    for (auto& worker : workers)
        worker.join();
    return { *std::max_element(seconds.begin(), seconds.end()), correct.load() };
}

void lookupFromThreadsInFreshProcess(benchmark::State& state, bool warm)
{
    const int threads = int(state.range(0));
    int wrong = 0;
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const FirstLookupResult result = firstLookupInChild(threads, warm);
            const ssize_t written = write(pipeEnds[1], &result, sizeof result);
            _exit(written == sizeof result ? 0 : 1);
        }
        close(pipeEnds[1]);
        FirstLookupResult result;
        const ssize_t got = read(pipeEnds[0], &result, sizeof result);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("child failed");
            return;
        }
        wrong += threads - result.correct;
        state.SetIterationTime(result.seconds);
    }
    state.counters["wrong"] = wrong;
}

void firstLookupFromThreads(benchmark::State& state)
{
    lookupFromThreadsInFreshProcess(state, false);
}
BENCHMARK(firstLookupFromThreads)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same threads and start line after the process has already made one lookup: what remains is
// the cost of starting the threads together, the baseline for the figures above.
void laterLookupFromThreads(benchmark::State& state)
{
    lookupFromThreadsInFreshProcess(state, true);
}
BENCHMARK(laterLookupFromThreads)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
