// What an oversized answer costs the GUI thread, which reads every answer: a coded answer that
// stands for far more than its cap (a few kilobytes of gzip or brotli for gigabytes), and the
// sidebar's three list pages all past their cap at once. Decoding stops at the cap, so the cost
// is bounded by the cap, whatever the answer stands for: each coded case runs at two sizes of
// what it stands for (1 GiB and 16 GiB), which should cost the same. The figure is the GUI
// thread's processor time per call (the test backend codes and sends on threads of its own), and
// "peak_MiB" the growth of the process's peak resident memory during the calls.
#include "API/VorixURLSessionAPI.h"

#include "support/AwaitResult.h"
#include "support/EncodedBody.h"
#include "support/PeakResident.h"
#include "support/TestBackend.h"


#include <benchmark/benchmark.h>

#include <time.h>

using namespace Vorix;
using namespace VorixTest;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

using VorixTest::peakResident;
using VorixTest::resetPeakResident;

TestBackend& backend()
{
    static TestBackend shared;
    return shared;
}

// Runs `call` once per iteration, timing the GUI thread's processor time; the call must fail.
void timeFailingCalls(benchmark::State& state, const std::function<QCoro::Task<bool>()>& call)
{
    const qint64 before = resetPeakResident();
    for (auto _ : state) {
        const double start = threadSeconds();
        const Outcome<bool> outcome = awaitResult(call());
        state.SetIterationTime(threadSeconds() - start);
        if (!outcome.failed())
            state.SkipWithError("the oversized answer was read");
    }
    state.counters["peak_MiB"] = double(peakResident() - before) / mebibyte;
}

// A JSON answer (its cap: 32 MiB) coded in gzip (range 0) or brotli (1), standing for range 1
// MiB of white space.
void codedAnswer(benchmark::State& state)
{
    const BodyCoding coding = state.range(0) == 0 ? BodyCoding::gzip : BodyCoding::brotli;
    backend().reset();
    backend().route("GET", "/big",
        encodedReply(BackendReply::endless("{\"items\": [", QByteArray(mebibyte, ' '),
                         state.range(1) * mebibyte, "application/vnd.test+json"),
            coding));
    const VorixURLSessionAPI api(backend().baseUrl(), QStringLiteral("t"));
    timeFailingCalls(state, [&api]() -> QCoro::Task<bool> {
        co_await api.getJSON(QStringLiteral("/big"));
        co_return true;
    });
}
BENCHMARK(codedAnswer)
    ->ArgNames({ "brotli", "MiB" })
    ->Args({ 0, 1024 })
    ->Args({ 0, 16 * 1024 })
    ->Args({ 1, 1024 })
    ->Args({ 1, 16 * 1024 })
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The sidebar's list (three pages asked at once), every page an endless plain answer: the first
// to pass its cap (64 MiB) fails the list and cancels the others.
void threeOversizedPages(benchmark::State& state)
{
    backend().reset();
    backend().route("GET", "/api/agent/sessions",
        BackendReply::endless("{\"sessions\": [", QByteArray(64 * 1024, ' '), 1024 * mebibyte,
            "application/vnd.test+json"));
    const VorixURLSessionAPI api(backend().baseUrl(), QStringLiteral("t"));
    timeFailingCalls(state, [&api]() -> QCoro::Task<bool> {
        co_await api.listAllSessions(200, 50, 200);
        co_return true;
    });
}
BENCHMARK(threeOversizedPages)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
