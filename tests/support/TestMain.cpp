// The main of every test executable: a QApplication on the offscreen platform (unless the
// environment names another one) in American English, then GoogleTest.
#include "TestBackendShutdown.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <execinfo.h>
#include <unistd.h>

namespace {

// A crash (even one after the last test, while the process ends) prints where it happened, so
// a failure seen once on another machine can still be traced.
void reportCrash(int signal)
{
    static const char heading[] = "\n*** test process crashed; stack follows ***\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char** argv)
{
    for (const int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal(signal, reportCrash);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests compare texts in English: the machine's own language must not decide which texts the
    // lookups return. A test that needs another language switches to it on purpose.
    qputenv("LANGUAGE", "en_US");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    QApplication::setOrganizationName(QStringLiteral("VorixTests"));
    QApplication::setApplicationName(QStringLiteral("VorixTests"));
    QApplication application(argc, argv);
    // Each test process keeps its settings to itself: a test that switches the language (or any
    // other stored setting) must not change what a test running beside it reads.
    const QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the tests left running ends here, while the application still runs: deletions already
    // posted, then the network managers (the application's children, with their connections and
    // their thread), then the shared backend. Left to the application's teardown and the
    // program's exit, a request still in flight meets objects that are already gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDeleteAll(application.findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly));
    VorixTest::stopSharedBackend();
    return result;
}
