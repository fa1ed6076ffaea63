// The resident memory of the whole application signed in, as a user meets it: the program's own
// window against the demo backend (started as a separate process), its main session holding a
// given number of messages. Two runs, each a process of its own started from here:
//
// - loaded: every page of the main session loaded by scrolling to the top, read from the top to
//   the end a screen at a time, then another session opened;
// - first page: the main session shown with its first page only, then the same other session
//   opened.
//
// Each prints the resident size before the window, with the first page shown, (loaded) with
// every page loaded and after reading to the end, and after leaving the main session (once the
// left session holds its newest page only and a few seconds have passed); then the two figures
// after leaving are put side by side: what the loaded session still holds once it is left.
// Offscreen by default; QT_QPA_PLATFORM=xcb with a DISPLAY (Xvfb) counts what a desktop window
// adds. Run a single run (--run loaded|first-page MESSAGES) under heaptrack or massif to see where
// the memory goes.
//
//     AppMemoryBench [MESSAGES]     (default 1000; 0 is the demo data alone)
#include "App/MainWindow.h"
#include "App/VorixApp.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Core/Platform/ProcessHeap.h"
#include "Support/AsyncKit.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Theme/FontConfigPreload.h"
#include "VorixUI/Theme/FontDatabasePreload.h"
#include "support/DemoBackend.h"
#include "support/ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <malloc.h>

namespace {

// How long after the main session is left its memory is counted.
constexpr int settleAfterLeavingMs = 3000;

// The mappings that hold the most resident memory, by what they map ([heap], a library, a font,
// an anonymous region), summed per name.
QString topMappings(int count)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, double> byName;
    QString name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
            name = fields.size() >= 6 ? QString::fromLocal8Bit(fields[5])
                                      : QStringLiteral("[anonymous]");
        else if (fields.value(0) == "Rss:")
            byName[name] += fields.value(1).toDouble() / 1024.0;
    }
    QList<std::pair<double, QString>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.append({ it.value(), it.key() });
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QString out;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, sorted.size()); ++i)
        out += QStringLiteral("  %1 MB  %2\n")
                   .arg(sorted[i].first, 6, 'f', 1)
                   .arg(sorted[i].second);
    return out;
}

// The parts of the resident memory, and what the heap holds in blocks in use and free.
QString residentParts()
{
    QString heap;
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    heap = QStringLiteral("; heap in use %1, free %2")
               .arg(double(info.uordblks + info.hblkhd) / (1 << 20), 0, 'f', 1)
               .arg(double(info.fordblks) / (1 << 20), 0, 'f', 1);
#endif
    return QStringLiteral("(private %1, mapped files %2, shared %3%4)")
        .arg(residentMegabytes("RssAnon"), 0, 'f', 1)
        .arg(residentMegabytes("RssFile"), 0, 'f', 1)
        .arg(residentMegabytes("RssShmem"), 0, 'f', 1)
        .arg(heap);
}

