/*
 * Checks the health probe against a backend object shared by the tests, then checks a stand-alone
 * demo server over a real port. Each fixture test registers a route, awaits the probe, and
 * inspects both the decoded outcome and the requests the backend recorded. Routes and recorded
 * requests live in that one shared backend, so a reset has to come before each new scenario. The
 * last test uses no fixture: it starts the program, polls a file for the port, and talks to it
 * with the same client classes.
 */
#include "API/VorixAPIError.h"
#include "API/VorixDiagnosticsAPI.h"
#include "API/VorixURLSessionAPI.h"

#include "StreamCollect.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace VorixTest;

namespace {

class DiagnosticsTest : public ::testing::Test
{
protected:
    void SetUp() override { backend().reset(); }
    static TestBackend& backend() { return TestBackend::shared(); }
};

} // namespace

TEST_F(DiagnosticsTest, ReadsTheAuthorityHeadersWithoutRegardToCase)
{
    // No body: a 204 with one would leave bytes on the connection for the next answer.
    BackendReply health = BackendReply::json("", 204);
    // Five headers go out and three are expected back, with their names in lower case. The storage
    // namespace is dropped for its empty value, and x-other because it is not one of the headers
    // the probe collects.
    health.headers = {
        { "X-Vorix-Deployment-Role", "staging" },
        { "x-vorix-storage-namespace", "" },
        { "X-VORIX-KERNEL-ADAPTER", "k1" },
        { "x-vorix-kernel-adapter-profile", "fast" },
        { "x-other", "ignored" },
    };
    backend().route("GET", "/base/health", health);

    // The base carries a path of its own, so the probe has to append /health to it rather than
    // replace it; the route above answers only at /base/health.
    const QUrl base(backend().baseUrl().toString() + QStringLiteral("/base"));
    const auto outcome
        = awaitResult(VorixDiagnosticsAPI(base, QStringLiteral("tok")).probeBackend());
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    EXPECT_EQ(outcome.value->baseURL, base.toString());
    const QMap<QString, QString> expected {
        { QStringLiteral("x-vorix-deployment-role"), QStringLiteral("staging") },
        { QStringLiteral("x-vorix-kernel-adapter"), QStringLiteral("k1") },
        { QStringLiteral("x-vorix-kernel-adapter-profile"), QStringLiteral("fast") },
    };
    EXPECT_EQ(outcome.value->authorityHeaders, expected);
    ASSERT_EQ(backend().requests().size(), 1);
    EXPECT_EQ(backend().requests()[0].header("Authorization"), "Bearer tok");
}

TEST_F(DiagnosticsTest, TokenIsAskedAtProbeTimeAndEmptyMeansNone)
{
    backend().route("GET", "/health", BackendReply::json("{}"));
    // The provider below shares this string with the test, so changing it between two probes shows
    // whether the token is read anew each time.
    auto current = std::make_shared<QString>();
    const VorixDiagnosticsAPI diagnostics(
        backend().baseUrl(), [current]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(*current);
        });
    // The string is still empty here, so the provider returns a present optional around an empty
    // token. That must send no header at all, not a bare "Bearer ".
    ASSERT_FALSE(awaitResult(diagnostics.probeBackend()).failed());
    *current = QStringLiteral("rotated");
    const auto outcome = awaitResult(diagnostics.probeBackend());
    ASSERT_FALSE(outcome.failed());
    EXPECT_TRUE(outcome.value->authorityHeaders.isEmpty());
    const auto sent = backend().requests("/health");
    // The message shows an unexpected third request. QList::value gives a default one when the
    // index is out of range, so the message can also be built when too few arrived.
    ASSERT_EQ(sent.size(), 2) << sent.value(2).target.constData() << " "
                              << sent.value(2).header("Authorization").value_or("-").constData();
    EXPECT_FALSE(sent[0].header("Authorization").has_value());
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer rotated");

    // Drops the two earlier requests, so that index 0 below is the one sent without a token.
    backend().reset();
    backend().route("GET", "/health", BackendReply::json("{}"));
    ASSERT_FALSE(awaitResult(VorixDiagnosticsAPI(backend().baseUrl(), std::nullopt).probeBackend())
                     .failed());
    EXPECT_FALSE(backend().requests()[0].header("Authorization").has_value());
}

