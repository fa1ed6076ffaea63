// vorix-test-backend: the local test backend as a program. With --demo it answers as a small
// demo deployment so the application can be tried without a real backend; --port-file names a
// file that receives the chosen port once the server listens; --main-history COUNT puts that many
// older messages before the demo's main session (a long session to open).
#include "DemoArea.h"
#include "DemoAuth.h"
#include "DemoChat.h"
#include "support/TestBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

using namespace VorixTest;

namespace {

void addDemoRoutes(TestBackend& backend)
{
    BackendReply health = BackendReply::json("{\"status\":\"ok\"}");
    health.headers = {
        { "x-vorix-deployment-role", "local-demo" },
        { "x-vorix-storage-namespace", "demo" },
        { "x-vorix-processing-boundary", "loopback" },
        { "x-vorix-kernel-adapter", "vorix-test-backend" },
        { "x-vorix-kernel-adapter-profile", "demo" },
    };
    backend.route("GET", "/health", health);

    addDemoAuthRoutes(backend);
    DemoArea::installAll(backend);
}

int usage()
{
    QTextStream(stderr) << "usage: vorix-test-backend [--demo] [--port PORT] [--port-file FILE] "
                           "[--main-history COUNT]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool demo = false;
    QString portFile;
    int port = 0;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--demo"))
            demo = true;
        else if (arguments[i] == QLatin1String("--port") && i + 1 < arguments.size()) {
            bool ok = false;
            port = arguments[++i].toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return usage();
        } else if (arguments[i] == QLatin1String("--port-file") && i + 1 < arguments.size()) {
            portFile = arguments[++i];
        } else if (arguments[i] == QLatin1String("--main-history") && i + 1 < arguments.size()) {
            bool ok = false;
            const int count = arguments[++i].toInt(&ok);
            if (!ok || count < 0 || count > 100000)
                return usage();
            setDemoMainHistory(count);
        } else
            return usage();
    }

    // Block the stop signals before the server's threads start, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TestBackend backend(port);
    if (demo)
        addDemoRoutes(backend);

    if (!portFile.isEmpty()) {
        QSaveFile file(portFile);
        if (!file.open(QIODevice::WriteOnly)) {
            QTextStream(stderr) << "vorix-test-backend: cannot write " << portFile << "\n";
            return 1;
        }
        file.write(QByteArray::number(backend.port()));
        if (!file.commit()) {
            QTextStream(stderr) << "vorix-test-backend: cannot write " << portFile << "\n";
            return 1;
        }
    }
    QTextStream(stdout) << "vorix-test-backend listening on " << backend.baseUrl().toString()
                        << Qt::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    // Nothing to save: end at once instead of waiting for idle client connections to time out.
    std::_Exit(0);
}
