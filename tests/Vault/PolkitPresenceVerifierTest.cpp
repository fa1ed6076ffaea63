/*
 * Runs PolkitPresenceVerifier against shell scripts that take the place of pkcheck, so a chosen
 * exit status decides each answer. A case writes the script into a temporary directory, hands its
 * path to a verifier and waits for the outcome of confirm. The script also saves its arguments
 * beside itself, which lets the first test compare the command line. The second test uses a script
 * that would sleep for 30 seconds and ends it by token or timeout.
 */
#include "Core/Vault/PolkitPresenceVerifier.h"

#include "support/AwaitResult.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using VorixTest::awaitResult;

namespace {

// A stand-in for pkcheck: a shell script whose body decides the answer, writing its arguments
// where the test can read them.
QString fakePkcheck(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("pkcheck"));
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\n" + body + "\n");
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before anyone runs it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(PolkitPresenceVerifier, ExitStatusDecidesAndNothingElseApproves)
{
    const QTemporaryDir dir;
    const struct
    {
        QByteArray body;
        PresenceOutcome expected;
    } cases[] = {
        { "exit 0", PresenceOutcome::confirmed },
        { "exit 1", PresenceOutcome::refused },
        { "exit 3", PresenceOutcome::refused },
        { "exit 2", PresenceOutcome::unavailable },
        { "exit 127", PresenceOutcome::unavailable },
        { "kill -9 $$", PresenceOutcome::refused },
    };
    for (const auto& c : cases) {
        PolkitPresenceVerifier verifier(fakePkcheck(dir, c.body));
        EXPECT_EQ(*awaitResult(verifier.confirm(QStringLiteral("r"), {})).value, c.expected)
            << c.body.constData();
    }
    // Each run overwrites the file, so this holds the arguments of the last case only.
    QFile args(dir.filePath(QStringLiteral("args")));
    args.open(QIODevice::ReadOnly);
    const QString sent = QString::fromUtf8(args.readAll()).trimmed();
    EXPECT_EQ(sent,
        "--action-id com.vorix.client.vault-release --process "
            + PolkitPresenceVerifier::processSubject() + " --allow-user-interaction");
    // Two commas mean three fields, the pid,start-time,uid form that pkcheck takes for a process.
    EXPECT_EQ(PolkitPresenceVerifier::processSubject().count(u','), 2);

    PolkitPresenceVerifier missing(dir.filePath(QStringLiteral("no-such-pkcheck")));
    EXPECT_EQ(
        *awaitResult(missing.confirm(QStringLiteral("r"), {})).value, PresenceOutcome::unavailable);
}

TEST(PolkitPresenceVerifier, AHangingCheckEndsWhenCancelledOrTimedOut)
{
    const QTemporaryDir dir;
    // With exec, sleep replaces the shell, so the process the verifier started is the one that
    // hangs.
    const QString hanging = fakePkcheck(dir, "exec sleep 30");

    PolkitPresenceVerifier verifier(hanging);
    const Vorix::CancelToken cancel;
    QTimer::singleShot(200, [cancel] { cancel.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(*awaitResult(verifier.confirm(QStringLiteral("r"), cancel)).value,
        PresenceOutcome::refused);
    // Far above the 200 ms cancel and far below the 30 s sleep, so only an early end passes.
    EXPECT_LT(elapsed.elapsed(), 10000);

    PolkitPresenceVerifier impatient(hanging, std::chrono::milliseconds(200));
    EXPECT_EQ(
        *awaitResult(impatient.confirm(QStringLiteral("r"), {})).value, PresenceOutcome::refused);
}
