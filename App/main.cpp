#include "MainWindow.h"
#include "VorixApp.h"

#include "Core/LocalAgent/MainThreadStallWatchdog.h"
#include "Core/LocalAgent/MainWindowStateController.h"
#include "Core/Platform/PaintThreads.h"
#include "Core/Platform/ProcessHeap.h"
#include "Core/Platform/SingleInstance.h"
#include "Core/Platform/TerminationQuit.h"
#include "Support/BundleInfo.h"
#include "Support/ProcessEnd.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Theme/FontConfigPreload.h"
#include "VorixUI/Theme/FontDatabasePreload.h"

#include <QApplication>

namespace {

// The application from start to close; its exit status.
int run(int argc, char* argv[])
{
    // Before any other thread: every thread allocates from the one heap.
    ProcessHeap::shareOneHeap();
    // Before any frame: the first frames start only as many painting threads as fills need.
    PaintThreads::limit();
    // The font configuration loads while Qt starts; the first font waits for it below.
    FontConfigPreload fonts;
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorix"));
    QApplication::setApplicationName(QStringLiteral("Vorix"));
    const auto& bundle = Vorix::BundleInfo::main();
    QApplication::setApplicationDisplayName(bundle.effectiveDisplayName());
    QApplication::setApplicationVersion(bundle.shortVersionString);

    // One client per user session: a second launch brings the running one to the front and
    // ends here, before it reads or writes any state.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    // A logout or shutdown ends the application as a quit does, saving what is typed; kept until
    // the window and the controllers are gone, so their teardown too ends within its bound.
    TerminationQuit termination;

    // Desktop services of the process: stall records, and the window frame kept across launches
    // (observed before any window exists, so the first one shown is restored).
    MainThreadStallWatchdog::shared().start();
    MainWindowStateController::attachWindow(Vorix::UserDefaults::standard());

    fonts.wait();
    // Qt's font database fills while the window is built; the window's first measure waits for it.
    FontDatabasePreload fontDatabase;
    VorixApp::applyAppearance();
    VorixApp app;
    app.show();
    QObject::connect(
        &instance, &SingleInstance::activationRequested, app.window(), &MainWindow::bringToFront);
    const int status = QApplication::exec();
    MainThreadStallWatchdog::shared().stop();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // Closed: the window, the controllers and the application object are gone, and the quit-time
    // saves are made; background work still running (a large answer being parsed) is not waited
    // for.
    return Vorix::ProcessEnd::leave(run(argc, argv));
}
