#include <glib.h>

#include "Helpers/PerceptionHelper/HelperProcess.h"

#include "Helpers/PerceptionHelper/AtspiAccessibility.h"
#include "Helpers/PerceptionHelper/DisplayStallWatch.h"
#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/HelperRun.h"
#include "Helpers/PerceptionHelper/ScreenCapture.h"
#include "Helpers/PerceptionHelper/X11Desktop.h"

#include <QGuiApplication>

#include <fcntl.h>
#include <unistd.h>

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

// Standard error from here on goes nowhere but for what the run writes there itself: libraries
// also write straight to it (Xlib's note on a server gone before it ends the process). Returns
// the stream the run writes to.
std::FILE* keepStandardErrorForTheRun()
{
    const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept < 0 || nowhere < 0) {
        if (kept >= 0)
            ::close(kept);
        if (nowhere >= 0)
            ::close(nowhere);
        return stderr;
    }
    ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
    std::FILE* stream = ::fdopen(kept, "w");
    return stream ? stream : stderr;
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
    // One line answers whatever happens to the server from here on, also where a library ends
    // the process for a server gone while Qt starts or while the run reads it.
    DisplayStallWatch::answerHoweverTheProcessEnds();
    std::FILE* diagnosticsStream = keepStandardErrorForTheRun();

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
    QJsonObject reply = runHelper(input, environment, &diagnostics);
    // A capture that failed or was withheld while the server went away failed for that: what it
    // saw of a server going (no answers, no frames) says nothing of the screen.
    const QString code = reply.value(QStringLiteral("code")).toString();
    if ((code == HelperError::captureFailed().code || code == HelperError::displayHeld().code)
        && (desktop.connectionEnded() || DisplayStallWatch::serverWentAway()))
        reply = errorReply(HelperError::displayGone());
    DisplayStallWatch::claimReply();
    writeAll(diagnosticsStream, diagnostics);
    writeAll(stdout, serializeReply(reply));
    writeAll(stdout, QByteArrayLiteral("\n"));
    DisplayStallWatch::replyWritten();
    return 0;
}

} // namespace Perception
