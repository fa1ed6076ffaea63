/*
 * Exercises the code that runs a helper program for a screen capture: finding the program, sending
 * it a JSON request, and turning its exit status and output into a reply or a coded error. Most
 * tests put a small shell script in the helper's place, so the request, the output, the exit and
 * the timing are under the test's control. Decoding is also tested directly, without a process.
 * The last test runs the real helper and needs a display for its second half. Environment
 * variables steer the search and the helper, so they are changed for one scope at a time.
 */
#include "Core/LocalAgent/PerceptionInvoker.h"

#include "support/AwaitResult.h"
#include "support/Screenshot.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Invoker = PerceptionInvoker;
using InvocationError = PerceptionInvoker::InvocationError;

// A stand-in helper: a shell script in a fresh folder, made executable.
QString stubHelper(const QByteArray& script, const QString& folder = VorixTest::temporaryFolder())
{
    // The file name matters when the folder is searched: locateHelper finds this script by it
    // through VORIX_HELPER_DIR.
    const QString path = folder + QStringLiteral("/vorix-perception-helper");
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    // The file must be closed before it is run, since Linux refuses to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Sets an environment variable for one scope.
class ScopedEnvironment
{
public:
    // The old state is read in the initializer list, before the body overwrites the variable. The
    // name is kept as a bare pointer, so it must outlive the object; string literals do.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // An unset variable and an empty one both read as an empty array, so m_had decides between
    // removing the variable and putting the old value back.
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Starts a capture and waits for its outcome, so a failure comes back as a value to inspect. Flags
// left at nullopt do not appear in the request at all, which differs from sending false.
VorixTest::Outcome<Invoker::CaptureResponse> capture(const Invoker& invoker,
    Invoker::Level level = Invoker::Level::glance, Invoker::Target target = Invoker::Target::screen,
    std::optional<bool> includeImage = std::nullopt,
    std::optional<bool> includeAXTree = std::nullopt, double timeout = 10.0)
{
    return VorixTest::awaitResult(
        invoker.capture(level, target, includeImage, includeAXTree, timeout));
}

} // namespace

TEST(PerceptionInvoker, LocatesTheHelperOrFailsWithoutStarting)
{
    const QString empty = VorixTest::temporaryFolder();
    {
        // A folder without the program: the search goes on, and finds nothing beside the tests.
        ScopedEnvironment dir("VORIX_HELPER_DIR", QFile::encodeName(empty));
        EXPECT_EQ(Invoker::locateHelper(), std::nullopt);
        // An invoker can be built without a helper. The missing path is reported by capture as
        // helper_not_found, not by the constructor.
        const Invoker invoker;
        EXPECT_EQ(invoker.helperPath(), std::nullopt);
        const auto outcome = capture(invoker);
        ASSERT_TRUE(outcome.errorAs<InvocationError>());
        EXPECT_EQ(outcome.errorAs<InvocationError>()->code(), QStringLiteral("helper_not_found"));
    }
    {
        // A file that is not executable does not count.
        QFile plain(empty + QStringLiteral("/vorix-perception-helper"));
        // QFile creates the file without execute permission, so the right name alone is not enough
        // to be found. The folder is the one from the block above, which was empty until now.
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        ScopedEnvironment dir("VORIX_HELPER_DIR", QFile::encodeName(empty));
        EXPECT_EQ(Invoker::locateHelper(), std::nullopt);
    }
    const QString stub = stubHelper("exit 0\n");
    // This object lives to the end of the test, so both the search and a default-built invoker see
    // the stub's folder.
    ScopedEnvironment dir("VORIX_HELPER_DIR", QFile::encodeName(QFileInfo(stub).path()));
    EXPECT_EQ(Invoker::locateHelper(), stub);
    EXPECT_EQ(Invoker().helperPath(), stub);
}

TEST(PerceptionInvoker, DecodesOutputOrNamesTheFailure)
{
    const QByteArray longText(700, 'x');
    // The cut after 500 bytes falls between the two bytes of "é": 499 letters plus 0xC3 fit, and
    // 0xA9 is left out. What remains is not valid UTF-8, so the message shows <binary> in its
    // place.
    QByteArray cutCharacter(499, 'a');
    cutCharacter += "\xc3\xa9"; // "é" across the 500-byte line
    // The status is judged before the output: with status 15 even a well-formed reply counts as a
    // crash. Stderr that is not UTF-8 adds nothing to the message, while such stdout is shown as
    // <binary>. With status 0 the output must be a JSON object whose "ok" is a real boolean, so an
    // array or the text "true" is refused. An "ok" of false is still a valid reply.
    const struct
    {
        int status;
        QByteArray out;
        QByteArray err;
        const char* code; // nullptr: a reply
        QString message;
    } rows[] = {
        { 3, "", "boom", "helper_crashed", "helper exited with code 3: boom" },
        { 15, "{\"ok\":true}", "", "helper_crashed", "helper exited with code 15: " },
        { 1, "", "\xff\xfe", "helper_crashed", "helper exited with code 1: " },
        { 1, "", longText, "helper_crashed", "helper exited with code 1: " + QString(500, u'x') },
        { 0, "not json", "", "helper_malformed_output",
            "helper stdout was not a valid response: not json" },
        { 0, longText, "", "helper_malformed_output",
            "helper stdout was not a valid response: " + QString(500, u'x') },
        { 0, cutCharacter, "", "helper_malformed_output",
            "helper stdout was not a valid response: <binary>" },
        { 0, "[{\"ok\":true}]", "", "helper_malformed_output",
            "helper stdout was not a valid response: [{\"ok\":true}]" },
        { 0, "{\"ok\":\"true\"}", "", "helper_malformed_output",
            "helper stdout was not a valid response: {\"ok\":\"true\"}" },
        { 0, "", "", "helper_malformed_output", "helper stdout was not a valid response: " },
        { 0, "{\"ok\":false,\"code\":\"target_required\",\"error\":\"pick one\"}\n", "", nullptr,
            {} },
    };
    for (const auto& row : rows) {
        try {
            const Invoker::CaptureResponse reply
                = Invoker::decodeHelperOutput(row.status, row.out, row.err);
            // Reached only when decoding did not throw, so a row that names an error code fails
            // here.
            EXPECT_EQ(row.code, nullptr) << row.out.constData();
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.errorCode(), QStringLiteral("target_required"));
            EXPECT_EQ(reply.errorMessage(), QStringLiteral("pick one"));
            EXPECT_EQ(reply.attachment(), std::nullopt);
        } catch (const InvocationError& error) {
            // An unexpected error stops the test here, as there is no code or message to compare
            // it with.
            ASSERT_NE(row.code, nullptr) << row.out.constData();
            EXPECT_EQ(error.code(), QString::fromLatin1(row.code));
            EXPECT_EQ(error.message(), row.message);
        }
    }
}

