// What the window at rest costs the processor while every animation it has runs in view: the
// running dots of the sidebar's session list and of the sessions sheet's, a busy primary button's
// spinner, the panels' loading spinner and the breathing placeholder, side by side with the same
// window with nothing animated, and with every animation under an opaque sheet (nothing of them
// seen). Each run holds the window for two seconds of wall time and reports the process's
// processor time over that time as "core_percent" (100 is one core busy). The goal is about 1% of
// a core with every animation running; a step that repaints a whole list for a dot of a few pixels
// cost several times that.
#include "Core/Platform/DesktopMotionPreference.h"
#include "VorixUI/Controls/CoreAnimationPulse.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/RightPanel/LoadingSpinner.h"
#include "VorixUI/Sidebar/SidebarSessionRowDelegate.h"

#include "support/RunningSessionList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

double processSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop for `ms` of wall time.
void holdFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A session list of 40 rows in `look`, three of them running when `running`.
QListView* sessionList(SidebarSessionRowDelegate::Look look, bool running)
{
    return VorixTest::runningSessionList(
        look, 40, [running](int row) { return running && (row == 1 || row == 4 || row == 9); });
}

// The animations a window of the benchmark runs.
enum class Shown {
    nothing,
    everything,
    sidebarDots,
    sheetDots,
    busyButton,
    spinner,
    placeholder,
    everythingCovered
};

const char* label(Shown shown)
{
    switch (shown) {
    case Shown::nothing:
        return "nothing animated";
    case Shown::everything:
        return "every animation in view";
    case Shown::sidebarDots:
        return "sidebar running dots";
    case Shown::sheetDots:
        return "sessions sheet running dots";
    case Shown::busyButton:
        return "busy primary button";
    case Shown::spinner:
        return "loading spinner";
    case Shown::placeholder:
        return "breathing placeholder";
    case Shown::everythingCovered:
        return "every animation under an opaque sheet";
    }
    return "";
}

// The window, 1280 by 800, with the session lists and a button always in it, and `shown`
// animated.
std::unique_ptr<QWidget> idleWindow(Shown shown)
{
    const auto runs = [shown](Shown one) {
        return shown == Shown::everything || shown == Shown::everythingCovered || shown == one;
    };
    auto window = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(window.get());
    row->addWidget(sessionList(SidebarSessionRowDelegate::Look::desktop, runs(Shown::sidebarDots)));
    row->addWidget(sessionList(SidebarSessionRowDelegate::Look::sheet, runs(Shown::sheetDots)), 2);
    auto* side = new QVBoxLayout;
    row->addLayout(side);
    side->addWidget(new VorixPrimaryButton(
        QStringLiteral("Save"), runs(Shown::busyButton), false, std::nullopt));
    if (runs(Shown::spinner))
        side->addWidget(new LoadingSpinner);
    if (runs(Shown::placeholder)) {
        side->addWidget(new CoreAnimationPulse(CoreAnimationPulseShape::roundedRectangle(6),
            QColor(120, 120, 120), 1.2, { 0.3, 0.9 }, QSizeF(220, 12)));
    }
    side->addStretch();
    window->resize(1280, 800);
    if (shown == Shown::everythingCovered) {
        auto* sheet = new QWidget(window.get());
        sheet->setAutoFillBackground(true);
        sheet->setGeometry(window->rect());
    }
    return window;
}

void BM_IdleWindow(benchmark::State& state)
{
    const auto shown = Shown(state.range(0));
    DesktopMotionPreference::shared()->setReduceMotion(false);
    const std::unique_ptr<QWidget> window = idleWindow(shown);
    window->show();
    // Past the first layout and paint.
    holdFor(300);
    double share = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        const double before = processSeconds();
        wall.start();
        holdFor(2000);
        share = (processSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["core_percent"] = share * 100;
    state.SetLabel(label(shown));
}
BENCHMARK(BM_IdleWindow)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
