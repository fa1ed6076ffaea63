#include <glib.h>

#include "Helpers/PerceptionHelper/HelperProcess.h"

#include "Helpers/PerceptionHelper/AtspiAccessibility.h"
#include "Helpers/PerceptionHelper/DisplayStallWatch.h"
#include "Helpers/PerceptionHelper/HelperRun.h"
#include "Helpers/PerceptionHelper/ScreenCapture.h"
#include "Helpers/PerceptionHelper/X11Desktop.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Standard error carries only the decoding note, so library chatter (Qt, GLib, libatspi) is
// dropped; it would otherwise reach the application's logs as if the helper had failed.
void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) { }
void dropGLibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) { }
GLogWriterOutput dropGLibStructured(GLogLevelFlags, const GLogField*, gsize, gpointer)
{
    return G_LOG_WRITER_HANDLED;
}

QByteArray readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, qsizetype(count));
    return bytes;
}

void writeAll(std::FILE* stream, const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

namespace Perception {

int runHelperProcess(int argc, char** argv, std::optional<qint64> captureLimitMs,
    const std::function<void(X11Desktop&)>& prepare)
{
    // Every request to the X server below may wait for ever on a server another client holds:
    // the process answers within a capture's time of the server's last answer all the same. A
    // round trip takes a busy server far less than that.
    const qint64 limitMs = captureLimitMs.value_or(captureTimeLimitMs);
    const DisplayStallWatch stallWatch(limitMs);

    // The desktop is watched before anything else: a window that closes or moves from here on is
    // seen to, and what the screen showed before is vouched for by the compositing manager
    // drawing after this. Its connection also keeps an X server without other clients (a bare
    // Xvfb) from resetting, as it does when its last client leaves, under the connections the
    // probe and Qt make below.
    X11Desktop desktop;

    qInstallMessageHandler(dropQtMessage);
    g_log_set_default_handler(dropGLibMessage, nullptr);
    g_log_set_writer_func(dropGLibStructured, nullptr, nullptr);

    const QByteArray input = readStandardInput();
    AtspiAccessibility::reserveBusAddress();

    // Pixels are read through Qt's X11 platform. Without a reachable X server Qt would abort
    // while starting up, so the platform is chosen only after the server has answered.
    std::unique_ptr<QCoreApplication> application;
    if (X11Desktop::probe() == CaptureAvailability::Available) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The helper itself must not appear in the accessibility tree it reads.
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        X11Desktop::useDevicePixels();
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    // A longer limit than the program's own (a test build's, as long as a busy machine needs)
    // gives the reading of the tree as long: a tree cut short answers such a run no better.
    AtspiAccessibility accessibility(
        int(std::max<qint64>(AtspiAccessibility::defaultCallTimeoutMs, limitMs / 4)),
        int(std::max<qint64>(AtspiAccessibility::defaultReadingBudgetMs, limitMs)));
    HelperEnvironment environment;
    environment.accessibility = &accessibility;
    environment.desktop = &desktop;
    environment.configSources = SensitiveAppsSources::forProcess();
    environment.now = QDateTime::currentDateTimeUtc();
    environment.captureTimeLimitMs = limitMs;
    if (prepare)
        prepare(desktop);

    QByteArray diagnostics;
    const QJsonObject reply = runHelper(input, environment, &diagnostics);
    DisplayStallWatch::claimReply();
    writeAll(stderr, diagnostics);
    writeAll(stdout, serializeReply(reply));
    writeAll(stdout, QByteArrayLiteral("\n"));
    DisplayStallWatch::replyWritten();
    return 0;
}

} // namespace Perception
