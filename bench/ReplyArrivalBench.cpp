// A long reply as the backend sends it, through the whole path the application takes: the
// loopback test backend's message stream, the backend client, the chat controller's send loop,
// the transcript store, the pane binding and the chat column in a shown window, with the heap kept
// as the application keeps it. The reply is prose in pieces of 64 characters, every eighth ending
// a paragraph. Each case runs at a reply of 10 KB and of 1 MB in one run and gives both figures
// and their ratio:
//
// - at once: the whole reply, in deltas of 1 KB, written by the backend in one go (a proxy or a
//   reconnect that hands on what it buffered, a fast model);
// - 50 a second: the reply but its last 150 pieces in one go, then those pieces one by one, 20 ms
//   apart, as a model writes.
//
// The figures are the GUI thread's: its worst step (the longest it spent on one event, the
// longest the window could not answer; goal under 50 ms), and a delta's cost: its processor time
// over the deltas, from the send until the reply is shown whole (at once), or from the first paced
// delta until the last is in (50 a second); goal: at 1 MB within 1.5x of 10 KB.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Platform/ProcessHeap.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/ChatBackendRoutes.h"
#include "support/TestBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <time.h>

namespace {

constexpr int smallReply = 10 * 1024;
constexpr int largeReply = 1024 * 1024;
constexpr int pacedDeltas = 150;
constexpr int pacedDeltaLength = 64;
constexpr int pacedGapMs = 20;
constexpr int burstDeltaLength = 1024;

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The application object times every event the GUI thread handles, outermost only: the longest
// is the longest the window did not answer.
class StepClock : public QApplication
{
public:
    using QApplication::QApplication;

