// The chat column with a long session, measured as a user meets it, through the same path the
// application takes: the chat controller's transcript store, the pane binding, the pane model and
// the column. Every case runs at 100 and at 10,000 messages in one run and reports both figures
// and their ratio, so a cost that grows with the session shows at a glance.
//
// - open: the session written into the store, until the first painted frame;
// - scroll: from the end to the top, 60 pixels a frame, every frame timed, as a dragged scroll
//   bar thumb (positions counted from the start) and as a fast wheel (steps from where it is);
// - stream: a 2,000-delta reply streamed into the session while the column follows the end,
//   each delta (store write, binding, model, column, paint) timed as one frame;
// - send: Return in the composer until the first frame that shows the new bubble;
// - switch: back into a session holding one page, and into the same session after all of its
//   10,000 messages were loaded, until the first painted frame (goal: within 1.5x);
// - long reply: a session whose last reply is 100 KB of markdown, opened (first painted frame,
//   goal under 30 ms above the same session without it) and streamed in 2,000 deltas;
// - emoji table: a reply whose markdown is a table of ten columns whose cells are emoji never
//   seen before, written into a short session: the GUI thread's longest turn of the event loop
//   until the table is cut into pieces, laid out, painted and every emoji measured, at 120 and
//   at 1,200 cells (goal: flat).
// Counters also give the widgets alive and the resident memory above a window with an empty
// column.
#include "Core/Chat/AgentResponseMapper.h"
#include "Core/Chat/ChatBackendProtocols.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/StreamingReply.h"
#include "Core/Chat/TranscriptStore.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "tests/support/EmojiTable.h"
#include "tests/support/LongReply.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using VorixTest::EmojiTableShape;

