// The start-up as a user meets it, next to a bare Qt Widgets window started the same way. Each
// round starts a bare window, StartupBareWindow (a program that links Qt Widgets alone and shows an
// empty window), and this program showing the application twice against the demo backend (started
// here once, as a separate process, and shared by every round): signed in, and signed out. The
// clock starts just before each process is started; a process reports, on the same monotonic
// clock, when the frames it wanted reached the window:
//
// - first frame: the first painted frame of the window (for the application, the empty window
//   while the stored session is being checked);
// - shell frame: the first frame that shows the signed-in shell (with its placeholders);
// - populated frame: the first frame with the sidebar's sessions, the selected session's
//   messages and the dashboard;
// - login frame: signed out, the first frame that shows the login view;
//
// the main thread's processor time up to its last frame, and its resident memory (VmRSS) at its
// last frame and, for the application, again 10 s later (what start-up leaves behind once it is
// over). The kinds of process take turns (rounds are interleaved) and the medians are printed,
// with the ratios to the bare window's first frame. A warm-up round of each comes first and is not
// counted. Offscreen by default; QT_QPA_PLATFORM=xcb with a DISPLAY (Xvfb) measures real
// window-system frames.
//
//     StartupBench [ROUNDS] [--compare BUILD]...     (default 7 rounds)
//
// With --compare, the StartupBench and demo backend of another build folder (an earlier version)
// run in the same rounds, each against a backend of its own, for before/after figures side by
// side; it may be given more than once. VORIX_STARTUP_LATER_MS sets how long after the last frame
// the resident memory is read again (default 10000; 0 skips it).
#include "App/MainWindow.h"
#include "App/VorixApp.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Platform/PaintThreads.h"
#include "Core/Platform/ProcessHeap.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Login/LoginView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Theme/FontConfigPreload.h"
#include "VorixUI/Theme/FontDatabasePreload.h"
#include "support/DemoBackend.h"
#include "support/FrameFlushApplication.h"
#include "support/ResidentMemory.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <time.h>

namespace {

constexpr int timeoutMs = 20000;

double monotonicMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long after its last frame the application reads its resident memory again.
int laterMilliseconds()
{
    bool ok = false;
    const int later = qEnvironmentVariableIntValue("VORIX_STARTUP_LATER_MS", &ok);
    return ok ? std::max(0, later) : 10000;
}

// The frames of one window, in the order they must come. At every paint it asks which stage the
// window shows; the stage's time is taken once the event that painted it (a window's update or
// expose) has been handled: the frame has then been flushed to the window system. After the last
// stage it reports the resident memory, and again `laterMs` later, and ends the program.
class FrameWatch : public QObject
{
public:
    // Signed in: first, shell, populated. Signed out: first, then the login view (as stage 1).
    enum Stage { first, shell, populated, stageCount };
    // Which stages the window shows now, the highest reached first.
    std::function<int()> reached = [] { return int(first); };

    FrameWatch(int lastStage, int laterMs)
        : m_lastStage(lastStage)
        , m_laterMs(laterMs)
    {
        qApp->installEventFilter(this);
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, [] {
            std::fprintf(stderr, "StartupBench: the window did not reach its last stage\n");
            QApplication::exit(1);
        });
        m_timeout.start(timeoutMs);
    }

