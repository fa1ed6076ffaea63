// One streamed text delta: the store write of the growing reply plus the update of the rows the
// chat pane shows. The cost must not grow with the session: 1,000 deltas into the reply of a
// session of 100 messages and of 10,000 messages, with the median and the slowest single delta.
#include "Core/Chat/StreamingReply.h"
#include "Core/Chat/TranscriptRows.h"
#include "Core/Chat/TranscriptStore.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Returns `count` + 1 messages: finished ones in turns of four (a question, a tool call, two
// assistant messages), then an empty reply still marked as streaming. `streamedDeltas` addresses
// that last one by its id, so the id here and the one passed with each delta must stay the same.
QList<ChatMessageDisplay> makeSession(int count)
{
    QList<ChatMessageDisplay> messages;
    messages.reserve(count + 1);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        ChatMessageDisplay message;
        message.id = QStringLiteral("msg_%1").arg(i);
        message.createdAt = start.addSecs(i);
        // Message 9, for example, gets turn 2 and case 1: a tool call under "turn_2", the id that
        // messages 10 and 11 share.
        const int turn = i / 4;
        switch (i % 4) {
        case 0:
            message.role = ChatRole::user;
            message.body = QStringLiteral("Question number %1, please look into it.").arg(turn);
            break;
        case 1:
            message.role = ChatRole::tool;
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            message.toolCalls.append(ToolCallDisplay { QStringLiteral("c%1").arg(i),
                QStringLiteral("fs.read"), QStringLiteral("called"), QStringLiteral("path=/tmp/a"),
                QStringLiteral("path=/tmp/a"), QStringLiteral("{\"path\": \"/tmp/a\"}") });
            break;
        default:
            message.role = ChatRole::assistant;
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            message.body = QStringLiteral("A paragraph of the answer with **markdown** in it.");
            message.segments = QList<AssistantSegment> { ThinkingSegment { QStringLiteral("hmm") },
                TextSegment { message.body } };
            break;
        }
        messages.append(message);
    }
    ChatMessageDisplay reply;
    reply.id = QStringLiteral("stream_REPLY");
    reply.role = ChatRole::assistant;
    reply.assistantTurnID = QStringLiteral("turn_live");
    // Later than the last finished message, which stands at `count` - 1 seconds, so the list stays
    // in time order.
    reply.createdAt = start.addSecs(count + 1);
    reply.isStreaming = true;
    reply.streamingPhase = StreamingPhase::thinking;
    messages.append(reply);
    return messages;
}

// Times each delta with its own timer and gathers the samples of all iterations; the counters come
// from these samples and not from the benchmark's own clock.
void streamedDeltas(benchmark::State& state)
{
    const int sessionSize = int(state.range(0));
    std::vector<qint64> all;
    for (auto _ : state) {
        state.PauseTiming();
        // A new store for each iteration, so every run of 1,000 deltas starts from an empty reply.
        TranscriptStore store(QStringLiteral("s"), nullptr, makeSession(sessionSize));
        TranscriptRows rows(&store);
        // Builds the rows of the whole session before the clock starts; otherwise the first delta
        // would carry that cost, which does grow with the session.
        rows.update();
        const QMap<QString, QString> payload { { QStringLiteral("text_delta"),
                                                   QStringLiteral("word ") },
            { QStringLiteral("segment_index"), QStringLiteral("1") } };
        std::vector<qint64> durations;
        durations.reserve(1000);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            QElapsedTimer timer;
            timer.start();
            StreamingReply::applyStreamEvent(store, QStringLiteral("segment.text.delta"), payload,
                QStringLiteral("stream_REPLY"));
            rows.update();
            benchmark::DoNotOptimize(rows.entries().size());
            // The elapsed time is read before the vector stores it, so the sample covers only the
            // store write and the row update.
            durations.push_back(timer.nsecsElapsed());
        }
        state.PauseTiming();
        all.insert(all.end(), durations.begin(), durations.end());
        state.ResumeTiming();
    }
    // The counters pick samples by position, so the order matters: of 5,000 samples, the median is
    // at index 2,500, p99 at 4,950 and the slowest last. Dividing by 1,000 turns nanoseconds into
    // microseconds.
    std::sort(all.begin(), all.end());
    state.counters["median_us"] = double(all[all.size() / 2]) / 1000.0;
    state.counters["p99_us"] = double(all[all.size() * 99 / 100]) / 1000.0;
    state.counters["slowest_us"] = double(all.back()) / 1000.0;
    state.counters["deltas"] = double(all.size());
}

} // namespace

// The argument counts the messages before the reply; five fixed iterations give 5,000 samples at
// each size.
BENCHMARK(streamedDeltas)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