TEST_F(DiagnosticsTest, FailingStatusesHaveNoBodyAndNoRetry)
{
    // The error reads "HTTP 503" without the "down" the backend sent. The 401 also ends after one
    // request, although a token was given: the probe does not refresh and try again.
    for (const int status : { 503, 401 }) {
        backend().reset();
        backend().route("GET", "/health", BackendReply::json("down", status));
        const auto outcome = awaitResult(
            VorixDiagnosticsAPI(backend().baseUrl(), QStringLiteral("t")).probeBackend());
        const auto error = outcome.errorAs<VorixAPIError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->text(), QStringLiteral("HTTP %1").arg(status));
        EXPECT_EQ(backend().requests().size(), 1);
    }
}

TEST(TestBackendProgram, DemoServesHealthOnThePortItWrites)
{
    const QString program = QStringLiteral(VORIX_BUILD_DIR "/bin/vorix-test-backend");
    QTemporaryDir folder;
    // Only the path is made here; the program creates the file once it knows its port.
    const QString portFile = folder.filePath(QStringLiteral("port"));
    QProcess process;
    process.start(program, { QStringLiteral("--demo"), QStringLiteral("--port-file"), portFile });
    ASSERT_TRUE(process.waitForStarted(60000)) << program.toStdString();

    QByteArray port;
    // Waits about five seconds at most (100 tries, 50 ms apart). A file that exists but is still
    // empty counts as not ready.
    for (int attempt = 0; attempt < 100 && port.isEmpty(); ++attempt) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            port = file.readAll().trimmed();
        if (port.isEmpty())
            QThread::msleep(50);
    }
    ASSERT_FALSE(port.isEmpty());

    const auto outcome = awaitResult(VorixDiagnosticsAPI(
        QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port)), std::nullopt)
                                         .probeBackend());
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    EXPECT_EQ(outcome.value->authorityHeaders.value(QStringLiteral("x-vorix-deployment-role")),
        QStringLiteral("local-demo"));

    // The demo also lists a few sessions and streams a reply.
    const VorixURLSessionAPI demo(
        QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port)));
    const auto sessions = awaitResult(demo.listAllSessions(200, 50, 200));
    ASSERT_FALSE(sessions.failed()) << describe(sessions.error).toStdString();
    ASSERT_EQ(sessions.value->size(), 9);
    EXPECT_EQ(sessions.value->first().id, QStringLiteral("demo-main"));
    const auto reply = collect(demo.streamMessage(QStringLiteral("hi"), {}, {}, false, {}));
    ASSERT_FALSE(reply.error) << describe(reply.error).toStdString();
    QString text;
    QStringList types;
    for (const ChatStreamEvent& event : reply.events) {
        // Types are kept in the order they first appear, so the check on the last one below says
        // that no new type turned up after "done".
        if (!types.contains(event.type))
            types.append(event.type);
        // Joining the pieces in order of arrival makes the check independent of how the demo
        // splits its reply.
        if (event.type == QLatin1String("segment.text.delta"))
            text += event.payload.value(QStringLiteral("text_delta"));
    }
    EXPECT_TRUE(types.contains(QStringLiteral("segment.thinking.delta")));
    EXPECT_TRUE(types.contains(QStringLiteral("segment.tool_use.delta")));
    EXPECT_EQ(types.last(), QStringLiteral("done"));
    EXPECT_EQ(text,
        QStringLiteral("You said: “hi”. This reply streamed from the local demo backend; nothing "
                       "leaves this machine."));

    // On Unix this sends SIGTERM. A process killed by an unhandled signal is reported as a crash,
    // so the normal exit below requires the program to catch the signal and end by itself.
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}