    // After each event: a stage painted has been flushed once the event that painted is handled.
    void eventHandled()
    {
        if (m_pendingStage < 0 || !application().painted())
            return;
        application().clearPaint();
        const int stage = std::exchange(m_pendingStage, -1);
        const double now = monotonicMilliseconds();
        for (; m_next <= stage; ++m_next)
            QTextStream(stdout) << "stage " << m_next << ' ' << qint64(now * 1000) << '\n';
        if (m_next <= m_lastStage)
            return;
        m_timeout.stop();
        qApp->removeEventFilter(this);
        QTextStream(stdout) << "cpu " << qint64(threadMilliseconds() * 1000) << '\n'
                            << "rss frame " << residentMegabytes() << '\n'
                            << Qt::flush;
        if (m_laterMs <= 0) {
            QApplication::exit(0);
            return;
        }
        QTimer::singleShot(m_laterMs, [] {
            QTextStream(stdout) << "rss later " << residentMegabytes() << '\n' << Qt::flush;
            QApplication::exit(0);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || m_next > m_lastStage)
            return false;
        const int stage = reached();
        if (stage >= m_next) {
            m_pendingStage = std::max(m_pendingStage, stage);
            application().notePaint();
        }
        return false;
    }

private:
    static FrameFlushApplication& application()
    {
        return *static_cast<FrameFlushApplication*>(QCoreApplication::instance());
    }

    int m_lastStage;
    int m_laterMs;
    int m_next = first;
    // The highest stage painted during the event being handled; -1 when none.
    int m_pendingStage = -1;
    QTimer m_timeout;
};

int runApp(int argc, char** argv, bool signedIn)
{
    // As the application's own entry, with the demo user's token (or none) instead of the secret
    // store.
    ProcessHeap::shareOneHeap();
    PaintThreads::limit();
    FontConfigPreload fonts;
    FrameFlushApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorix"));
    QApplication::setApplicationName(QStringLiteral("Vorix"));
    fonts.wait();
    FontDatabasePreload fontDatabase;
    VorixApp::applyAppearance();
    VorixApp app(std::make_unique<InMemoryTokenStore>(
        signedIn ? std::optional<QString>(DemoBackend::storedSession()) : std::nullopt));
    FrameWatch watch(signedIn ? FrameWatch::populated : FrameWatch::shell, laterMilliseconds());
    application.eventHandled = [&watch] { watch.eventHandled(); };
    MainWindow* window = app.window();
    // Looked up once each, so the watch adds little to the frames it measures.
    QPointer<PlaceholderShell> shell;
    QPointer<TranscriptView> transcript;
    QPointer<LoginView> login;
    if (!signedIn) {
        watch.reached = [window, login]() mutable {
            if (!login)
                login = window->findChild<LoginView*>();
            return int(login && login->isVisible() ? FrameWatch::shell : FrameWatch::first);
        };
    } else {
        watch.reached = [window, shell, transcript]() mutable {
            if (!shell)
                shell = window->findChild<PlaceholderShell*>();
            if (!shell || !shell->isVisible())
                return int(FrameWatch::first);
            const ShellControllers& controllers = shell->controllers();
            ChatController* chat = controllers.chat;
            RightPanelController* panel = controllers.rightPanel;
            if (!transcript)
                transcript = shell->findChild<TranscriptView*>();
            const bool populated = chat && panel && transcript && chat->didLoadAtLaunch()
                && !chat->sessionListStore()->sessions().isEmpty()
                && !chat->activeTranscript()->isLoading()
                && !chat->activeTranscript()->messages().isEmpty() && transcript->rowCount() > 0
                && panel->snapshot().isLoaded && !panel->isLoading();
            return int(populated ? FrameWatch::populated : FrameWatch::shell);
        };
    }
    window->resize(1280, 800);
    app.show();
    return QApplication::exec();
}

struct Run
{
    double stages[FrameWatch::stageCount] = {};
    double cpu = 0;
    // Resident megabytes at the last frame and (the application) later.
    double rssFrame = 0;
    double rssLater = 0;
};

// Starts a child program; the stage times it reports are counted from the start.
bool runChild(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, Run& run)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environment);
    const double start = monotonicMilliseconds();
    child.start(program, arguments);
    const int later = environment.value(QStringLiteral("VORIX_STARTUP_LATER_MS")).toInt();
    if (!child.waitForFinished(timeoutMs + 5000 + later) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    int last = -1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "stage" && fields.size() == 3) {
            last = fields[1].toInt();
            if (last >= 0 && last < FrameWatch::stageCount)
                run.stages[last] = fields[2].toDouble() / 1000.0 - start;
        } else if (fields.value(0) == "cpu" && fields.size() == 2) {
            run.cpu = fields[1].toDouble() / 1000.0;
        } else if (fields.value(0) == "rss" && fields.size() == 3) {
            (fields[1] == "later" ? run.rssLater : run.rssFrame) = fields[2].toDouble();
        }
    }
    return last >= 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The figures of one kind of run, one entry per round.
