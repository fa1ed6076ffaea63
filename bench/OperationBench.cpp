// Whole calls of generated operations over an in-memory transport: what the operation layer
// (request building, the content-type check, decoding into the output case) adds to the wire
// decoding measured in WireBench, for a small query-heavy call and a 1,000-job list.

#include "API/Generated/Client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

namespace Ops = VorixAPI::Operations;
using namespace Vorix::OpenAPI;

// Answers every request at once with one fixed JSON body.
class ReplayTransport : public ClientTransport
{
public:
    ReplayTransport(int status, QByteArray body)
        : m_status(status)
        , m_body(std::move(body))
    {
    }

    // Never suspends: it runs straight to its co_return, so a timed call includes no waiting. The
    // body, URL, string and cancel token it is handed are ignored, and only the request's path is
    // touched.
    QCoro::Task<TransportResponse> send(
        HttpRequest request, std::optional<QByteArray>, QUrl, QString, Vorix::CancelToken) override
    {
        // Nothing else here reads the request, so this keeps the compiler from dropping the work
        // of building its path.
        benchmark::DoNotOptimize(request.path);
        // The JSON content type is what the client's content-type check sees. The body is passed
        // from the member without being moved out, so each later call gets the same bytes.
        co_return TransportResponse { HttpResponse { m_status,
                                          HttpFields { { "Content-Type", "application/json" } } },
            HttpBody::fromBytes(m_body) };
    }

private:
    int m_status;
    QByteArray m_body;
};

VorixAPI::Client clientAnswering(int status, QByteArray body)
{
    return VorixAPI::Client(QUrl(QStringLiteral("https://backend.test/base")), Configuration(),
        std::make_shared<ReplayTransport>(status, std::move(body)), {});
}

// Depends on `count` alone, so two benchmarks given the same count decode identical bytes.
QByteArray cronJobList(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        // The index modulo 60 becomes two-digit seconds, which keeps the timestamp valid at any
        // count: job 65 gets 05:06:05Z. Jobs 0, 3, 6 and so on are disabled.
        QJsonObject job { { "job_id", QStringLiteral("job-%1").arg(i) },
            { "name", QStringLiteral("Daily digest %1").arg(i) },
            { "prompt",
                QStringLiteral("Summarise what changed since yesterday for project %1").arg(i) },
            { "created_at",
                QStringLiteral("2026-03-04T05:06:%1Z").arg(i % 60, 2, 10, QLatin1Char('0')) },
            { "enabled", i % 3 != 0 } };
        // Only even jobs carry a run count, so the decoder meets the field both present and
        // absent.
        if (i % 2 == 0)
            job.insert("run_count", i);
        items.append(job);
    }
    return QJsonDocument(QJsonObject { { "items", items } }).toJson(QJsonDocument::Compact);
}

void BM_TraverseCall(benchmark::State& state)
{
    VorixAPI::Client client = clientAnswering(200, R"({"nodes": [], "edges": [], "depth": 2})");
    Ops::TraverseApiDevGraphTraverseGet::Input input;
    // A space, a slash, a non-ASCII letter and an ampersand make the query encoding do real work;
    // the near-empty answer keeps decoding small beside it.
    input.query.entry = { QStringLiteral("project alpha"), QStringLiteral("a/b"),
        QStringLiteral("ü"), QStringLiteral("x&y") };
    input.query.maxDepth = 3;
    input.query.minWeight = 0.25;
    for (auto _ : state) {
        auto output = QCoro::waitFor(client.traverseApiDevGraphTraverseGet(input));
        benchmark::DoNotOptimize(output);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CronJobListCall(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray body = cronJobList(count);
    VorixAPI::Client client = clientAnswering(200, body);
    for (auto _ : state) {
        auto output = QCoro::waitFor(
            client.listCronJobsApiCronJobsGet(Ops::ListCronJobsApiCronJobsGet::Input()));
        benchmark::DoNotOptimize(output);
    }
    // Items are jobs, not calls: 10 iterations over 1,000 jobs count as 10,000. Bytes cover the
    // response body only.
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * body.size());
}

// The same body decoded without the operation layer, for comparison.
void BM_CronJobListDecodeOnly(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray body = cronJobList(count);
    for (auto _ : state) {
        auto value = VorixAPI::Components::Schemas::decodeBody<
            VorixAPI::Components::Schemas::CronJobListResponse>(body);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_TraverseCall)->Unit(benchmark::kMicrosecond);
// Same counts as the decode-only benchmark below, so subtracting its time at equal count leaves
// the operation layer's share.
BENCHMARK(BM_CronJobListCall)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CronJobListDecodeOnly)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
