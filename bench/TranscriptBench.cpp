// The transcript builder runs on every streamed delta of a reply; these measure one build over
// sessions of several sizes and a streamed reply growing inside a 500-message session.
#include "Core/Chat/ChatTranscriptBuilder.h"

#include <benchmark/benchmark.h>

namespace {

// A session shaped like a real one: user turns, assistant replies with thinking and text
// segments, tool calls and results, the odd hidden message and card.
QList<ChatMessageDisplay> makeSession(int count)
{
    QList<ChatMessageDisplay> messages;
    messages.reserve(count);
    // A fixed start and one second per message give the same strictly rising times on every run.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QString paragraph
        = QStringLiteral("Here is a paragraph of a reply with **markdown**, a list and some code:\n"
                         "- first item\n- second item\n```cpp\nint main() { return 0; }\n```\n");
    for (int i = 0; i < count; ++i) {
        ChatMessageDisplay message;
        message.id = QStringLiteral("m%1").arg(i);
        message.createdAt = start.addSecs(i);
        // Six messages make one turn: question, tool call, tool result, second tool call, short
        // note, full reply. For example, i = 10 is the short note (10 % 6 = 4) of turn 1. A count
        // that isn't a multiple of six leaves the last turn unfinished.
        const int turn = i / 6;
        switch (i % 6) {
        case 0:
            message.role = ChatRole::user;
            message.body = QStringLiteral("Question number %1, please look into it.").arg(turn);
            message.metadata.insert(QStringLiteral("source"), QStringLiteral("composer"));
            break;
        case 1:
        case 3:
            message.role = ChatRole::tool;
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            // The call id comes from the message index, so the two calls of a turn differ: turn 1
            // has c7 and c9.
            message.toolCalls.append(ToolCallDisplay { QStringLiteral("c%1").arg(i),
                QStringLiteral("fs.read"), QStringLiteral("called"), QStringLiteral("path=/tmp/a"),
                QStringLiteral("path=/tmp/a"), QStringLiteral("{\"path\": \"/tmp/a\"}") });
            break;
        case 2:
            message.role = ChatRole::tool;
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            message.body = paragraph;
            message.metadata.insert(QStringLiteral("tool_name"), QStringLiteral("fs.read"));
            message.metadata.insert(QStringLiteral("success"), QStringLiteral("true"));
            // Hides the tool result of every fifth turn, starting with turn 0.
            message.isHidden = turn % 5 == 0;
            break;
        case 4:
            // Every seventh turn has a system message here instead of an assistant one, and every
            // eleventh gets the task_report type. The two overlap at turn 0 and again at turn 77.
            message.role = turn % 7 == 0 ? ChatRole::system : ChatRole::assistant;
            message.body = QStringLiteral("Checking the next step.");
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            if (turn % 11 == 0)
                message.metadata.insert(QStringLiteral("type"), QStringLiteral("task_report"));
            break;
        default:
            message.role = ChatRole::assistant;
            message.body = paragraph;
            message.modelName = QStringLiteral("model-a");
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            message.metadata.insert(QStringLiteral("model_used"), QStringLiteral("model-a"));
            // The segments hold the paragraph twice, around a tool use, while body holds it once,
            // so the two fields deliberately carry different amounts of text.
            message.segments = QList<AssistantSegment> {
                ThinkingSegment { QStringLiteral("Let me think about it."), std::nullopt,
                    QStringLiteral("generic") },
                TextSegment { paragraph },
                ToolUseSegment { QStringLiteral("u"), QStringLiteral("fs.read"),
                    QStringLiteral("{}"), std::nullopt },
                TextSegment { paragraph },
            };
            break;
        }
        messages.append(std::move(message));
    }
    return messages;
}

// Times one full build per iteration, including the release of the entries, which go out of scope
// inside the loop. The session is made beforehand and isn't timed.
void BM_Build(benchmark::State& state)
{
    const QList<ChatMessageDisplay> messages = makeSession(int(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries(messages);
        // Overwritten rather than added up, so the counter shows the rows of a single build.
        rows = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["rows"] = double(rows);
    // Counts input messages, not rows, which makes the rates of the three session sizes
    // comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Build)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A streamed reply at the end of a 500-message session grows by 1,000 text deltas; each delta
// edits the streaming message in place in the session's message list (what the transcript store
// holds) and rebuilds the rows. One iteration is the whole reply.
void BM_StreamedDeltas(benchmark::State& state)
{
    // 499 messages plus the streaming one make 500. Index 498 is the first of its turn (498 % 6 =
    // 0), so the session ends with a user question that the streamed reply follows.
    const QList<ChatMessageDisplay> session = makeSession(499);
    const QString delta = QStringLiteral("token ");
    for (auto _ : state) {
        // Setting up the list is kept out of the timing. The append below makes messages detach
        // from session, so that copy is made here and session stays unchanged for the next
        // iteration.
        state.PauseTiming();
        QList<ChatMessageDisplay> messages = session;
        ChatMessageDisplay streaming;
        streaming.id = QStringLiteral("stream_A1");
        streaming.role = ChatRole::assistant;
        // Later than every time in the session, so the reply is the newest message by time as well
        // as by position.
        streaming.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        streaming.isStreaming = true;
        streaming.streamingPhase = StreamingPhase::thinking;
        // Matches none of the session's turn ids, which are numbered, so the reply forms a turn of
        // its own.
        streaming.assistantTurnID = QStringLiteral("turn_live");
        messages.append(streaming);
        state.ResumeTiming();

        for (int i = 0; i < 1000; ++i) {
            ChatMessageDisplay& reply = messages.last();
            reply.body += delta;
            reply.streamingPhase = StreamingPhase::streaming;
            // Only the first delta finds no segments and creates one empty text segment; later
            // deltas extend it.
            if (!reply.segments)
                reply.segments = QList<AssistantSegment> { TextSegment {} };
            // std::get needs the last segment to hold text, which is so because the only segment
            // made here is a TextSegment. body and this text grow together, six characters per
            // delta, to 6,000 at the end.
            std::get<TextSegment>(reply.segments->last().value).text += delta;
            // Rebuilds from the full message list after each delta, so one iteration contains
            // 1,000 builds over 500 messages.
            QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries(messages);
            benchmark::DoNotOptimize(entries);
        }
    }
    // Items are deltas, so the rate reads as deltas handled per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StreamedDeltas)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