constexpr int smallSession = 100;
constexpr int largeSession = 10000;
constexpr int deltaCount = 2000;
constexpr int sendCount = 20;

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
    std::vector<double> times;
    double total = 0;
    double worst = 0;
    int count = 0;
    int over16 = 0;
    void add(double milliseconds)
    {
        times.push_back(milliseconds);
        total += milliseconds;
        worst = std::max(worst, milliseconds);
        ++count;
        over16 += milliseconds > 16 ? 1 : 0;
    }
    double mean() const { return count ? total / count : 0; }
    // On a shared machine the median shows the cost without other processes' spikes.
    double median() const
    {
        if (times.empty())
            return 0;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

double elapsed(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The GUI thread's own processor time in milliseconds: on a shared, loaded machine the wall
// clock also counts the time other processes held the processor.
double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor time of the frames measured since the last reset.
Frames* cpuFrames = nullptr;

// One frame: one turn of the event loop, in which the change comes (as a change from the
// backend or the user comes, from an event) and everything else the event loop has to do then.
double frame(const std::function<void()>& change)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadMilliseconds();
    bool changed = false;
    QMetaObject::invokeMethod(
        qApp, [&] { change(); changed = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    // A change always comes in the frame it is made for.
    while (!changed)
        QCoreApplication::processEvents();
    if (cpuFrames)
        cpuFrames->add(threadMilliseconds() - cpu);
    return elapsed(clock);
}

// Notes when the transcript first paints a watched row (once it exists).
class PaintWatch : public QObject
{
public:
    TranscriptView* transcript = nullptr;
    int watchedRow = -1;
    bool shown = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watchedRow >= 0
            && watchedRow < transcript->rowCount()) {
            const QRect row = transcript->rowRect(transcript->rowID(watchedRow));
            shown |= static_cast<QPaintEvent*>(event)->region().intersects(row);
        }
        return false;
    }
};

// A window with the chat column bound to a controller without backend (a send gets the
// controller's echo reply); the resident memory with an empty column is the baseline.
struct Column
{
    explicit Column(ChatController::Services services = {})
        : controller(std::move(services), ChatSessionDisplayState {}, {}, directory.path())
    {
        ChatPaneBinding::bind(&model, &controller, nullptr);
        view = std::make_unique<CenterChatView>(&model, false);
        view->resize(900, 1000);
        view->show();
        painted.transcript = view->transcript();
        view->transcript()->viewport()->installEventFilter(&painted);
        QCoreApplication::processEvents();
        baseline = residentMegabytes();
    }
    TranscriptStore& store() { return *controller.activeTranscript(); }
    TranscriptView& transcript() { return *view->transcript(); }
    // The store gets the session; the column builds its rows and paints.
    double open(const QList<ChatMessageDisplay>& messages)
    {
        return frame([&] {
            store().setMessages(messages);
            view->flushTranscript();
        });
    }
    void report(benchmark::State& state, const std::string& suffix) const
    {
        state.counters["rows" + suffix] = view->transcript()->rowCount();
        state.counters["layouts_kept" + suffix] = view->transcript()->layoutCount();
        state.counters["widgets_alive" + suffix] = QApplication::allWidgets().size();
        state.counters["rss_growth_MB" + suffix] = residentMegabytes() - baseline;
    }

    QTemporaryDir directory;
    ChatController controller;
    ChatPaneModel model;
    std::unique_ptr<CenterChatView> view;
    PaintWatch painted;
    double baseline = 0;
};

std::string suffixFor(int size) { return "_" + std::to_string(size); }

// Reports a case's counter at both sizes and the ratio of the large to the small one.
void reportPair(benchmark::State& state, const std::string& name, double small, double large)
{
    state.counters[name + suffixFor(smallSession)] = small;
    state.counters[name + suffixFor(largeSession)] = large;
    state.counters[name + "_ratio"] = small > 0 ? large / small : 0;
}

void BM_Open(benchmark::State& state)
{
    const QList<ChatMessageDisplay> small = makeSession(smallSession);
    const QList<ChatMessageDisplay> large = makeSession(largeSession);
    for (auto _ : state) {
        double figures[2] = {};
        Frames cpu[2];
        int i = 0;
        for (const QList<ChatMessageDisplay>* session : { &small, &large }) {
            Column column;
            cpuFrames = &cpu[i];
            figures[i++] = column.open(*session);
            cpuFrames = nullptr;
            column.report(state, suffixFor(int(session->size())));
        }
        reportPair(state, "open_first_paint_ms", figures[0], figures[1]);
        reportPair(state, "open_cpu_ms", cpu[0].total, cpu[1].total);
    }
}
BENCHMARK(BM_Open)->Iterations(1)->Unit(benchmark::kMillisecond);

// The backend's copy of the sessions, answering each page a moment later, as over a network:
// the switch paints what the client holds before the newest page replaces it.
class PagedSessions : public ChatSessionProviding
{
public:
    QHash<QString, QList<RawChatMessage>> sessions;

    QCoro::Task<QList<ChatSessionSummary>> listSessions() override { co_return {}; }
    QCoro::Task<Vorix::ChatMessagesPage> messagesPage(
        QString sessionID, qint64 pageSize, std::optional<QString> cursor) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        const QList<RawChatMessage> all = sessions.value(sessionID);
        const qsizetype end = cursor ? cursor->toLongLong() : all.size();
        const qsizetype begin = std::max<qsizetype>(0, end - pageSize);
        Vorix::ChatMessagesPage page;
        page.messages = all.mid(begin, end - begin);
        page.hasMore = begin > 0;
        if (page.hasMore)
            page.cursor = QString::number(begin);
        co_return page;
    }
};

QList<RawChatMessage> rawSession(const QString& sessionID, const QList<ChatMessageDisplay>& shown)
{
    QList<RawChatMessage> raw;
    raw.reserve(shown.size());
    for (const ChatMessageDisplay& message : shown)
        raw.append(RawChatMessage(message.id, sessionID, toRaw(message.role), message.body,
            message.createdAt, {}, {}, std::nullopt, message.assistantTurnID));
    return raw;
}

