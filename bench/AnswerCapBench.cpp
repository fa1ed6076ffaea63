// What an oversized answer costs the GUI thread, which reads every answer: a coded answer that
// stands for far more than its cap (a few kilobytes of gzip or brotli for gigabytes), and the
// sidebar's list load, its three pages asked at once, against a backend whose pages are gzip
// bombs, plain answers past their cap, or 100,000 rows where 200 were asked for, side by side.
// Decoding stops at the cap and runs on the background pool, as does parsing a page, so a coded
// answer costs the GUI thread what a plain one does, and none of them grows with what the answer
// stands for: each coded case runs at two sizes of it (1 GiB and 16 GiB), which should cost the
// same. The figure is the GUI thread's processor time per call (the test backend and the
// background pool run on threads of their own), and "peak_MiB" the growth of the process's peak
// resident memory during the calls. Beside them, a polled call's object answer of 1 MB and of
// 30 MB (under an ordinary call's 32 MiB cap), coded as a web server codes JSON, by the raw client
// as the side panel's refresh makes it and by the generated client's account check (both cap
// polled object answers at 2 MiB: the 30 MB answer fails as it arrives). Last, the message
// stream's events (16 and 256 MiB of text deltas, plain and in gzip) read by a reader slower than
// the connection, as the chat reads them: the process should hold the events waiting for it and
// what is on its way, at most, whatever the stream's length.
#include "API/AuthAPI.h"
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"

#include "support/AwaitResult.h"
#include "support/EncodedBody.h"
#include "support/PeakResident.h"
#include "support/SessionListAnswer.h"
#include "support/TestBackend.h"

#include "API/Generated/RequestTransfer.h"

#include <QElapsedTimer>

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

using VorixTest::ResidentPeak;

TestBackend& backend()
{
    static TestBackend shared;
    return shared;
}

// Runs `call` once per iteration, timing the GUI thread's processor time; the call must fail (or,
// with `succeeds`, succeed).
void timeCalls(
    benchmark::State& state, const std::function<QCoro::Task<bool>()>& call, bool succeeds = false)
{
    ResidentPeak resident;
    for (auto _ : state) {
        const double start = threadSeconds();
        const Outcome<bool> outcome = awaitResult(call());
        state.SetIterationTime(threadSeconds() - start);
        if (outcome.failed() != !succeeds) {
            const std::string why = succeeds
                ? "the answer was not read: " + describe(outcome.error).toStdString()
                : "the oversized answer was read";
            state.SkipWithError(why.c_str());
        }
    }
    state.counters["peak_MiB"] = double(resident.growth()) / mebibyte;
}

