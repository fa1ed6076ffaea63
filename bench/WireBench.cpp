// Decoding and encoding of the largest bodies the right panel reads (a 1,000-item working-memory
// list and tag list), and the strict date reader on its own.

#include "API/Generated/Schemas.h"
#include "API/Generated/VorixDateTranscoder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace VorixAPI::Components;

namespace {

// Sets the length of both lists and the items rate of the benchmarks that read or write them, so
// the rate stays right when the size changes.
constexpr int itemCount = 1000;

// Derives each part from i by a remainder that keeps it in range and pads it with zeros. Days stop
// at 28, and seconds step by 7 so that they differ from the minutes. For i = 17 this gives day 18,
// 17:17:59.017.
QString timestamp(int i)
{
    return QStringLiteral("2024-03-%1T%2:%3:%4.%5Z")
        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
        .arg(i % 24, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg((i * 7) % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 1000, 3, 10, QLatin1Char('0'));
}

// The fields cycle with different periods (kind 3, status 4, is_active 5, tag id 7), so
// neighbouring items differ in their combination of values.
QByteArray workingMemoryBody()
{
    static const char* const statuses[] = { "active", "in_progress", "paused", "completed" };
    QJsonArray items;
    for (int i = 0; i < itemCount; ++i) {
        QJsonObject item {
            { "id", QStringLiteral("wm-%1").arg(i) },
            { "content", QStringLiteral("Remember to follow up on item %1 before Friday").arg(i) },
            { "kind", i % 3 == 0 ? "task" : "note" },
            { "pinned_at", timestamp(i) },
            { "is_active", i % 5 != 0 },
            { "lifecycle_status", statuses[i % 4] },
            { "position", i },
            { "source", "chat" },
            { "tags",
                QJsonArray { QJsonObject {
                    { "name", "work" }, { "tag_id", QStringLiteral("t%1").arg(i % 7) } } } },
        };
        items.append(item);
    }
    // Compact output has no indentation or line breaks, so the byte rate isn't inflated by white
    // space.
    return QJsonDocument(QJsonObject { { "items", items } }).toJson(QJsonDocument::Compact);
}

QByteArray tagListBody()
{
    QJsonArray tags;
    for (int i = 0; i < itemCount; ++i) {
        QJsonObject tag {
            { "tag_id", QStringLiteral("tag-%1").arg(i) },
            { "name", QStringLiteral("Project %1").arg(i) },
            { "created_at", timestamp(i) },
            { "type", "topic" },
            { "confirmed", i % 2 == 0 },
            { "usage_count", i * 3 },
        };
        // Present in 250 of the 1,000 tags, so the reader meets the field both present and absent.
        if (i % 4 == 0)
            tag.insert("created_by", "agent");
        tags.append(tag);
    }
    return QJsonDocument(QJsonObject { { "tags", tags } }).toJson(QJsonDocument::Compact);
}

// The caller builds the body before this runs, so only decoding and the release of the decoded
// value are timed. The explicit Schemas:: below selects the schema function rather than this
// template of the same name.
template <class T> void decodeBody(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        T value = Schemas::decodeBody<T>(body);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
    state.SetBytesProcessed(state.iterations() * body.size());
}

template <class T> void encodeBody(benchmark::State& state, const QByteArray& body)
{
    // Decoded once before the loop, so the timing covers only the way from typed value to text.
    const T value = Schemas::decodeBody<T>(body);
    for (auto _ : state) {
        QByteArray text = Schemas::encodeBody(value);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void BM_DecodeWorkingMemoryList(benchmark::State& state)
{
    // The temporary body lives until decodeBody() returns, so the reference it takes stays valid
    // through all iterations.
    decodeBody<Schemas::WmListResponse>(state, workingMemoryBody());
}

void BM_EncodeWorkingMemoryList(benchmark::State& state)
{
    encodeBody<Schemas::WmListResponse>(state, workingMemoryBody());
}

void BM_DecodeTagList(benchmark::State& state)
{
    decodeBody<Schemas::TagsListResponse>(state, tagListBody());
}

void BM_EncodeTagList(benchmark::State& state)
{
    encodeBody<Schemas::TagsListResponse>(state, tagListBody());
}

// Decoding a decoded tree only (no JSON text parsing), to tell the reader's share from Qt's.
void BM_DecodeTagListFromTree(benchmark::State& state)
{
    // The text is parsed here, once, so comparing with BM_DecodeTagList shows what parsing the
    // JSON text adds.
    const QJsonValue tree = QJsonDocument::fromJson(tagListBody()).object();
    for (auto _ : state) {
        auto value = Schemas::decode<Schemas::TagsListResponse>(tree);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void BM_ParseDates(benchmark::State& state)
{
    // The texts are prepared ahead so that formatting them doesn't count towards the reader's
    // time.
    QStringList texts;
    for (int i = 0; i < 256; ++i)
        texts.append(
            i % 2 ? timestamp(i) : timestamp(i).replace(QLatin1StringView(".000Z"), "+02:00"));
    qsizetype index = 0;
    for (auto _ : state) {
        // Masking with 255 wraps the index because the list has 256 entries, a power of two: index
        // 256 reads entry 0 again. Changing the list's size means changing the mask.
        QDateTime date = VorixAPI::VorixDateTranscoder::decode(texts.at(index++ & 255));
        benchmark::DoNotOptimize(date);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WriteDates(benchmark::State& state)
{
    // Encodes the same date each time; timestamp(17) has 17 milliseconds, so the fraction isn't
    // zero.
    const QDateTime date = VorixAPI::VorixDateTranscoder::decode(timestamp(17));
    for (auto _ : state) {
        QString text = VorixAPI::VorixDateTranscoder::encode(date);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_DecodeWorkingMemoryList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeWorkingMemoryList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTagList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeTagList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTagListFromTree)->Unit(benchmark::kMicrosecond);
// The date benchmarks handle one date per iteration and keep the library's default unit,
// nanoseconds.
BENCHMARK(BM_ParseDates);
BENCHMARK(BM_WriteDates);

BENCHMARK_MAIN();