// Back into a session after a switch to another one, until the first painted frame: the session
// with its newest page loaded, and the same session after all of its 10,000 messages were loaded.
// Its newest page comes from the backend 2 ms after the switch, and is not waited for. Five
// switches of each, alternately; the medians count. The switch away from the session, just
// before, is timed too.
void BM_Switch(benchmark::State& state)
{
    const QString main = QStringLiteral("session_main");
    const QString other = QStringLiteral("session_other");
    auto backend = std::make_shared<PagedSessions>();
    backend->sessions.insert(main, rawSession(main, makeSession(largeSession)));
    backend->sessions.insert(other, rawSession(other, makeSession(smallSession)));
    QList<ChatMessageDisplay> full;
    for (const RawChatMessage& raw : backend->sessions.value(main))
        full.append(AgentResponseMapper::displayMessage(raw));
    ChatController::Services services;
    services.sessionsAPI = backend;
    // One switch: the first frame is timed, then the newest page is let in.
    const auto select = [](Column& column, const QString& id) {
        std::optional<QCoro::Task<void>> selecting;
        const double painted = frame([&] {
            selecting.emplace(column.controller.selectSession(id));
            column.view->flushTranscript();
        });
        QCoro::waitFor(std::move(*selecting));
        column.view->flushTranscript();
        QCoreApplication::processEvents();
        return painted;
    };
    for (auto _ : state) {
        Frames open[2];
        Frames openCpu[2];
        Frames leave[2];
        for (int run = 0; run < 10; ++run) {
            const int loaded = run % 2;
            Column column(services);
            select(column, other);
            select(column, main);
            if (loaded) {
                // Every older page read: the whole session in the store.
                column.store().setMessages(full);
                column.view->flushTranscript();
                QCoreApplication::processEvents();
            }
            leave[loaded].add(select(column, other));
            Frames cpu;
            cpuFrames = &cpu;
            open[loaded].add(select(column, main));
            cpuFrames = nullptr;
            openCpu[loaded].add(cpu.total);
        }
        state.counters["switch_first_paint_ms_one_page"] = open[0].median();
        state.counters["switch_first_paint_ms_all_loaded"] = open[1].median();
        state.counters["switch_first_paint_ratio"]
            = open[0].median() > 0 ? open[1].median() / open[0].median() : 0;
        state.counters["leave_first_paint_ms_one_page"] = leave[0].median();
        state.counters["leave_first_paint_ms_all_loaded"] = leave[1].median();
        state.counters["switch_cpu_ms_one_page"] = openCpu[0].median();
        state.counters["switch_cpu_ms_all_loaded"] = openCpu[1].median();
        state.counters["switch_cpu_ratio"]
            = openCpu[0].median() > 0 ? openCpu[1].median() / openCpu[0].median() : 0;
    }
}
BENCHMARK(BM_Switch)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the end to the top, 60 pixels a frame. `wheel`: each step goes from where the list is
// (a fast wheel; exact heights replacing estimates above move the top with the content);
// otherwise the scroll bar is set to positions counted from the start (a dragged thumb).
void scrollCase(benchmark::State& state, bool wheel, const std::string& name)
{
    for (auto _ : state) {
        Frames frames[2];
        Frames cpu[2];
        int i = 0;
        for (int size : { smallSession, largeSession }) {
            Column column;
            column.open(makeSession(size));
            cpuFrames = &cpu[i];
            Frames& scroll = frames[i++];
            QScrollBar* bar = column.transcript().verticalScrollBar();
            if (wheel) {
                // Bounded, in case the list never reaches its top.
                for (int step = 0; bar->value() > 0 && step < 100000; ++step)
                    scroll.add(frame([&] { bar->setValue(std::max(0, bar->value() - 60)); }));
            } else {
                for (int value = bar->maximum(); value > 0; value -= 60)
                    scroll.add(frame([&] { bar->setValue(std::max(0, value - 60)); }));
            }
            state.counters[name + "_frames" + suffixFor(size)] = scroll.count;
            state.counters[name + "_over16" + suffixFor(size)] = scroll.over16;
            cpuFrames = nullptr;
        }
        reportPair(state, name + "_mean_ms", frames[0].mean(), frames[1].mean());
        reportPair(state, name + "_median_ms", frames[0].median(), frames[1].median());
        reportPair(state, name + "_worst_ms", frames[0].worst, frames[1].worst);
        reportPair(state, name + "_cpu_mean_ms", cpu[0].mean(), cpu[1].mean());
        reportPair(state, name + "_cpu_worst_ms", cpu[0].worst, cpu[1].worst);
        state.counters[name + "_cpu_over16" + suffixFor(largeSession)] = cpu[1].over16;
    }
}

