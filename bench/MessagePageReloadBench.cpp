// A session whose newest page of messages holds one long assistant message (40 MB of markdown),
// opened and then reloaded as the application reloads the open session (the quiet reload of the
// session list when the window becomes active), beside the same session with a short message.
// It runs the path a user meets: the real clients against the loopback test backend, the chat
// controller, the pane binding and the column, until the rows are painted with the message's
// pieces. Figures for the load and for the worst of three reloads: the GUI thread's processor time
// (the backend and the background pool run on threads of their own), the wall time, and the
// growth of the resident memory at its highest during the pass, in MB; both sizes in one run.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/TranscriptStore.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "tests/support/ChatBackendRoutes.h"
#include "tests/support/LongReply.h"
#include "tests/support/PeakResident.h"
#include "tests/support/TestBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

using VorixTest::BackendReply;
using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QJsonObject message(const QString& id, const char* role, const QString& content, int second)
{
    return QJsonObject { { "id", id }, { "session_id", "s1" }, { "role", role },
        { "content", content },
        { "created_at",
            QDateTime(QDate(2026, 2, 2), QTime(8, 0, second), Qt::UTC).toString(Qt::ISODate) } };
}

// The newest page of the session: a question, a short answer, a question and the long answer.
QByteArray page(const QString& longAnswer)
{
    const QJsonArray messages { message("msg_1", "user", "What is in the log?", 1),
        message("msg_2", "assistant", "Let me read it.", 2),
        message("msg_3", "user", "All of it, please.", 3),
        message("msg_4", "assistant", longAnswer, 4) };
    return QJsonDocument(QJsonObject { { "messages", messages }, { "has_more", false },
                             { "cursor", QJsonValue::Null } })
        .toJson(QJsonDocument::Compact);
}

// The backend, the controller on the real clients and the column showing its open session.
struct Window
{
    explicit Window(const QByteArray& pageBody)
    {
        const QString at = QStringLiteral("2026-02-02T08:00:00Z");
        routes.addSession(QJsonObject { { "id", "s1" }, { "title", "Log" }, { "type", "topic" },
            { "status", "active" }, { "created_at", at }, { "updated_at", at },
            { "message_count", 4 }, { "round_count", 2 } });
        routes.install(backend);
        // Made once: the backend's own copy is not what the client's growth should count. A type
        // the test backend does not compress: its brotli at the highest quality takes about 20 s
        // for 40 MB on its own threads, which is the backend's time, not the client's.
        BackendReply reply = BackendReply::json(pageBody);
        reply.contentType = "application/vnd.test+json";
        backend.route("GET", "/api/agent/sessions/s1/messages", reply);
        const Vorix::VorixURLSessionAPI raw(backend.baseUrl(), QStringLiteral("token"));
        controller
            = std::make_unique<ChatController>(ChatController::backendServices(raw,
                                                   Vorix::VorixAPIClientFactory::makeClient(
                                                       backend.baseUrl(), QStringLiteral("token"))),
                ChatSessionDisplayState::withBackend(), QList<ChatSessionSummary> {}, dir.path());
        ChatPaneBinding::bind(&model, controller.get(), nullptr);
        view = std::make_unique<CenterChatView>(&model, false);
        view->resize(900, 1000);
        view->show();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        view.reset();
        controller.reset();
    }

    ChatBackendRoutes routes { ChatBackendRoutes::Options { false, 600000, 5, false } };
    TestBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<ChatController> controller;
    ChatPaneModel model;
    std::unique_ptr<CenterChatView> view;
};

struct Pass
{
    double cpuMs = 0;
    double wallMs = 0;
    double peakMB = 0;
};

// One load of the session's page, until its rows are painted with the long message's pieces.
Pass measure(Window& window, QCoro::Task<void> load)
{
    MarkdownPieceWorker::shared().waitUntilIdle(600000);
    VorixTest::ResidentPeak resident;
    QElapsedTimer wall;
    wall.start();
    const double start = threadMilliseconds();
    QCoro::waitFor(std::move(load));
    window.view->flushTranscript();
    QCoreApplication::processEvents();
    MarkdownPieceWorker::shared().waitUntilIdle(600000);
    // The pieces' signal, then the rows built again with them and painted.
    QCoreApplication::processEvents();
    window.view->flushTranscript();
    QCoreApplication::processEvents();
    Pass pass;
    pass.cpuMs = threadMilliseconds() - start;
    pass.wallMs = double(wall.elapsed());
    pass.peakMB = double(resident.growth()) / (1024 * 1024);
    return pass;
}

QCoro::Task<void> reload(ChatController& controller)
{
    co_await controller.reloadSessionList(true);
}

void BM_MessagePageReload(benchmark::State& state)
{
    const bool large = state.range(0) == 1;
    const QString answer
        = large ? VorixTest::longMarkdownReply(40 << 20) : VorixTest::longMarkdownReply(10 * 1024);
    const QByteArray body = page(answer);
    constexpr int reloads = 3;
    for (auto _ : state) {
        Window window(body);
        const Pass load = measure(window, window.controller->loadAtLaunch());
        if (window.controller->activeTranscript()->messages().size() != 4)
            state.SkipWithError("the page was not shown");
        state.counters["load_cpu_ms"] = load.cpuMs;
        state.counters["load_wall_ms"] = load.wallMs;
        state.counters["load_peak_MB"] = load.peakMB;
        Pass worst;
        for (int i = 0; i < reloads; ++i) {
            const Pass again = measure(window, reload(*window.controller));
            worst.cpuMs = std::max(worst.cpuMs, again.cpuMs);
            worst.wallMs = std::max(worst.wallMs, again.wallMs);
            worst.peakMB = std::max(worst.peakMB, again.peakMB);
        }
        // A live connection that ended meanwhile makes the controller read the newest page too.
        if (window.backend.requests("/api/agent/sessions/s1/messages").size() < 1 + reloads)
            state.SkipWithError("a reload did not ask for the page");
        state.counters["reload_cpu_ms"] = worst.cpuMs;
        state.counters["reload_wall_ms"] = worst.wallMs;
        state.counters["reload_peak_MB"] = worst.peakMB;
    }
    state.counters["page_MB"] = double(body.size()) / (1024 * 1024);
    state.SetLabel(large ? "40 MB message" : "10 KB message");
}
BENCHMARK(BM_MessagePageReload)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