// One run of the application: `loadAll` loads and reads every page before the session is left.
int runOnce(int argc, char** argv, int messages, bool loadAll)
{
    // As the application's own entry starts: one heap for every thread.
    ProcessHeap::shareOneHeap();
    // A private home: the measurement never reads or writes the user's settings or state.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The demo backend, from the build's program folder next to this one.
    const QString bin
        = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../bin");
    DemoBackend backend;
    if (!backend.start(bin, home.path(), QString(),
            { QStringLiteral("--main-history"), QString::number(messages) })) {
        std::fprintf(stderr, "AppMemoryBench: the demo backend did not start\n");
        return 1;
    }
    qputenv("VORIX_BUNDLE_INFO", backend.bundleFile().toUtf8());

    // As the application's own entry starts: its font configuration counts.
    FontConfigPreload fonts;
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorix"));
    QApplication::setApplicationName(QStringLiteral("Vorix"));
    fonts.wait();
    const double atStart = residentMegabytes();
    FontDatabasePreload fontDatabase;
    VorixApp::applyAppearance();
    // Signed in as the demo's user.
    auto app = std::make_unique<VorixApp>(
        std::make_unique<InMemoryTokenStore>(DemoBackend::storedSession()));
    app->window()->resize(1280, 800);
    app->show();

    // Every page loaded: the transcript is scrolled to its top until it holds every message (the
    // demo's own turns come on top of the generated ones), then left to settle.
    QTextStream out(stdout);
    QElapsedTimer clock;
    clock.start();
    int settled = 0;
    int lastCount = -1;
    double shown = 0;
    double loaded = 0;
    bool read = !loadAll;
    QPointer<TranscriptStore> left;
    std::optional<qint64> leftAt;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* view = app->window()->findChild<TranscriptView*>();
        auto* shell = app->window()->findChild<PlaceholderShell*>();
        if (!view || !shell || view->rowCount() == 0) {
            // (The other session opened last may show no rows for a moment.)
            if (shown == 0 && clock.elapsed() > 20000) {
                std::fprintf(stderr, "AppMemoryBench: no transcript after 20 s\n");
                QApplication::exit(1);
            }
            return;
        }
        ChatController* chat = shell->controllers().chat;
        if (shown == 0) {
            shown = residentMegabytes();
            out << "messages in the main session: " << messages
                << "\nresident before the window (MB): " << atStart
                << "\nresident with the first page shown (MB): " << shown << '\n';
        }
        if (!read) {
            if (view->loadOlderRowShown())
                view->verticalScrollBar()->setValue(0);
            settled = view->rowCount() == lastCount && !view->isLoadingOlder() ? settled + 1 : 0;
            lastCount = view->rowCount();
            // A second without change once everything is loaded; the view then shows the top.
            if (settled < 20 || view->loadOlderRowShown())
                return;
            // Then read down to the end a screen at a time, as a user catching up does.
            if (loaded == 0) {
                loaded = residentMegabytes();
                out << "transcript rows: " << view->rowCount()
                    << "\nresident with every page loaded (MB): " << loaded << '\n';
            }
            QScrollBar* bar = view->verticalScrollBar();
            if (bar->value() < bar->maximum()) {
                bar->setValue(bar->value() + bar->pageStep());
                return;
            }
            read = true;
            out << "resident after reading down to the end (MB): " << residentMegabytes() << ", "
                << view->layoutCount() << " rows laid out " << residentParts() << '\n';
        }
        // Another session opened, as a click in the sidebar does.
        if (!leftAt) {
            TranscriptStore* main = chat->activeTranscript();
            const std::optional<QString> selected = chat->sessionListStore()->selectedSessionID();
            for (const ChatSessionSummary& session : chat->sessionListStore()->sessions()) {
                if (session.id == selected)
                    continue;
                out << "main session held " << main->messages().size() << " messages\n";
                left = main;
                leftAt = clock.elapsed();
                Vorix::startDetached(chat, [chat, id = session.id]() -> QCoro::Task<void> {
                    co_await chat->selectSession(id);
                });
                return;
            }
            std::fprintf(stderr, "AppMemoryBench: no other session to open\n");
            QApplication::exit(1);
            return;
        }
        if (chat->activeTranscript() == left || chat->activeTranscript()->isLoading()
            || clock.elapsed() - *leftAt < settleAfterLeavingMs)
            return;
        out << "left session holds " << (left ? left->messages().size() : 0)
            << " messages\nresident after leaving the main session (MB): " << residentMegabytes()
            << ' ' << residentParts() << "\nseconds: " << clock.elapsed() / 1000.0
            << "\nlargest mappings:\n"
            << topMappings(12) << Qt::flush;
        poll.stop();
        // Without close events: the window may keep running in the background on close.
        QApplication::exit(0);
    });
    poll.start(50);
    const int status = QApplication::exec();
    app.reset();
    return status;
}

// The figure a run printed after `label`, or 0.
double figureAfter(const QByteArray& output, const QByteArray& label)
{
    const qsizetype at = output.indexOf(label);
    if (at < 0)
        return 0;
    return output.mid(at + label.size()).trimmed().split(' ').value(0).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && QByteArray(argv[1]) == "--run")
        return runOnce(argc, argv, QByteArray(argv[3]).toInt(), QByteArray(argv[2]) == "loaded");

    QCoreApplication application(argc, argv);
    const QByteArray messages = argc > 1 ? QByteArray(argv[1]) : QByteArray("1000");
    const QByteArray leaving = "resident after leaving the main session (MB):";
    double after[2] = {};
    const char* runs[] = { "first-page", "loaded" };
    for (int i = 0; i < 2; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--run"), QString::fromLatin1(runs[i]),
                QString::fromLatin1(messages) });
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            std::fprintf(stderr, "AppMemoryBench: the %s run failed\n", runs[i]);
            return 1;
        }
        const QByteArray output = child.readAllStandardOutput();
        std::printf("== %s run\n%s\n", runs[i], output.constData());
        after[i] = figureAfter(output, leaving);
    }
    std::printf("resident after leaving the main session (MB): every page loaded %.1f, first page "
                "only %.1f, difference %.1f\n",
        after[1], after[0], after[1] - after[0]);
    return 0;
}