    double worstWallMs = 0;
    double worstCpuMs = 0;
    void reset() { worstWallMs = worstCpuMs = 0; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadMilliseconds();
        const bool handled = QApplication::notify(receiver, event);
        worstCpuMs = std::max(worstCpuMs, threadMilliseconds() - cpu);
        worstWallMs = std::max(worstWallMs, double(wall.nsecsElapsed()) / 1e6);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

StepClock* clock() { return static_cast<StepClock*>(QCoreApplication::instance()); }

VorixTest::TestBackend& backend()
{
    static VorixTest::TestBackend shared;
    return shared;
}

QByteArray deltaLine(const QString& text)
{
    const QJsonObject event { { QStringLiteral("type"), QStringLiteral("segment.text.delta") },
        { QStringLiteral("segment_index"), 0 }, { QStringLiteral("text_delta"), text } };
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// A reply of `bytes` characters as 64-character pieces of prose, every eighth ending a paragraph.
QString prose(int bytes)
{
    const QString words = QStringLiteral(
        "The solver keeps a running estimate and stops once the gradient is small enough. ");
    QString text;
    text.reserve(bytes);
    for (int i = 0; text.size() < bytes; ++i) {
        const QString piece = words.repeated(2).left(pacedDeltaLength);
        text += i % 8 == 7 ? piece.left(pacedDeltaLength - 2) + QStringLiteral("\n\n") : piece;
    }
    return text;
}

// The reply's text cut into deltas: its last `paced` pieces of 64 characters one by one, what
// comes before them in deltas of 1 KB.
QStringList deltasOf(const QString& text, int paced)
{
    const qsizetype burst = text.size() - qsizetype(paced) * pacedDeltaLength;
    QStringList deltas;
    for (qsizetype from = 0; from < burst; from += burstDeltaLength)
        deltas.append(text.mid(from, std::min<qsizetype>(burstDeltaLength, burst - from)));
    for (qsizetype from = burst; from < text.size(); from += pacedDeltaLength)
        deltas.append(text.mid(from, pacedDeltaLength));
    return deltas;
}

struct Figures
{
    double worstWallMs = 0;
    double worstCpuMs = 0;
    double deltaCpuMs = 0;
    bool shownWhole = false;
};

// One reply streamed into the main session of a chat column in a shown window, and shown whole.
Figures streamReply(int bytes, int paced)
{
    VorixTest::TestBackend& server = backend();
    server.reset();
    VorixTest::ChatBackendRoutes routes({ true, 60000, 0, false });
    routes.install(server);
    const QString text = prose(bytes);
    const QStringList deltas = deltasOf(text, paced);
    QList<VorixTest::StreamChunk> chunks;
    QByteArray burst;
    for (qsizetype i = 0; i < deltas.size() - paced; ++i)
        burst += deltaLine(deltas[i]);
    chunks.append({ burst, 0 });
    for (qsizetype i = deltas.size() - paced; i < deltas.size(); ++i)
        chunks.append({ deltaLine(deltas[i]), pacedGapMs });
    chunks.append({ "data: {\"type\":\"done\"}\n\n", 0 });
    server.route("POST", "/api/agent/message-stream", VorixTest::BackendReply::eventStream(chunks));

    QTemporaryDir directory;
    const auto token
        = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token"); };
    const Vorix::VorixURLSessionAPI raw(server.baseUrl(), token, token);
    ChatController controller(
        ChatController::backendServices(raw,
            Vorix::VorixAPIClientFactory::makeClient(server.baseUrl(), QStringLiteral("token"))),
        ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, directory.path());
    ChatPaneModel model;
    ChatPaneBinding::bind(&model, &controller, nullptr);
    CenterChatView view(&model, false);
    view.resize(900, 1000);
    view.show();
    QCoro::waitFor(controller.loadAtLaunch());
    QCoreApplication::processEvents();

    const QString session = QStringLiteral("demo-main");
    TranscriptStore* store = controller.activeTranscript();
    const auto replyLength = [store] {
        return store->messages().isEmpty() ? 0 : store->messages().last().body.size();
    };
    Figures figures;
    clock()->reset();
    const double start = threadMilliseconds();
    // From the first paced delta on, the paced figures count.
    double pacedStart = -1;
    QCoro::waitFor(controller.sendDraft(QStringLiteral("Explain the solver, please."), {}));
    const qsizetype pacedFrom = text.size() - qsizetype(paced) * pacedDeltaLength;
    QElapsedTimer bound;
    bound.start();
    while (controller.composerStore()->isStreaming(session) && bound.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (pacedStart < 0 && replyLength() >= pacedFrom && paced > 0) {
            pacedStart = threadMilliseconds();
            clock()->reset();
        }
    }
    const double streamed = threadMilliseconds();
    // Shown whole: its rows built from the whole text and its pieces cut, painted.
    MarkdownPieceWorker::shared().waitUntilIdle(60000);
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300) {
        const double before = threadMilliseconds();
        QCoreApplication::processEvents();
        if (threadMilliseconds() - before > 1)
            quiet.restart();
        QThread::msleep(1);
    }
    // The paced deltas until the last is in; the reply at once until it is shown whole.
    const double total = pacedStart >= 0 ? streamed - pacedStart : threadMilliseconds() - start;
    figures.worstWallMs = clock()->worstWallMs;
    figures.worstCpuMs = clock()->worstCpuMs;
    figures.deltaCpuMs = total / double(paced > 0 ? paced : deltas.size());
    figures.shownWhole = !store->messages().isEmpty() && store->messages().last().body == text
        && view.transcript()->isAtBottom();
    server.reset();
    return figures;
}

void report(
    benchmark::State& state, const std::string& name, const Figures& small, const Figures& large)
{
    state.counters[name + "_worst_step_ms_10KB"] = small.worstWallMs;
    state.counters[name + "_worst_step_ms_1MB"] = large.worstWallMs;
    state.counters[name + "_worst_step_cpu_ms_10KB"] = small.worstCpuMs;
    state.counters[name + "_worst_step_cpu_ms_1MB"] = large.worstCpuMs;
    state.counters[name + "_delta_cpu_ms_10KB"] = small.deltaCpuMs;
    state.counters[name + "_delta_cpu_ms_1MB"] = large.deltaCpuMs;
    state.counters[name + "_delta_cpu_ratio"]
        = small.deltaCpuMs > 0 ? large.deltaCpuMs / small.deltaCpuMs : 0;
    if (!small.shownWhole || !large.shownWhole)
        state.SkipWithError("a reply was not shown whole");
}

void BM_ReplyAtOnce(benchmark::State& state)
{
    for (auto _ : state) {
        const Figures small = streamReply(smallReply, 0);
        const Figures large = streamReply(largeReply, 0);
        report(state, "at_once", small, large);
    }
}
BENCHMARK(BM_ReplyAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReplyFiftyASecond(benchmark::State& state)
{
    for (auto _ : state) {
        const Figures small = streamReply(smallReply, pacedDeltas);
        const Figures large = streamReply(largeReply, pacedDeltas);
        report(state, "paced", small, large);
    }
}
BENCHMARK(BM_ReplyFiftyASecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The heap as the application keeps it once started: a reply's text of a megabyte and more
    // is a mapping of its own, as there.
    ProcessHeap::shareOneHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    StepClock application(argc, argv);
    VorixFont::installSubstitutions();
    ProcessHeap::keepLargeBlocksMapped();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
