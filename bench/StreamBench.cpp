// The message stream's hot path: splitting an event-stream body into lines as it arrives in
// network-sized chunks, parsing each line into an event, and decoding a message page.
#include "API/ChatStreamParser.h"
#include "API/ServerSentEventLineSplitter.h"
#include "API/VorixURLSessionAPI.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Vorix;

namespace {

// Counts the 9,999 events the loop in messageStreamBody() writes plus the closing [DONE] line.
// Both stream benchmarks reuse it for their items rate, so it has to stay in step with what the
// body holds.
constexpr int kEvents = 10'000;

// A realistic reply: text deltas with multibyte text, thinking and tool events, CR LF line ends
// and keep-alive comments between events.
QByteArray messageStreamBody()
{
    QByteArray body;
    for (int i = 0; i < kEvents - 1; ++i) {
        // The shapes take turns by i, so with i running from 0 to 9,998 the first three occur
        // 2,500 times each and the last 2,499 times.
        switch (i % 4) {
        case 0:
            body += "data: {\"type\":\"text_delta\",\"delta\":\"Grüße, 日本語 "
                + QByteArray::number(i) + " 🎉\",\"segment_index\":" + QByteArray::number(i / 50)
                + "}\r\n\r\n";
            break;
        case 1:
            body += "data: {\"type\":\"thinking_delta\",\"delta\":\"considering the next step of "
                    "the plan\"}\r\n\r\n";
            break;
        case 2:
            body += ": keep-alive\r\ndata: "
                    "{\"type\":\"tool_use\",\"name\":\"search\",\"input\":{\"query\":\"weather "
                + QByteArray::number(i) + "\",\"limit\":5}}\r\n\r\n";
            break;
        default:
            // This shape ends its lines with a bare LF where the three above use CR LF, so one
            // body exercises both endings.
            body += "data: {\"delta\":\"plain text piece without a type\"}\n\n";
            break;
        }
    }
    body += "data: [DONE]\n";
    return body;
}

// Cuts at arbitrary byte offsets, so a chunk may end inside a multibyte character, between CR and
// LF or in the middle of a field name. Joined in order, the chunks give back the body exactly.
QList<QByteArray> randomChunks(const QByteArray& body)
{
    // The fixed seed gives the same cuts on every run, which keeps results comparable.
    QRandomGenerator random(2024);
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < body.size();) {
        // The upper bound is exclusive, so sizes run from 1 to 4,096. A size of 0 would leave the
        // loop standing still.
        const int size = random.bounded(1, 4097);
        // mid() stops at the end of the body, so the last chunk may be shorter than size; at then
        // passes body.size() and ends the loop.
        chunks.append(body.mid(at, size));
        at += size;
    }
    return chunks;
}

// Built on the first call and kept for the whole run, so both stream benchmarks read identical
// chunks. The body has to be initialised before the pieces cut from it.
const QList<QByteArray>& chunks()
{
    static const QByteArray body = messageStreamBody();
    static const QList<QByteArray> pieces = randomChunks(body);
    return pieces;
}

qint64 totalBytes()
{
    qint64 total = 0;
    for (const QByteArray& chunk : chunks())
        total += chunk.size();
    return total;
}

void splitting(benchmark::State& state)
{
    // Besides giving the byte count, this call builds the chunks before the timed loop starts.
    const qint64 bytes = totalBytes();
    qint64 lines = 0;
    for (auto _ : state) {
        // A new splitter for each pass, so no partial line is carried over from the pass before.
        ServerSentEventLineSplitter splitter;
        for (const QByteArray& chunk : chunks()) {
            splitter.append(chunk);
            // Takes out every line that is ready before the next chunk goes in; an empty result
            // means more input is needed.
            while (const auto line = splitter.nextLine()) {
                benchmark::DoNotOptimize(line->size());
                ++lines;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
    // lines adds up over all iterations, so the division gives the lines of a single pass.
    state.counters["lines"] = benchmark::Counter(double(lines) / double(state.iterations()));
}
BENCHMARK(splitting)->Unit(benchmark::kMillisecond);

// Does the same splitting as the benchmark above and adds parsing, so the difference between the
// two times approximates the cost of parseLine().
void splittingAndParsing(benchmark::State& state)
{
    const qint64 bytes = totalBytes();
    qint64 events = 0;
    for (auto _ : state) {
        ServerSentEventLineSplitter splitter;
        for (const QByteArray& chunk : chunks()) {
            splitter.append(chunk);
            while (const auto line = splitter.nextLine()) {
                // Lines that yield no event are skipped here and stay out of the "events" counter,
                // while the items rate below uses kEvents regardless.
                if (auto event = ChatStreamParser::parseLine(*line)) {
                    benchmark::DoNotOptimize(event->payload.size());
                    ++events;
                }
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["events"] = benchmark::Counter(double(events) / double(state.iterations()));
}
BENCHMARK(splittingAndParsing)->Unit(benchmark::kMillisecond);

// Alternates user rows, whose content is a plain string, with assistant rows, whose content is an
// array and which add content_blocks. The two kinds also differ in their timestamps: milliseconds
// with Z against microseconds with a numeric offset.
QByteArray messagesPage(int rows)
{
    QByteArray page = "{\"messages\":[";
    for (int i = 0; i < rows; ++i) {
        // A comma goes before each row but the first, so the array stays valid JSON even for zero
        // rows.
        if (i)
            page += ',';
        const QByteArray id = QByteArray::number(i);
        if (i % 2 == 0) {
            page += "{\"id\":\"u" + id
                + "\",\"role\":\"user\",\"session_id\":\"s1\",\"content\":\"Question number " + id
                + " with some text, ünïcödé and "
                  "日本語\",\"created_at\":\"2024-05-01T10:00:00.250Z\","
                  "\"metadata\":{\"source\":\"composer\",\"attachments\":0},\"tags\":[{\"name\":"
                  "\"work\"}],\"request_id\":\"req-"
                + id + "\"}";
        } else {
            page += "{\"id\":\"a" + id
                + "\",\"role\":\"assistant\",\"session_id\":\"s1\",\"content\":[{\"type\":\"text\","
                  "\"text\":\"Answer "
                + id + "\"}],\"created_at\":\"2024-05-01T10:00:01.123456+00:00\",\"trace_id\":\"t"
                + id + "\",\"assistant_turn_id\":\"turn" + id
                + "\",\"metadata\":{\"model\":\"m\",\"usage\":{\"input\":10,\"output\":20}},"
                  "\"content_blocks\":[{\"type\":\"thinking\",\"text\":\"Let me "
                  "think\",\"signature\":\"sig\"},"
                  "{\"type\":\"tool_use\",\"tool_use_id\":\"tu"
                + id
                + "\",\"name\":\"search\",\"arguments\":{\"q\":\"x\",\"n\":3}},{\"type\":\"text\","
                  "\"text\":\"Answer "
                + id + "\"}]}";
        }
    }
    page += "],\"cursor\":\"next\",\"has_more\":true}";
    return page;
}

void messagesPageDecoding(benchmark::State& state)
{
    const QByteArray page = messagesPage(200);
    // Made once outside the loop, so the timing covers decodeMessagesPage() on a page already in
    // memory.
    const VorixURLSessionAPI client(QUrl(QStringLiteral("http://127.0.0.1:1")));
    for (auto _ : state) {
        const ChatMessagesPage decoded = client.decodeMessagesPage(page);
        benchmark::DoNotOptimize(decoded.messages.size());
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    // Must match the row count passed to messagesPage() above.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(messagesPageDecoding)->Unit(benchmark::kMicrosecond);

} // namespace