void BM_Scroll(benchmark::State& state) { scrollCase(state, false, "scroll"); }
BENCHMARK(BM_Scroll)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScrollWheel(benchmark::State& state) { scrollCase(state, true, "wheel"); }
BENCHMARK(BM_ScrollWheel)->Iterations(1)->Unit(benchmark::kMillisecond);

// Starts `reply` streaming at the end of the column's session, then streams `deltaCount` text
// deltas into it (`deltaText(i)`), each timed as one frame.
Frames streamReply(
    Column& column, ChatMessageDisplay reply, const std::function<QString(int)>& deltaText)
{
    reply.body.clear();
    reply.isStreaming = true;
    reply.streamingPhase = StreamingPhase::thinking;
    column.store().editMessages([&](QList<ChatMessageDisplay>& m) { m.append(reply); });
    column.view->flushTranscript();
    QCoreApplication::processEvents();
    Frames stream;
    for (int delta = 0; delta < deltaCount; ++delta) {
        const QMap<QString, QString> payload { { QStringLiteral("text_delta"), deltaText(delta) },
            { QStringLiteral("segment_index"), QStringLiteral("0") } };
        stream.add(frame([&] {
            StreamingReply::applyStreamEvent(
                column.store(), QStringLiteral("segment.text.delta"), payload, reply.id);
            column.view->flushTranscript();
        }));
    }
    return stream;
}

void BM_Stream(benchmark::State& state)
{
    ChatMessageDisplay reply;
    reply.id = QStringLiteral("stream_live");
    reply.role = ChatRole::assistant;
    reply.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    reply.assistantTurnID = QStringLiteral("turn_live");
    const auto tokens = [](int delta) {
        return delta % 40 == 39 ? QStringLiteral("end.\n\n") : QStringLiteral("token ");
    };
    for (auto _ : state) {
        Frames frames[2];
        Frames cpu[2];
        int i = 0;
        for (int size : { smallSession, largeSession }) {
            Column column;
            column.open(makeSession(size));
            cpuFrames = &cpu[i];
            Frames& stream = frames[i++];
            stream = streamReply(column, reply, tokens);
            state.counters["stream_worst_ms" + suffixFor(size)] = stream.worst;
            state.counters["stream_over16" + suffixFor(size)] = stream.over16;
            cpuFrames = nullptr;
            state.counters["still_at_end" + suffixFor(size)]
                = column.transcript().isAtBottom() ? 1 : 0;
            column.report(state, suffixFor(size));
        }
        reportPair(state, "stream_mean_ms", frames[0].mean(), frames[1].mean());
        reportPair(state, "stream_median_ms", frames[0].median(), frames[1].median());
        reportPair(state, "stream_cpu_mean_ms", cpu[0].mean(), cpu[1].mean());
        reportPair(state, "stream_cpu_worst_ms", cpu[0].worst, cpu[1].worst);
    }
}
BENCHMARK(BM_Stream)->Iterations(1)->Unit(benchmark::kMillisecond);

