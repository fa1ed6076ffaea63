// The resident memory of the whole application signed in, as a user meets it: the program's own
// window against the demo backend (started here as a separate process), its main session holding
// a given number of messages, every page of it loaded by scrolling to the top. Prints the
// resident size once the window is shown, with the session loaded and after reading it from the
// top to the end a screen at a time. Offscreen by default; QT_QPA_PLATFORM=xcb with a DISPLAY
// (Xvfb) counts what a desktop window adds. Run it under heaptrack or massif to see where the
// memory goes.
//
//     AppMemoryBench [MESSAGES]     (default 1000; 0 is the demo data alone)
#include "App/MainWindow.h"
#include "App/VorixApp.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Platform/StartupCodePrefetch.h"
#include "Core/Platform/StartupHeapReserve.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Theme/FontConfigPreload.h"
#include "VorixUI/Theme/FontDatabasePreload.h"
#include "support/DemoBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A field of /proc/self/status in megabytes: VmRSS, RssAnon (the heap and other private
// memory), RssFile (mapped libraries, fonts and resources).
double statusMegabytes(const QByteArray& field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double residentMegabytes() { return statusMegabytes(); }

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

} // namespace

int main(int argc, char** argv)
{
    const int messages = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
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

    // As the application's own entry starts: its start-up heap, code and font configuration count.
    StartupHeapReserve heap;
    StartupCodePrefetch code;
    FontConfigPreload fonts;
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorix"));
    QApplication::setApplicationName(QStringLiteral("Vorix"));
    fonts.wait();
    const double atStart = residentMegabytes();
    FontDatabasePreload fontDatabase;
    VorixApp::applyAppearance();
    // Signed in as the demo's user.
    const QString token = DemoBackend::userToken();
    auto app = std::make_unique<VorixApp>(std::make_unique<InMemoryTokenStore>(token));
    app->window()->resize(1280, 800);
    app->show();

    // Every page loaded: the transcript is scrolled to its top until it holds every message (the
    // demo's own turns come on top of the generated ones), then left to settle.
    QElapsedTimer clock;
    clock.start();
    int settled = 0;
    int lastCount = -1;
    double shown = 0;
    double loaded = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* view = app->window()->findChild<TranscriptView*>();
        if (!view || view->rowCount() == 0) {
            if (clock.elapsed() > 20000) {
                std::fprintf(stderr, "AppMemoryBench: no transcript after 20 s\n");
                QApplication::exit(1);
            }
            return;
        }
        if (shown == 0)
            shown = residentMegabytes();
        if (view->loadOlderRowShown())
            view->verticalScrollBar()->setValue(0);
        settled = view->rowCount() == lastCount && !view->isLoadingOlder() ? settled + 1 : 0;
        lastCount = view->rowCount();
        // A second without change once everything is loaded; the view then shows the top.
        if (settled < 20 || view->loadOlderRowShown())
            return;
        // Then read down to the end a screen at a time, as a user catching up does.
        if (loaded == 0)
            loaded = residentMegabytes();
        QScrollBar* bar = view->verticalScrollBar();
        if (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            return;
        }
        {
            QTextStream(stdout) << "messages in the main session: " << messages
                                << "\ntranscript rows: " << view->rowCount()
                                << "\nresident before the window (MB): " << atStart
                                << "\nresident with the first page shown (MB): " << shown
                                << "\nresident with every page loaded (MB): " << loaded
                                << "\nresident after reading down to the end (MB): "
                                << residentMegabytes() << ", " << view->layoutCount()
                                << " rows laid out"
                                << " (private " << statusMegabytes("RssAnon") << ", mapped files "
                                << statusMegabytes("RssFile") << ", shared "
                                << statusMegabytes("RssShmem") << ")"
                                << "\nseconds: " << clock.elapsed() / 1000.0
                                << "\nlargest mappings:\n"
                                << topMappings(15) << Qt::flush;
            poll.stop();
            // Without close events: the window may keep running in the background on close.
            QApplication::exit(0);
        }
    });
    poll.start(50);
    const int status = QApplication::exec();
    app.reset();
    return status;
}
