// What a session list answer costs the GUI thread, up to the patched sidebar. A hostile or broken
// backend answers each of the three list requests with 100,000 sessions where 200 (and 50) were
// asked for: the client keeps the rows asked for, and the sidebar patches those. The patch alone
// is measured at the rows kept and at 100 times as many, in the same run, to show that its cost
// follows the rows it touches (a patch once scanned the list for every row it placed).
//
// Times are the GUI thread's processor time (Google Benchmark's CPU column); the machine's load
// changes the wall time, not what these count.
#include "API/RawChatSession.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "tests/support/SessionListAnswer.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

const QDateTime start = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);

QByteArray listAnswer(int count) { return VorixTest::sessionListAnswer(count, start); }

QList<ChatSessionSummary> summaries(const QList<RawChatSession>& raw)
{
    QList<ChatSessionSummary> rows;
    rows.reserve(raw.size());
    for (const RawChatSession& session : raw)
        rows.append(ChatSessionSummary::fromRawSession(session));
    return rows;
}

QList<ChatSessionSummary> sessions(int count)
{
    const Vorix::VorixURLSessionAPI client(QUrl(QStringLiteral("http://127.0.0.1:1")));
    return summaries(client.decodeSessionsPage(listAnswer(count)).sessions);
}

// The next state of a list as a refresh brings it: the oldest session gone, a new one on top,
// and one from the middle active again, so it moves up.
QList<ChatSessionSummary> refreshed(QList<ChatSessionSummary> rows, int round)
{
    rows.removeLast();
    ChatSessionSummary created = rows.first();
    created.id = QStringLiteral("new-%1").arg(round);
    created.lastActiveAt = start.addSecs(round + 1);
    rows.prepend(created);
    ChatSessionSummary& active = rows[rows.size() / 2];
    active.lastActiveAt = start.addSecs(round + 1);
    return rows;
}

// The desktop sidebar over a controller whose session list the benchmark writes, as a list
// answer would.
struct ShownSidebar
{
    QTemporaryDir folder;
    Vorix::UserDefaults defaults { folder.path() + QStringLiteral("/defaults.ini") };
    std::unique_ptr<ChatController> chat { ChatController::preview(folder.path()) };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    SessionEmojiFrequencyStore emojis { defaults };
    DesktopSidebar sidebar { model.get(), chat.get(), auth.get(), &emojis, [] {} };

    ShownSidebar()
    {
        sidebar.resize(274, 760);
        sidebar.show();
        QApplication::processEvents();
    }
    void show(const QList<ChatSessionSummary>& rows)
    {
        chat->sessionListStore()->setSessions(rows);
    }
    qsizetype rows() const { return sidebar.sessionModel()->rowCount(); }
};

// The GUI thread's part of a list load against such a backend: the three answers read (each cut
// to the rows asked for), the rows kept, and the sidebar patched with them. Reading parses the
// whole answer as JSON before the rows past the limit are dropped.
void BM_FloodedListToSidebar(benchmark::State& state)
{
    const QByteArray answer = listAnswer(int(state.range(0)));
    const Vorix::VorixURLSessionAPI client(QUrl(QStringLiteral("http://127.0.0.1:1")));
    ShownSidebar shown;
    int round = 0;
    for (auto _ : state) {
        QList<RawChatSession> raw;
        for (const qint64 limit : { 200, 50, 200 })
            raw += client.decodeSessionsPage(answer, limit).sessions;
        QList<ChatSessionSummary> rows = summaries(raw.mid(0, 200));
        // Every round a change, so every round patches.
        rows.first().activityCount = ++round;
        shown.show(rows);
        QApplication::processEvents();
    }
    state.counters["rows_shown"] = double(shown.rows());
    state.counters["answer_MB"] = double(answer.size()) / 1e6;
}
BENCHMARK(BM_FloodedListToSidebar)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading one such answer alone: the JSON parse of all of it, then 200 rows.
void BM_ReadFloodedAnswer(benchmark::State& state)
{
    const QByteArray answer = listAnswer(int(state.range(0)));
    const Vorix::VorixURLSessionAPI client(QUrl(QStringLiteral("http://127.0.0.1:1")));
    for (auto _ : state)
        benchmark::DoNotOptimize(client.decodeSessionsPage(answer, 200));
}
BENCHMARK(BM_ReadFloodedAnswer)->Arg(100000)->Unit(benchmark::kMillisecond);

// The sidebar patched for a refresh (one row gone, one new, one moved up) at the rows a list
// keeps and at 100 times as many; s_per_row is the cost per row shown.
void BM_SidebarPatch(benchmark::State& state)
{
    const int count = int(state.range(0));
    ShownSidebar shown;
    QList<ChatSessionSummary> rows = sessions(count);
    shown.show(rows);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows = refreshed(rows, ++round);
        state.ResumeTiming();
        shown.show(rows);
        QApplication::processEvents();
    }
    state.counters["rows_shown"] = double(shown.rows());
    state.counters["s_per_row"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SidebarPatch)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

// The first list shown in an empty sidebar.
void BM_SidebarFirstFill(benchmark::State& state)
{
    const QList<ChatSessionSummary> rows = sessions(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownSidebar>();
        state.ResumeTiming();
        shown->show(rows);
        QApplication::processEvents();
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
    state.counters["s_per_row"] = benchmark::Counter(double(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SidebarFirstFill)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One paint of the sidebar's rows (a dozen sessions) while one of them is titled with a short
// title and while it is titled with a megabyte (direction overrides among it), in the same run:
// a row shapes only what one line can show, so both cost the same. Each iteration paints both;
// the counters give the processor time of one paint of each and their ratio. The title once cost
// 17-23 s a paint.
void BM_SidebarPaintWithAMegabyteTitle(benchmark::State& state)
{
    ShownSidebar shown;
    QList<ChatSessionSummary> rows = sessions(12);
    const QString shortTitle = QStringLiteral("Quarterly report \u202Efdp.exe");
    const QString longTitle = QStringLiteral("Quarterly report \u202Efdp.exe ").repeated(36000);
    QListView* list = shown.sidebar.sessionList();
    const auto paintWith = [&](const QString& title) {
        rows[1].title = title;
        shown.show(rows);
        QApplication::processEvents();
        const double start = threadMilliseconds();
        list->viewport()->repaint();
        return threadMilliseconds() - start;
    };
    double shortTotal = 0;
    double longTotal = 0;
    for (auto _ : state) {
        shortTotal += paintWith(shortTitle);
        longTotal += paintWith(longTitle);
    }
    const double iterations = double(state.iterations());
    state.counters["title_MB"] = double(longTitle.toUtf8().size()) / 1e6;
    state.counters["short_title_paint_ms"] = shortTotal / iterations;
    state.counters["MB_title_paint_ms"] = longTotal / iterations;
    state.counters["ratio"] = longTotal / std::max(shortTotal, 1e-9);
}
BENCHMARK(BM_SidebarPaintWithAMegabyteTitle)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