// An attachment needs both an "ok" of true and an image given as text. The other fields are
// optional and turn into nullopt when they are missing or of the wrong type.
TEST(PerceptionInvoker, ReadsRepliesIntoAttachments)
{
    const auto reply = [](const char* json) { return Invoker::decodeHelperOutput(0, json, {}); };
    const Invoker::CaptureResponse full
        = reply(R"({"ok":true,"data":{"image":"data:image/png;base64,AA==",
        "level_used":"glance","context":{"app_bundle_id":"org.example.Editor"}}})");
    ASSERT_TRUE(full.ok);
    const std::optional<ChatComposeAttachment> attachment = full.attachment();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->kind, ChatComposeAttachment::Kind::perceptionCapture);
    EXPECT_EQ(attachment->imageDataURL, QStringLiteral("data:image/png;base64,AA=="));
    EXPECT_EQ(attachment->levelUsed, QStringLiteral("glance"));
    EXPECT_EQ(attachment->appBundleId, QStringLiteral("org.example.Editor"));
    EXPECT_FALSE(attachment->id.isNull());
    // Every call to attachment() builds a new one with its own id, so code that compares ids must
    // keep the first result.
    EXPECT_NE(full.attachment()->id, attachment->id);

    // The level is the number 3 here and the context has no bundle id. Neither stops the
    // attachment, because the image is there.
    const auto sparse
        = reply(R"({"ok":true,"data":{"image":"data:,","level_used":3,"context":{}}})");
    ASSERT_TRUE(sparse.attachment());
    EXPECT_EQ(sparse.attachment()->levelUsed, std::nullopt);
    EXPECT_EQ(sparse.attachment()->appBundleId, std::nullopt);
    EXPECT_EQ(reply(R"({"ok":true,"data":{"image":null}})").attachment(), std::nullopt);
    EXPECT_EQ(reply(R"({"ok":false,"data":{"image":"data:,"}})").attachment(), std::nullopt);
}