// One list load as the sidebar makes it.
QCoro::Task<bool> loadList(VorixURLSessionAPI api)
{
    co_await api.listAllSessions(200, 50, 200);
    co_return true;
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
    timeCalls(state, [&api]() -> QCoro::Task<bool> {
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

// The sidebar's list (three pages asked at once), every page a gzip answer standing for 16 GiB:
// the first to pass its cap (64 MiB decoded) fails the list and cancels the others.
void listOfGzipBombs(benchmark::State& state)
{
    backend().reset();
    backend().route("GET", "/api/agent/sessions",
        encodedReply(BackendReply::endless("{\"sessions\": [", QByteArray(mebibyte, ' '),
                         16 * 1024 * mebibyte, "application/vnd.test+json"),
            BodyCoding::gzip));
    const VorixURLSessionAPI api(backend().baseUrl(), QStringLiteral("t"));
    timeCalls(state, [&api] { return loadList(api); });
}
BENCHMARK(listOfGzipBombs)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same list, every page an endless plain answer.
void listOfOversizedPages(benchmark::State& state)
{
    backend().reset();
    backend().route("GET", "/api/agent/sessions",
        BackendReply::endless("{\"sessions\": [", QByteArray(64 * 1024, ' '), 1024 * mebibyte,
            "application/vnd.test+json"));
    const VorixURLSessionAPI api(backend().baseUrl(), QStringLiteral("t"));
    timeCalls(state, [&api] { return loadList(api); });
}
BENCHMARK(listOfOversizedPages)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same list, every page 100,000 sessions (about 30 MB) where 200 or 50 were asked for: read
// whole, parsed off the GUI thread, the rows asked for kept.
void listOf100000RowPages(benchmark::State& state)
{
    backend().reset();
    BackendReply flood = BackendReply::json(
        sessionListAnswer(100000, QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC)));
    flood.contentType = "application/vnd.test+json";
    backend().route("GET", "/api/agent/sessions", flood);
    const VorixURLSessionAPI api(backend().baseUrl(), QStringLiteral("t"));
    timeCalls(
        state, [&api] { return loadList(api); }, true);
    state.counters["answer_MB"] = double(flood.body.size()) / 1e6;
}
BENCHMARK(listOf100000RowPages)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A polled call (as the side panel's every 20 s) answered with one JSON object of 1 MB and of 30
// MB in one run, by the raw client's getJSON with the side panel's cap (range 0 = 0) or a
// generated operation repeated in the background, the account check (1). Each iteration makes
// one call at each size; the figures are the GUI thread's processor time and the peak memory's
// growth per size, and their ratios, which should stay near 1: the 30 MB answer fails as it
// arrives.
void objectAnswer(benchmark::State& state)
{
    const bool generated = state.range(0) == 1;
    const QByteArray small
        = sessionListAnswer(4340, QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC));
    const QByteArray large
        = sessionListAnswer(30 * 4340, QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC));
    VorixURLSessionAPI raw(backend().baseUrl(), QStringLiteral("t"));
    raw.setAnswerKind(AnswerLimit::Kind::polledObject);
    const AuthAPI account(
        VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("t")));
    const auto call = [&]() -> QCoro::Task<bool> {
        if (generated) {
            co_await account.me();
        } else {
            const QJsonObject answer
                = co_await raw.getJSON(QStringLiteral("/api/heartbeat/summary"));
            co_return !answer.isEmpty();
        }
        co_return true;
    };
    struct Size
    {
        const QByteArray& body;
        double seconds = 0;
        qint64 peak = 0;
    };
    Size sizes[] = { { small }, { large } };
    int rounds = 0;
    for (auto _ : state) {
        double total = 0;
        for (Size& size : sizes) {
            backend().reset();
            // Sent as JSON, which the test backend codes (in brotli) as a web server in front of
            // the service would: the coded answer a polled call meets.
            backend().route("GET", "/api/heartbeat/summary", BackendReply::json(size.body));
            backend().route("GET", "/api/auth/me", BackendReply::json(size.body));
            const bool fits
                = size.body.size() <= AnswerLimit::bytes(AnswerLimit::Kind::polledObject);
            ResidentPeak resident;
            const double start = threadSeconds();
            const Outcome<bool> outcome = awaitResult(call());
            const double spent = threadSeconds() - start;
            size.seconds += spent;
            total += spent;
            size.peak = std::max(size.peak, resident.growth());
            if (outcome.failed() == fits)
                state.SkipWithError(
                    fits ? "a 1 MB answer was not read" : "a 30 MB answer was read");
        }
        state.SetIterationTime(total);
        ++rounds;
    }
    const double smallMs = sizes[0].seconds * 1000 / std::max(rounds, 1);
    const double largeMs = sizes[1].seconds * 1000 / std::max(rounds, 1);
    state.counters["gui_ms_1MB"] = smallMs;
    state.counters["gui_ms_30MB"] = largeMs;
    state.counters["gui_ratio"] = smallMs > 0 ? largeMs / smallMs : 0;
    state.counters["peak_MiB_1MB"] = double(sizes[0].peak) / mebibyte;
    state.counters["peak_MiB_30MB"] = double(sizes[1].peak) / mebibyte;
    // A growth under 1 MiB counts as 1 MiB: below that the figure is the sampler's noise.
    state.counters["peak_ratio"] = double(std::max(sizes[1].peak, qint64(mebibyte)))
        / double(std::max(sizes[0].peak, qint64(mebibyte)));
    state.counters["answer_MB_30"] = double(large.size()) / 1e6;
}
BENCHMARK(objectAnswer)
    ->ArgNames({ "generated" })
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The message stream answered with `size` bytes of text deltas (plain, or in gzip as a web server
// in front of the service codes it), read by a reader slower than the connection that holds its
// thread while events wait, as the chat's send loop does: each event takes it a few microseconds
// besides its parsing. The figures per stream: the growth of the resident memory's peak, and the
// part of the stream read.
struct SlowRead
{
    qint64 peak = 0;
    double readShare = 0;
    bool failed = false;
};

SlowRead readSlowly(bool coded, qint64 size)
{
    const QByteArray delta(
        "data: {\"type\": \"segment.text.delta\", \"delta\": \"" + QByteArray(64, 'a') + "\"}\n\n");
    const QByteArray piece = delta.repeated(512);
    backend().reset();
    BackendReply stream = BackendReply::endless(QByteArray(), piece, size, "text/event-stream");
    backend().route("POST", "/api/agent/message-stream",
        coded ? encodedReply(stream, BodyCoding::gzip) : stream);
    const VorixURLSessionAPI api(backend().baseUrl(), QStringLiteral("t"));
    ResidentPeak resident;
    qint64 events = 0;
    bool failed = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            auto replyEvents
                = api.streamMessage(QStringLiteral("go"), {}, std::nullopt, false, std::nullopt);
            auto it = co_await replyEvents.begin();
            while (it != replyEvents.end()) {
                ++events;
                QElapsedTimer handled;
                handled.start();
                while (handled.nsecsElapsed() < 3'000) { }
                co_await ++it;
            }
        } catch (...) {
            failed = true;
        }
    }());
    const qint64 offered = (size + piece.size() - 1) / piece.size() * 512;
    return { resident.growth(), double(events) / double(offered), failed };
}