// What one streamed delta costs on the main thread (processor time: store write, rows, column,
// layout and paint) for a reply of about 100 characters and for one of about 20,000, in the
// same short session. Both replies stand at the same place of a paragraph and get the same
// deltas (the next words of that paragraph, five characters each): a delta should cost what it
// adds, so the ratio should stay near 1. Eight rounds of each, alternately, each in a fresh
// column; the medians count.
void BM_StreamDelta(benchmark::State& state)
{
    constexpr int sizes[2] = { 100, 20000 };
    constexpr int rounds = 8;
    constexpr int warmUp = 3;
    constexpr int measured = 30;
    constexpr int deltaLength = 5;
    const QString text = VorixTest::longMarkdownReply(2 * sizes[1]);
    // A section whose paragraph reaches past the 20,000th character.
    const QString section = QStringLiteral("## Step ");
    const qsizetype head = sizes[0];
    qsizetype start = text.lastIndexOf(section, sizes[1] - head);
    const QString bases[2] = { text.mid(start, head), text.left(start + head) };
    const QString continuation = text.mid(start + head, (warmUp + measured) * deltaLength);
    const QList<ChatMessageDisplay> session = makeSession(20);
    for (auto _ : state) {
        Frames cpu[2];
        Frames wall[2];
        for (int round = 0; round < 2 * rounds; ++round) {
            const int size = round % 2;
            Column column;
            column.open(session);
            ChatMessageDisplay reply;
            reply.id = QStringLiteral("delta_reply");
            reply.role = ChatRole::assistant;
            reply.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
            reply.assistantTurnID = QStringLiteral("turn_delta");
            reply.isStreaming = true;
            reply.streamingPhase = StreamingPhase::streaming;
            reply.body = bases[size];
            reply.segments = QList<AssistantSegment> { TextSegment { reply.body } };
            column.store().editMessages([&](QList<ChatMessageDisplay>& m) { m.append(reply); });
            column.view->flushTranscript();
            // The column scrolls to the new reply's end before the deltas come.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 300 || !column.transcript().isAtBottom())
                QCoreApplication::processEvents();
            for (int delta = 0; delta < warmUp + measured; ++delta) {
                const QMap<QString, QString> payload { { QStringLiteral("text_delta"),
                                                           continuation.mid(
                                                               delta * deltaLength, deltaLength) },
                    { QStringLiteral("segment_index"), QStringLiteral("0") } };
                cpuFrames = delta < warmUp ? nullptr : &cpu[size];
                const double milliseconds = frame([&] {
                    StreamingReply::applyStreamEvent(
                        column.store(), QStringLiteral("segment.text.delta"), payload, reply.id);
                    column.view->flushTranscript();
                });
                if (delta >= warmUp)
                    wall[size].add(milliseconds);
                cpuFrames = nullptr;
            }
        }
        for (int i = 0; i < 2; ++i) {
            const std::string suffix = "_" + std::to_string(sizes[i]) + "_chars";
            state.counters["delta_cpu_median_ms" + suffix] = cpu[i].median();
            state.counters["delta_cpu_mean_ms" + suffix] = cpu[i].mean();
            state.counters["delta_cpu_worst_ms" + suffix] = cpu[i].worst;
            state.counters["delta_wall_median_ms" + suffix] = wall[i].median();
        }
        state.counters["delta_cpu_median_ratio"]
            = cpu[0].median() > 0 ? cpu[1].median() / cpu[0].median() : 0;
    }
}
BENCHMARK(BM_StreamDelta)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Send(benchmark::State& state)
{
    for (auto _ : state) {
        Frames frames[2];
        Frames cpu[2];
        int i = 0;
        for (int size : { smallSession, largeSession }) {
            Column column;
            column.open(makeSession(size));
            QCoreApplication::processEvents();
            Frames& sendCpu = cpu[i];
            Frames& send = frames[i++];
            ComposerTextInput* input = column.view->composer()->input();
            for (int n = 0; n < sendCount; ++n) {
                column.model.setDraft(QStringLiteral("Follow-up question %1, please.").arg(n));
                QCoreApplication::processEvents();
                // The new bubble is the first row after the rows there are now.
                column.painted.watchedRow = column.transcript().rowCount();
                column.painted.shown = false;
                QElapsedTimer clock;
                clock.start();
                const double cpuStart = threadMilliseconds();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(input, &press);
                // Until the first frame that paints the new bubble. The loop sleeps while
                // nothing is due, as the application's does, so the processor time counts
                // the work of the send and not the wait for a timer.
                QTimer giveUp;
                giveUp.setSingleShot(true);
                giveUp.start(2000);
                while (!column.painted.shown && giveUp.isActive())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                send.add(elapsed(clock));
                sendCpu.add(threadMilliseconds() - cpuStart);
                // The echo reply and the follow animation settle before the next send.
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < 300)
                    QCoreApplication::processEvents();
            }
            state.counters["send_worst_ms" + suffixFor(size)] = send.worst;
        }
        reportPair(state, "send_mean_ms", frames[0].mean(), frames[1].mean());
        reportPair(state, "send_median_ms", frames[0].median(), frames[1].median());
        reportPair(state, "send_cpu_mean_ms", cpu[0].mean(), cpu[1].mean());
        reportPair(state, "send_cpu_worst_ms", cpu[0].worst, cpu[1].worst);
    }
}
BENCHMARK(BM_Send)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 100-message session with a last reply of 100 KB of markdown (text column 670 px): the
// transcript shows it in pieces and lays out only those near the viewport. Opened five times
// (the median counts), against the same session without the long reply; then the reply streamed
// into the session in 2,000 deltas.
void BM_LongReply(benchmark::State& state)
{
    const QString text = VorixTest::longMarkdownReply(100 * 1024);
    QList<ChatMessageDisplay> session = makeSession(smallSession);
    ChatMessageDisplay reply;
    reply.id = QStringLiteral("long_reply");
    reply.role = ChatRole::assistant;
    reply.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    reply.assistantTurnID = QStringLiteral("turn_long");
    reply.modelName = QStringLiteral("model-a");
    for (auto _ : state) {
        Frames open[2];
        Frames openCpu[2];
        for (int run = 0; run < 10; ++run) {
            // Alternately without and with the long reply.
            const int withReply = run % 2;
            QList<ChatMessageDisplay> messages = session;
            if (withReply) {
                reply.body = text;
                messages.append(reply);
            }
            Column column;
            Frames cpu;
            cpuFrames = &cpu;
            open[withReply].add(column.open(messages));
            cpuFrames = nullptr;
            openCpu[withReply].add(cpu.total);
            if (withReply)
                column.report(state, "_long_open");
        }
        state.counters["open_first_paint_ms_100"] = open[0].median();
        state.counters["open_first_paint_ms_100_long_reply"] = open[1].median();
        state.counters["open_cpu_ms_100"] = openCpu[0].median();
        state.counters["open_cpu_ms_100_long_reply"] = openCpu[1].median();
        state.counters["long_reply_cost_ms"] = open[1].median() - open[0].median();

        Column column;
        column.open(session);
        Frames cpu;
        cpuFrames = &cpu;
        const Frames stream = streamReply(column, reply, [&text](int delta) {
            const qsizetype from = text.size() * delta / deltaCount;
            return text.mid(from, text.size() * (delta + 1) / deltaCount - from);
        });
        cpuFrames = nullptr;
        state.counters["long_stream_mean_ms"] = stream.mean();
        state.counters["long_stream_median_ms"] = stream.median();
        state.counters["long_stream_worst_ms"] = stream.worst;
        state.counters["long_stream_over16"] = stream.over16;
        state.counters["long_stream_cpu_mean_ms"] = cpu.mean();
        state.counters["long_stream_cpu_worst_ms"] = cpu.worst;
        state.counters["long_stream_still_at_end"] = column.transcript().isAtBottom() ? 1 : 0;
        column.report(state, "_long_stream");
    }
}
BENCHMARK(BM_LongReply)->Iterations(1)->Unit(benchmark::kMillisecond);

