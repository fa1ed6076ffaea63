// The chat column with a long session, measured as a user meets it: open a 10,000-message session
// (time to the first painted frame), scroll it end to end, and stream a 2,000-delta reply into it
// while following the end. Each step is one frame: the change, then the event loop's paint.
// Counters: frame times (mean, worst, frames over 16 ms), widgets alive, and resident memory
// above a window with an empty column.
#include "Core/Chat/ChatTranscriptBuilder.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int sessionSize = 10000;
constexpr int deltaCount = 2000;

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// A session shaped like a real one: user questions, assistant replies of a few paragraphs with
// a thinking segment, tool activity and the odd system notice.
QList<ChatMessageDisplay> makeSession(int count)
{
    QList<ChatMessageDisplay> messages;
    messages.reserve(count);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QString paragraph = QStringLiteral(
        "The restart comes from the health check, which times out while the nightly backup "
        "holds the disk. Raising the timeout or moving the backup fixes it. ");
    for (int i = 0; i < count; ++i) {
        ChatMessageDisplay message;
        message.id = QStringLiteral("m%1").arg(i);
        message.createdAt = start.addSecs(i * 30);
        const int turn = i / 4;
        switch (i % 4) {
        case 0:
            message.role = ChatRole::user;
            message.body
                = QStringLiteral("Question %1: why does the service restart at night?").arg(turn);
            break;
        case 1:
            message.role = ChatRole::tool;
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            message.toolCalls.append(ToolCallDisplay { QStringLiteral("c%1").arg(i),
                QStringLiteral("fs.read"), QStringLiteral("called"), {}, {}, {} });
            break;
        case 2:
            message.role = turn % 9 == 0 ? ChatRole::system : ChatRole::assistant;
            message.body = paragraph;
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            break;
        default:
            message.role = ChatRole::assistant;
            message.modelName = QStringLiteral("model-a");
            message.assistantTurnID = QStringLiteral("turn_%1").arg(turn);
            message.body = paragraph.repeated(1 + turn % 4);
            message.segments = QList<AssistantSegment> {
                ThinkingSegment {
                    QStringLiteral("Checking the logs."), std::nullopt, QStringLiteral("generic") },
                TextSegment { message.body },
            };
            break;
        }
        messages.append(std::move(message));
    }
    return messages;
}

struct Frames
{
    double total = 0;
    double worst = 0;
    int count = 0;
    int over16 = 0;
    void add(double milliseconds)
    {
        total += milliseconds;
        worst = std::max(worst, milliseconds);
        ++count;
        over16 += milliseconds > 16 ? 1 : 0;
    }
    void report(benchmark::State& state, const char* prefix) const
    {
        state.counters[std::string(prefix) + "_mean_ms"] = count ? total / count : 0;
        state.counters[std::string(prefix) + "_worst_ms"] = worst;
        state.counters[std::string(prefix) + "_over16"] = over16;
        state.counters[std::string(prefix) + "_frames"] = count;
    }
};

// One frame: the change already made, then everything the event loop has to do for it.
double frame(const std::function<void()>& change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

// A window with the chat column and an empty session; the resident memory then is the baseline.
struct Column
{
    Column()
    {
        model.setSession(QStringLiteral("s"), QStringLiteral("s"));
        model.onCancelStream = [](QString) -> QCoro::Task<void> { co_return; };
        view = std::make_unique<CenterChatView>(&model, false);
        view->resize(900, 1000);
        view->show();
        QCoreApplication::processEvents();
        baseline = residentMegabytes();
    }
    // The model gets the session; the column builds its rows and paints.
    double open(const QList<ChatMessageDisplay>& messages)
    {
        transcript.messages = messages;
        return frame([&] {
            model.setTranscript(transcript);
            view->flushTranscript();
        });
    }
    void report(benchmark::State& state) const
    {
        state.counters["rows"] = view->transcript()->rowCount();
        state.counters["layouts_kept"] = view->transcript()->layoutCount();
        state.counters["widgets_alive"] = QApplication::allWidgets().size();
        state.counters["rss_growth_MB"] = residentMegabytes() - baseline;
    }

    ChatPaneModel model;
    ChatPaneModel::Transcript transcript;
    std::unique_ptr<CenterChatView> view;
    double baseline = 0;
};

void BM_OpenAndScroll(benchmark::State& state)
{
    const QList<ChatMessageDisplay> session = makeSession(sessionSize);
    for (auto _ : state) {
        Column column;
        state.counters["open_first_paint_ms"] = column.open(session);
        // From the end to the top, 60 pixels a frame (a fast wheel).
        Frames scroll;
        QScrollBar* bar = column.view->transcript()->verticalScrollBar();
        for (int value = bar->maximum(); value > 0; value -= 60)
            scroll.add(frame([&] { bar->setValue(std::max(0, value - 60)); }));
        scroll.report(state, "scroll");
        column.report(state);
    }
}
BENCHMARK(BM_OpenAndScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StreamIntoLongSession(benchmark::State& state)
{
    const QList<ChatMessageDisplay> session = makeSession(sessionSize);
    for (auto _ : state) {
        Column column;
        column.open(session);
        ChatMessageDisplay reply;
        reply.id = QStringLiteral("stream_live");
        reply.role = ChatRole::assistant;
        reply.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        reply.isStreaming = true;
        reply.streamingPhase = StreamingPhase::streaming;
        reply.assistantTurnID = QStringLiteral("turn_live");
        reply.segments = QList<AssistantSegment> { TextSegment {} };
        column.transcript.messages.append(reply);
        column.model.setStreaming(true);
        Frames stream;
        for (int i = 0; i < deltaCount; ++i) {
            ChatMessageDisplay& live = column.transcript.messages.last();
            const QString delta
                = i % 40 == 39 ? QStringLiteral("end.\n\n") : QStringLiteral("token ");
            live.body += delta;
            std::get<TextSegment>(live.segments->last().value).text += delta;
            stream.add(frame([&] {
                column.model.setTranscript(column.transcript);
                column.view->flushTranscript();
            }));
        }
        stream.report(state, "stream");
        state.counters["still_at_end"] = column.view->transcript()->isAtBottom() ? 1 : 0;
        column.report(state);
    }
}
BENCHMARK(BM_StreamIntoLongSession)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    VorixFont::installSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