TEST(PerceptionInvoker, RunsAProgramPerCapture)
{
    // The stub answers with what it read, so the request's exact bytes are visible.
    const Invoker echo(stubHelper("printf '{\"ok\":true,\"data\":{\"config\":\"%s\",\"request\":' "
                                  "\"$VORIX_PERCEPTION_CONFIG\"\n"
                                  "cat\nprintf '}}\\n'\n"));
    // Set after the invoker was built, so the value in the reply shows that the helper gets the
    // environment as it is at the time of the capture.
    ScopedEnvironment config("VORIX_PERCEPTION_CONFIG", "/tmp/rules.yaml");
    const struct
    {
        Invoker::Level level;
        Invoker::Target target;
        std::optional<bool> image;
        std::optional<bool> tree;
        const char* request;
    } rows[] = {
        { Invoker::Level::glance, Invoker::Target::screen, std::nullopt, std::nullopt,
            R"({"level":"glance","target":"screen"})" },
        { Invoker::Level::auto_, Invoker::Target::focusedElement, false, true,
            R"({"include_ax_tree":true,"include_image":false,"level":"auto","target":"focused_element"})" },
        { Invoker::Level::pixelPerfect, Invoker::Target::region, true, std::nullopt,
            R"({"include_image":true,"level":"pixel_perfect","target":"region"})" },
        { Invoker::Level::axOnly, Invoker::Target::frontmostWindow, std::nullopt, false,
            R"({"include_ax_tree":false,"level":"ax_only","target":"frontmost_window"})" },
        { Invoker::Level::read, Invoker::Target::screen, std::nullopt, std::nullopt,
            R"({"level":"read","target":"screen"})" },
    };
    for (const auto& row : rows) {
        const auto outcome = capture(echo, row.level, row.target, row.image, row.tree);
        ASSERT_TRUE(outcome.value) << VorixTest::describe(outcome.error).toStdString();
        const QJsonObject data = outcome.value->raw.value("data").toObject();
        // The request comes back as a nested object and is written out again in compact form.
        // QJsonObject keeps its keys sorted, which is why the expected texts list theirs in
        // alphabetical order.
        EXPECT_EQ(QJsonDocument(data.value("request").toObject()).toJson(QJsonDocument::Compact),
            QByteArray(row.request));
        EXPECT_EQ(data.value("config").toString(), QStringLiteral("/tmp/rules.yaml"));
    }
}

// A helper that fills the pipe blocks until someone reads from it. The output must therefore be
// drained while the program runs, not after it has ended.
TEST(PerceptionInvoker, DeliversLargeRepliesWhole)
{
    // Far beyond a pipe's buffer, as a full-screen image is.
    const Invoker big(
        stubHelper("printf '{\"ok\":true,\"data\":{\"image\":\"data:image/png;base64,'\n"
                   "head -c 600000 /dev/zero | tr '\\0' 'A'\nprintf '\"}}\\n'\n"));
    const auto outcome = capture(big);
    ASSERT_TRUE(outcome.value) << VorixTest::describe(outcome.error).toStdString();
    // The prefix "data:image/png;base64," has 22 characters, and 600000 letters follow it.
    EXPECT_EQ(outcome.value->imageDataURL()->size(), 600000 + 22);
}