// `change` made in one frame; then the event loop runs until nothing has taken a millisecond for
// half a second (emoji measured in slices, pieces cut and laid out in idle time). Gives every
// turn's GUI-thread processor time.
Frames untilQuiet(const std::function<void()>& change)
{
    Frames cpu;
    cpuFrames = &cpu;
    frame(change);
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer bound;
    bound.start();
    while (quiet.elapsed() < 500 && bound.elapsed() < 120000) {
        const int before = cpu.count;
        frame([] {});
        if (cpu.count > before && cpu.times.back() > 1)
            quiet.restart();
    }
    cpuFrames = nullptr;
    return cpu;
}

// The emoji table reply written into a session of a few messages at its end, until quiet.
Frames showEmojiTable(const QString& body)
{
    EmojiGlyphCache::clear();
    Column column;
    const QList<ChatMessageDisplay> session = makeSession(8);
    column.open(session);
    ChatMessageDisplay reply;
    // A reply of its own: the body of an earlier one with the same id is extended instead.
    static int made = 0;
    reply.id = QStringLiteral("emoji_table_%1").arg(++made);
    reply.role = ChatRole::assistant;
    reply.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    reply.assistantTurnID = QStringLiteral("turn_emoji");
    reply.modelName = QStringLiteral("model-a");
    reply.body = body;
    return untilQuiet([&] {
        column.store().editMessages([&](QList<ChatMessageDisplay>& m) { m.append(reply); });
        column.view->flushTranscript();
    });
}

