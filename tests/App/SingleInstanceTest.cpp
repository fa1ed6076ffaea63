// One running client per user session, tried with real second processes: the application
// itself as the second launch, and this test program as a running instance that is killed.
#include "App/MainWindow.h"
#include "Core/Platform/SingleInstance.h"

#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QProcessEnvironment environmentWithRuntimeFolder(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    return environment;
}

// Waits (running the event loop, so this process can answer) for the process to end.
bool waitForEnd(QProcess& process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QSignalSpy finished(&process, &QProcess::finished);
    return finished.wait(timeoutMs);
}

// Waits (running the event loop) until the process has written `line` on its output. Reading
// takes the text off the process, so what was read is kept in `output` for the next waits. (A
// QTRY macro would read once more after success and lose the text; its failure would not even
// fail a GoogleTest test.)
bool waitForLine(QProcess& process, QByteArray& output, const QByteArray& line, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            output += process.readAllStandardOutput();
            return output.contains(line);
        },
        timeoutMs);
}

} // namespace

TEST(SingleInstance, ASecondLaunchOfTheApplicationRaisesTheFirstWindowAndEnds)
{
    const QString folder = VorixTest::temporaryFolder();
    SingleInstance first(folder);
    ASSERT_TRUE(first.claim());
    MainWindow window;
    QObject::connect(
        &first, &SingleInstance::activationRequested, &window, &MainWindow::bringToFront);
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }));
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    const QString program = QStringLiteral(VORIX_BUILD_DIR "/bin/Vorix");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcess second;
    second.setProcessEnvironment(environmentWithRuntimeFolder(folder));
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(waitForEnd(second, 30000)) << "the second launch ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(activations.count(), 1);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
}

TEST(SingleInstance, APeerThatNeverEndsItsLineIsCutOffAndLaunchesStillGetThrough)
{
    const QString folder = VorixTest::temporaryFolder();
    SingleInstance first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    QLocalSocket peer;
    peer.connectToServer(first.socketPath());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return peer.state() == QLocalSocket::ConnectedState; }, 60000));
    // Megabytes without a newline: the instance drops the connection instead of keeping them.
    const QByteArray chunk(64 * 1024, 'a');
    qint64 sent = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (peer.state() == QLocalSocket::ConnectedState && peer.bytesToWrite() < chunk.size()
                && sent < 64 * chunk.size())
                sent += peer.write(chunk);
            return peer.state() == QLocalSocket::UnconnectedState;
        },
        60000))
        << "still connected after " << sent << " bytes";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return first.findChildren<QLocalSocket*>().isEmpty(); }, 60000))
        << "the instance still holds the connection and what it sent";
    EXPECT_EQ(activations.count(), 0);

    SingleInstance second(folder);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations.count() == 1; }, 60000));
}

// The child side of the next test: claims, says what it became and answers until killed.
TEST(SingleInstance, InstanceChild)
{
    const QString folder = qEnvironmentVariable("VORIX_SINGLE_INSTANCE_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the single-instance test";
    SingleInstance instance(folder);
    const bool primary = instance.claim();
    std::printf("%s\n", primary ? "primary" : "secondary");
    std::fflush(stdout);
    if (!primary)
        return;
    QObject::connect(&instance, &SingleInstance::activationRequested, [] {
        std::printf("activated\n");
        std::fflush(stdout);
    });
    QCoreApplication::exec();
}

TEST(SingleInstance, OnlyTheLockHolderRunsAndAKilledOneIsReplaced)
{
    const QString folder = VorixTest::temporaryFolder();
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORIX_SINGLE_INSTANCE_CHILD"), folder);
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=SingleInstance.InstanceChild") });
    ASSERT_TRUE(holder.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(waitForLine(holder, said, "primary\n", 20000));

    // While it runs, this process is a second launch: it asks the holder and stands back.
    {
        SingleInstance second(folder);
        EXPECT_FALSE(second.claim());
    }
    ASSERT_TRUE(waitForLine(holder, said, "activated\n", 10000));

    // Killed without a chance to clean up, it leaves its lock and socket behind; the next
    // launch takes over anyway.
    holder.kill();
    ASSERT_TRUE(waitForEnd(holder, 10000));
    SingleInstance next(folder);
    ASSERT_TRUE(next.claim());
    QSignalSpy activations(&next, &SingleInstance::activationRequested);
    QProcess third;
    third.setProcessEnvironment(environment);
    third.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=SingleInstance.InstanceChild") });
    ASSERT_TRUE(third.waitForStarted(10000));
    ASSERT_TRUE(waitForEnd(third, 20000));
    EXPECT_TRUE(third.readAllStandardOutput().contains("secondary\n"));
    EXPECT_EQ(activations.count(), 1);
}