TEST(PerceptionInvoker, EndsStuckOrBrokenHelpers)
{
    // Helpers that end by themselves get all the time a busy machine may need; those that never
    // end get a short time-out.
    constexpr double ample = 60;
    // Using exec makes sleep take over the shell's process, so the signal reaches sleep itself.
    // Otherwise the shell could end while its child lived on and held the pipes open. The row that
    // writes to stderr gets 3 s, so that the shell has time to start and print before it is
    // stopped.
    const struct
    {
        QByteArray script;
        double timeout;
        const char* code;
        const char* messageStart;
    } rows[] = {
        { "echo 'no display' >&2\nexit 3\n", ample, "helper_crashed",
            "helper exited with code 3: no display" },
        // Stopped by the time-out: not a crash.
        { "exec sleep 30\n", 0.3, "helper_timeout",
            "helper did not answer within 0.3 s and was stopped" },
        { "echo 'still reading the tree' >&2\nexec sleep 30\n", 3, "helper_timeout",
            "helper did not answer within 3 s and was stopped: still reading the tree" },
        // Ignores SIGTERM: killed after the grace period.
        { "trap '' TERM\nwhile :; do sleep 0.1; done\n", 0.3, "helper_timeout",
            "helper did not answer within 0.3 s and was stopped" },
        // Ended by a signal of its own: a crash.
        { "kill -USR1 $$\n", ample, "helper_crashed", "helper exited with code 10" },
        { "echo '<html>'\n", ample, "helper_malformed_output",
            "helper stdout was not a valid response: <html>" },
    };
    // A signal's number is reported like an exit status, so SIGUSR1 shows as code 10 on common
    // Linux machines. Only the start of the message is compared, because the helper's own text may
    // be followed by more, such as the newline from echo.
    for (const auto& row : rows) {
        const auto outcome = capture(Invoker(stubHelper(row.script)), Invoker::Level::glance,
            Invoker::Target::screen, std::nullopt, std::nullopt, row.timeout);
        const auto error = outcome.errorAs<InvocationError>();
        ASSERT_TRUE(error) << row.script.constData();
        EXPECT_EQ(error->code(), QString::fromLatin1(row.code)) << row.script.constData();
        EXPECT_TRUE(error->message().startsWith(QString::fromUtf8(row.messageStart)))
            << error->message().toStdString();
    }

    const QString plain = VorixTest::temporaryFolder() + QStringLiteral("/not-a-program");
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file is not executable, and a path given to the constructor is not searched for, so the
    // failure shows up at launch as helper_spawn_failed rather than helper_not_found.
    QFile(plain).open(QIODevice::WriteOnly);
    const auto outcome = capture(Invoker(plain));
    ASSERT_TRUE(outcome.errorAs<InvocationError>())
        << VorixTest::describe(outcome.error).toStdString();
    EXPECT_EQ(outcome.errorAs<InvocationError>()->code(), QStringLiteral("helper_spawn_failed"));
    EXPECT_TRUE(outcome.errorAs<InvocationError>()->message().startsWith(
        QStringLiteral("failed to launch helper at ") + plain + QStringLiteral(": ")));
}

TEST(PerceptionInvoker, RealHelperAnswers)
{
    const Invoker helper(QStringLiteral(VORIX_PERCEPTION_HELPER));
    // The composer gives a capture 10 s; a machine busy with other work may need much longer, and
    // this test is about the answer, not the speed.
    constexpr double patientSeconds = 120;
    // The target the helper refuses comes back as its error reply, not a failure.
    {
        // The refusal is expected even with an empty DISPLAY, so this part can run on a machine
        // without a screen.
        ScopedEnvironment noDisplay("DISPLAY", "");
        const auto outcome = capture(helper, Invoker::Level::glance,
            Invoker::Target::frontmostWindow, std::nullopt, std::nullopt, patientSeconds);
        ASSERT_TRUE(outcome.value) << VorixTest::describe(outcome.error).toStdString();
        EXPECT_FALSE(outcome.value->ok);
        EXPECT_EQ(outcome.value->errorCode(), QStringLiteral("target_required"));
        EXPECT_TRUE(outcome.value->errorMessage()->contains(QStringLiteral("explicit target")));
    }

    // Skipping here leaves the checks above in force; only the part that needs a display is left
    // out.
    const QByteArray display = qgetenv("VORIX_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP()
            << "VORIX_TEST_DISPLAY is not set: run through scripts/test, which starts Xvfb";
    ScopedEnvironment onDisplay("DISPLAY", display);
    const auto outcome = capture(helper, Invoker::Level::glance, Invoker::Target::screen,
        std::nullopt, std::nullopt, patientSeconds);
    ASSERT_TRUE(outcome.value) << VorixTest::describe(outcome.error).toStdString();
    // The whole reply is printed on failure, as it carries the helper's own error code and text.
    ASSERT_TRUE(outcome.value->ok) << QJsonDocument(outcome.value->raw).toJson().toStdString();
    const std::optional<ChatComposeAttachment> attachment = outcome.value->attachment();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->levelUsed, QStringLiteral("glance"));
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    ASSERT_TRUE(attachment->imageDataURL.startsWith(prefix));
    // Data that cannot be decoded gives a null image of width and height 0, so the size check
    // below catches a broken picture too.
    const QImage image = QImage::fromData(
        QByteArray::fromBase64(attachment->imageDataURL.mid(prefix.size()).toLatin1()));
    // The display is scaled down to the glance level's long edge.
    EXPECT_EQ(std::max(image.width(), image.height()), 800);
}