struct Series
{
    std::vector<double> stages[FrameWatch::stageCount];
    std::vector<double> cpu;
    std::vector<double> rssFrame;
    std::vector<double> rssLater;

    void add(const Run& run)
    {
        for (int stage = 0; stage < FrameWatch::stageCount; ++stage)
            stages[stage].push_back(run.stages[stage]);
        cpu.push_back(run.cpu);
        rssFrame.push_back(run.rssFrame);
        rssLater.push_back(run.rssLater);
    }
};

// One build of the application under measurement: its program (run with --app), its own demo
// backend and the bundle file that points the program at it.
struct AppBuild
{
    QString name;
    QString program;
    DemoBackend backend;
    QProcessEnvironment environment;
    Series signedIn;
    Series signedOut;

    // `root`: a build folder (bench/ and bin/ in it).
    bool start(const QString& root, const QString& home)
    {
        program = root + QStringLiteral("/bench/StartupBench");
        if (!backend.start(root + QStringLiteral("/bin"), home, u'-' + name))
            return false;
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORIX_BUNDLE_INFO"), backend.bundleFile());
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--app")
        return runApp(argc, argv, !(argc > 2 && QByteArray(argv[2]) == "--signed-out"));

    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int rounds = std::max(1, arguments.value(1).toInt() > 0 ? arguments.value(1).toInt() : 7);
    // A private home: the measurement never reads or writes the user's settings or state. The
    // children inherit it, and the one platform.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int later = laterMilliseconds();

    // With --compare, other build folders of the same layout (earlier versions), measured in the
    // same rounds before this build.
    std::vector<std::unique_ptr<AppBuild>> builds;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != QStringLiteral("--compare"))
            continue;
        const QString root = arguments[i + 1];
        builds.push_back(std::make_unique<AppBuild>());
        builds.back()->name = QDir(root).dirName();
        if (!builds.back()->start(root, home.path())) {
            std::fprintf(stderr, "StartupBench: the build in %s did not start\n", qPrintable(root));
            return 1;
        }
    }
    const QString here = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    builds.push_back(std::make_unique<AppBuild>());
    builds.back()->name = builds.size() > 1 ? QStringLiteral("this") : QStringLiteral("app");
    if (!builds.back()->start(here, home.path())) {
        std::fprintf(stderr, "StartupBench: the demo backend did not start\n");
        return 1;
    }

    // A program of its own that links Qt Widgets alone, as a bare window's would.
    const QString bareWindow
        = QCoreApplication::applicationDirPath() + QStringLiteral("/StartupBareWindow");
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Series bare;
    QTextStream out(stdout);
    out << "round  bare first (cpu) MB  |  per build: first shell populated (cpu) MB at "
           "populated/later, login frame MB at login/later; ms\n";
    for (int round = -1; round < rounds; ++round) {
        // The first round warms the caches of all (libraries, fonts, the backends' answers); it
        // does not wait to read the memory again.
        const int wait = round < 0 ? 0 : later;
        Run bareRun;
        bool ok = runChild(bareWindow, {}, environment, bareRun);
        std::vector<Run> signedInRuns(builds.size());
        std::vector<Run> signedOutRuns(builds.size());
        for (size_t i = 0; ok && i < builds.size(); ++i) {
            QProcessEnvironment childEnvironment = builds[i]->environment;
            childEnvironment.insert(
                QStringLiteral("VORIX_STARTUP_LATER_MS"), QString::number(wait));
            ok = runChild(builds[i]->program, { QStringLiteral("--app") }, childEnvironment,
                     signedInRuns[i])
                && runChild(builds[i]->program,
                    { QStringLiteral("--app"), QStringLiteral("--signed-out") }, childEnvironment,
                    signedOutRuns[i]);
        }
        if (!ok) {
            std::fprintf(stderr, "StartupBench: a child process failed\n");
            return 1;
        }
        if (round < 0)
            continue;
        bare.add(bareRun);
        out << QStringLiteral("%1  %2 (%3) %4")
                   .arg(round + 1, 5)
                   .arg(bareRun.stages[0], 7, 'f', 1)
                   .arg(bareRun.cpu, 5, 'f', 1)
                   .arg(bareRun.rssFrame, 0, 'f', 1);
        for (size_t i = 0; i < builds.size(); ++i) {
            const Run& in = signedInRuns[i];
            const Run& outRun = signedOutRuns[i];
            builds[i]->signedIn.add(in);
            builds[i]->signedOut.add(outRun);
            out << QStringLiteral("  |  %1: %2 %3 %4 (%5) %6/%7, %8 %9/%10")
                       .arg(builds[i]->name)
                       .arg(in.stages[0], 0, 'f', 1)
                       .arg(in.stages[1], 0, 'f', 1)
                       .arg(in.stages[2], 0, 'f', 1)
                       .arg(in.cpu, 0, 'f', 1)
                       .arg(in.rssFrame, 0, 'f', 1)
                       .arg(in.rssLater, 0, 'f', 1)
                       .arg(outRun.stages[1], 0, 'f', 1)
                       .arg(outRun.rssFrame, 0, 'f', 1)
                       .arg(outRun.rssLater, 0, 'f', 1);
        }
        out << '\n' << Qt::flush;
    }
    const auto laterFigure = [later](const Series& series) {
        return later > 0 ? QStringLiteral(", %1 s later %2")
                               .arg(later / 1000.0, 0, 'f', 0)
                               .arg(median(series.rssLater), 0, 'f', 1)
                         : QString();
    };
    const double base = median(bare.stages[FrameWatch::first]);
    const char* names[] = { "first frame", "shell frame", "populated frame" };
    out << "\nmedians of " << rounds << " rounds (ms), ratio to the bare window's first frame\n"
        << QStringLiteral("  bare window first frame  %1  (main-thread processor time %2), "
                          "resident %3 MB\n")
               .arg(base, 7, 'f', 1)
               .arg(median(bare.cpu), 0, 'f', 1)
               .arg(median(bare.rssFrame), 0, 'f', 1);
    for (const auto& build : builds) {
        for (int stage = 0; stage < FrameWatch::stageCount; ++stage) {
            const double value = median(build->signedIn.stages[stage]);
            out << QStringLiteral("  %1 %2  %3  x%4\n")
                       .arg(build->name, -8)
                       .arg(QString::fromLatin1(names[stage]), -16)
                       .arg(value, 7, 'f', 1)
                       .arg(base > 0 ? value / base : 0, 0, 'f', 2);
        }
        const double login = median(build->signedOut.stages[FrameWatch::shell]);
        out << QStringLiteral("  %1 %2  %3  x%4\n")
                   .arg(build->name, -8)
                   .arg(QStringLiteral("login frame"), -16)
                   .arg(login, 7, 'f', 1)
                   .arg(base > 0 ? login / base : 0, 0, 'f', 2)
            << QStringLiteral("  %1 main-thread processor time to populated  %2\n")
                   .arg(build->name, -8)
                   .arg(median(build->signedIn.cpu), 0, 'f', 1)
            << QStringLiteral("  %1 resident (MB) signed in: at populated %2%3; login view: at "
                              "its frame %4%5\n")
                   .arg(build->name, -8)
                   .arg(median(build->signedIn.rssFrame), 0, 'f', 1)
                   .arg(laterFigure(build->signedIn))
                   .arg(median(build->signedOut.rssFrame), 0, 'f', 1)
                   .arg(laterFigure(build->signedOut));
    }
    out << Qt::flush;
    return 0;
}