// Every shape at 120 and at 1,200 cells (goal: flat, and no shape dearer than paragraphs of the
// same emoji).
void BM_EmojiTable(benchmark::State& state)
{
    constexpr int smallTable = 120;
    constexpr int largeTable = 1200;
    // As in a running application that has shown emoji before: fonts loaded (the code font too:
    // a table's rows past its cells are shown as code lines), the placeholder measured, and Qt's
    // caches of glyph images grown. Without it, whichever shape comes first pays for all of that
    // (4 to 9 ms more in its worst step).
    showEmojiTable(VorixTest::emojiTable(largeTable));
    for (auto _ : state) {
        for (const auto& [shape, name] : VorixTest::emojiTableShapes()) {
            const Frames small = showEmojiTable(VorixTest::emojiTable(smallTable, shape));
            const Frames large = showEmojiTable(VorixTest::emojiTable(largeTable, shape));
            const std::string prefix = std::string("table_") + name;
            state.counters[prefix + "_cpu_worst_ms_120"] = small.worst;
            state.counters[prefix + "_cpu_worst_ms_1200"] = large.worst;
            state.counters[prefix + "_cpu_worst_ms_ratio"]
                = small.worst > 0 ? large.worst / small.worst : 0;
            state.counters[prefix + "_cpu_total_ms_1200"] = large.total;
            state.counters[prefix + "_turns_over16_1200"] = large.over16;
        }
    }
}
BENCHMARK(BM_EmojiTable)->Iterations(1)->Unit(benchmark::kMillisecond);

// A user's message of one run without a place to break (a hex string), of 100 kB and of 1 MB, in
// a short session: the GUI thread's longest turn while it is sent (written into the session and
// shown), when its session is opened again after another, and when a new window restores the
// session (goal: under 100 ms at 1 MB), until everything settles.
void BM_LongUserMessage(benchmark::State& state)
{
    const auto hexRun = [](qsizetype length) {
        QString text;
        text.reserve(length);
        for (qsizetype i = 0; i < length; ++i)
            text += QLatin1Char("0123456789abcdef"[(i * 7 + i / 16) % 16]);
        return text;
    };
    const QList<ChatMessageDisplay> session = makeSession(8);
    const QList<ChatMessageDisplay> other = makeSession(4);
    for (auto _ : state) {
        double worst[3][2] = {};
        int i = 0;
        for (const qsizetype length : { qsizetype(100) * 1024, qsizetype(1024) * 1024 }) {
            ChatMessageDisplay message;
            message.id = QStringLiteral("long_user_%1").arg(length);
            message.role = ChatRole::user;
            message.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
            message.body = hexRun(length);
            QList<ChatMessageDisplay> withMessage = session;
            withMessage.append(message);
            {
                Column column;
                column.open(session);
                worst[0][i] = untilQuiet([&] {
                    column.store().editMessages(
                        [&](QList<ChatMessageDisplay>& m) { m.append(message); });
                    column.view->flushTranscript();
                }).worst;
                untilQuiet([&] {
                    column.store().setMessages(other);
                    column.view->flushTranscript();
                });
                worst[1][i] = untilQuiet([&] {
                    column.store().setMessages(withMessage);
                    column.view->flushTranscript();
                }).worst;
            }
            Frames restored;
            {
                std::unique_ptr<Column> column;
                restored = untilQuiet([&] {
                    column = std::make_unique<Column>();
                    column->store().setMessages(withMessage);
                    column->view->flushTranscript();
                });
            }
            worst[2][i] = restored.worst;
            ++i;
        }
        const char* names[3] = { "sent", "reopened", "restored" };
        for (int phase = 0; phase < 3; ++phase) {
            const std::string name = std::string("user_run_") + names[phase] + "_cpu_worst_ms";
            state.counters[name + "_100k"] = worst[phase][0];
            state.counters[name + "_1M"] = worst[phase][1];
            state.counters[name + "_ratio"]
                = worst[phase][0] > 0 ? worst[phase][1] / worst[phase][0] : 0;
        }
    }
}
BENCHMARK(BM_LongUserMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