// Both sizes and both codings in one run; the memory should stay flat with the stream's length
// and below the queue's cap and the transfer's window.
void slowlyReadStream(benchmark::State& state)
{
    constexpr qint64 sizes[] = { 16 * mebibyte, 256 * mebibyte };
    SlowRead reads[2][2];
    for (auto _ : state) {
        for (int coded = 0; coded < 2; ++coded) {
            for (int large = 0; large < 2; ++large) {
                const SlowRead read = readSlowly(coded == 1, sizes[large]);
                SlowRead& kept = reads[coded][large];
                kept.peak = std::max(kept.peak, read.peak);
                kept.readShare = read.readShare;
                kept.failed = kept.failed || read.failed;
            }
        }
    }
    const char* codings[] = { "plain", "gzip" };
    for (int coded = 0; coded < 2; ++coded) {
        const std::string name = codings[coded];
        for (int large = 0; large < 2; ++large) {
            const std::string size = large ? "_256MiB" : "_16MiB";
            state.counters["peak_MiB_" + name + size] = double(reads[coded][large].peak) / mebibyte;
            state.counters["read_" + name + size] = reads[coded][large].readShare;
            // 1: the stream ended with an error (too large) before all of it was read.
            state.counters["failed_" + name + size] = reads[coded][large].failed ? 1 : 0;
        }
        // A growth under 1 MiB counts as 1 MiB: below that the figure is the sampler's noise.
        state.counters["peak_ratio_" + name] = double(std::max(reads[coded][1].peak, mebibyte))
            / double(std::max(reads[coded][0].peak, mebibyte));
    }
    state.counters["peak_ratio_plain_to_gzip_256MiB"] = double(std::max(reads[0][1].peak, mebibyte))
        / double(std::max(reads[1][1].peak, mebibyte));
    state.counters["goal_MiB"]
        = double(AnswerLimit::bytes(AnswerLimit::Kind::eventQueue) + RequestTransfer::streamWindow)
        / mebibyte;
}
BENCHMARK(slowlyReadStream)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
