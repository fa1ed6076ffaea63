// The helper program end to end on a real X server, accessibility bus and window manager, looking
// at the fixture window.
#include "X11Harness.h"

#include "support/Screenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <csignal>
#include <functional>

using PerceptionTest::HelperResult;
using PerceptionTest::X11Harness;

namespace {

QJsonObject dataOf(const HelperResult& result)
{
    return result.reply.value(QStringLiteral("data")).toObject();
}

QImage imageOf(const HelperResult& result, QByteArray* mime = nullptr)
{
    const QString url = dataOf(result).value(QStringLiteral("image")).toString();
    const qsizetype comma = url.indexOf(u',');
    if (mime)
        *mime = url.left(comma).toLatin1();
    return QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
}

// Every node of the tree, depth first, with its depth.
void forEachNode(
    const QJsonObject& node, int depth, const std::function<void(const QJsonObject&, int)>& visit)
{
    visit(node, depth);
    for (const auto& child : node.value(QStringLiteral("children")).toArray())
        forEachNode(child.toObject(), depth + 1, visit);
}

std::optional<QJsonObject> findNode(const QJsonObject& tree, const QString& title)
{
    std::optional<QJsonObject> found;
    forEachNode(tree, 0, [&](const QJsonObject& node, int) {
        if (!found && node.value(QStringLiteral("title")).toString() == title)
            found = node;
    });
    return found;
}

qint64 graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (!text.isEmpty() && finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Every run answers with one line of JSON, nothing else, and exit status 0.
void expectWellFormed(const HelperResult& result)
{
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.endsWith('\n'));
    EXPECT_EQ(result.standardOutput.count('\n'), 1);
    EXPECT_TRUE(result.reply.value(QStringLiteral("ok")).isBool())
        << result.standardOutput.left(300).constData();
    EXPECT_TRUE(result.standardError.isEmpty()) << result.standardError.constData();
}

const QByteArray fixtureTree = R"({"app_name":"PerceptionFixture","level":"ax_only"})";

} // namespace

class PerceptionHelperX11 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString display = qEnvironmentVariable("VORIX_TEST_DISPLAY");
        if (display.isEmpty())
            return;
        harness = new X11Harness;
        startFailure = new QString;
        if (!harness->start(display, startFailure))
            harness->stop();
    }
    static void TearDownTestSuite()
    {
        delete harness;
        harness = nullptr;
        delete startFailure;
        startFailure = nullptr;
    }
    void SetUp() override
    {
        if (!harness)
            GTEST_SKIP()
                << "VORIX_TEST_DISPLAY is not set: run through scripts/test, which starts Xvfb";
        ASSERT_TRUE(startFailure->isEmpty()) << startFailure->toStdString();
    }
    void TearDown() override
    {
        if (!harness || !startFailure->isEmpty())
            return;
        // Whatever a case started goes, and the fixture is the active window again.
        harness->stopOpacityFlips();
        harness->stopApplications();
        harness->stopCover();
        harness->stopCompositor();
        harness->setAssistiveTechnologies(true);
        if (const auto window = harness->windowOf(harness->fixturePid()))
            harness->activate(*window);
    }
    // Every run is checked, also those that wait for a window to be ready: a run that crashed
    // or answered anything but one JSON line fails the test, whatever it was run for.
    HelperResult run(const QByteArray& request)
    {
        return run(request, harness->helperEnvironment());
    }
    HelperResult run(const QByteArray& request, const QProcessEnvironment& environment)
    {
        HelperResult result = X11Harness::runHelper(request, environment);
        expectWellFormed(result);
        return result;
    }
    // The same through the test build of the program, given `limitMs` for a screen capture: as
    // much time as a busy machine needs where a test wants an image.
    HelperResult runPatiently(
        const QByteArray& request, QProcessEnvironment environment, int limitMs)
    {
        environment.insert(
            QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QString::number(limitMs));
        HelperResult result
            = X11Harness::runHeldHelper(request, environment, [](const QByteArray&, int) {});
        expectWellFormed(result);
        return result;
    }
    // The environment with a sensitive-applications file that adds `patterns`.
    QProcessEnvironment withSensitive(const QByteArray& patterns)
    {
        const QString config
            = VorixTest::temporaryFolder() + QStringLiteral("/sensitive-added.yaml");
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bundle_id_blocklist:\n" + patterns);
        file.close();
        QProcessEnvironment environment = harness->helperEnvironment();
        environment.insert(QStringLiteral("VORIX_PERCEPTION_CONFIG"), config);
        return environment;
    }
    // The frame of the fixture's window as its tree gives it.
    QRect fixtureFrame()
    {
        const QJsonArray frame = dataOf(run(fixtureTree))
                                     .value(QStringLiteral("ax_tree"))
                                     .toObject()
                                     .value(QStringLiteral("frame"))
                                     .toArray();
        return frame.size() == 4
            ? QRect(frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt())
            : QRect();
    }

    static X11Harness* harness;
    static QString* startFailure;
};

X11Harness* PerceptionHelperX11::harness = nullptr;
QString* PerceptionHelperX11::startFailure = nullptr;

TEST_F(PerceptionHelperX11, TreeLimitsAndRedaction)
{
    const HelperResult result = run(fixtureTree);
    expectWellFormed(result);
    const QJsonObject data = dataOf(result);
    EXPECT_EQ(data.value(QStringLiteral("level_used")).toString(), QStringLiteral("ax_only"));
    EXPECT_TRUE(data.value(QStringLiteral("image")).isNull());
    EXPECT_EQ(data.value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
    EXPECT_EQ(data.value(QStringLiteral("redaction_applied")), QJsonValue(true));
    const QJsonObject context = data.value(QStringLiteral("context")).toObject();
    EXPECT_EQ(
        context.value(QStringLiteral("app_name")).toString(), QStringLiteral("PerceptionFixture"));
    EXPECT_EQ(context.value(QStringLiteral("app_bundle_id")).toString(),
        QStringLiteral("vorix-perception-fixture"));

    const QJsonObject tree = data.value(QStringLiteral("ax_tree")).toObject();
    ASSERT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree.value(QStringLiteral("title")).toString(), QStringLiteral("Perception Fixture"))
        << "the target app is walked from its active window";

    const auto greeting = findNode(tree, QStringLiteral("Greeting"));
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->value(QStringLiteral("role")).toString(), QStringLiteral("text"));
    EXPECT_EQ(greeting->value(QStringLiteral("value")).toString(), QStringLiteral("hello fixture"));
    EXPECT_EQ(greeting->value(QStringLiteral("frame")).toArray().size(), 4);

    const auto password = findNode(tree, QStringLiteral("Password"));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->value(QStringLiteral("role")).toString(), QStringLiteral("password text"));
    EXPECT_EQ(password->value(QStringLiteral("value")).toString(), QStringLiteral("<redacted>"));
    EXPECT_FALSE(result.standardOutput.contains("s3cret-value"));

    const auto check = findNode(tree, QStringLiteral("Remember me"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->value(QStringLiteral("role")).toString(), QStringLiteral("check box"));
    EXPECT_FALSE(check->contains(QStringLiteral("value")));

    const auto items = findNode(tree, QStringLiteral("Items"));
    ASSERT_TRUE(items);
    const QJsonArray rows = items->value(QStringLiteral("children")).toArray();
    ASSERT_EQ(rows.size(), 50);
    EXPECT_EQ(rows.first().toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Item 1"));
    EXPECT_EQ(rows.last().toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Item 50"));

    // The nesting goes deeper than the walk: nodes at depth 8 are read, their children are not.
    qint64 nodes = 0, characters = 0;
    int deepest = 0;
    forEachNode(tree, 0, [&](const QJsonObject& node, int depth) {
        ++nodes;
        deepest = std::max(deepest, depth);
        if (depth == 8) {
            EXPECT_FALSE(node.contains(QStringLiteral("children")));
        }
        characters += graphemes(node.value(QStringLiteral("title")).toString())
            + graphemes(node.value(QStringLiteral("description")).toString());
        if (node.value(QStringLiteral("value")).toString() != QLatin1String("<redacted>"))
            characters += graphemes(node.value(QStringLiteral("value")).toString());
    });
    EXPECT_EQ(deepest, 8);
    EXPECT_EQ(data.value(QStringLiteral("ax_tree_status")).toString(), QStringLiteral("partial"))
        << "the group boxes go deeper than the walk";
    EXPECT_TRUE(findNode(tree, QStringLiteral("Level 5")));
    EXPECT_FALSE(findNode(tree, QStringLiteral("Level 12")));
    EXPECT_EQ(data.value(QStringLiteral("ax_node_count")).toInteger(), nodes);
    EXPECT_EQ(data.value(QStringLiteral("ax_text_chars")).toInteger(), characters);
}

TEST_F(PerceptionHelperX11, FocusedElementIsTheTextField)
{
    const HelperResult result = run(R"({"target":"focused_element","level":"ax_only"})");
    expectWellFormed(result);
    const QJsonObject tree = dataOf(result).value(QStringLiteral("ax_tree")).toObject();
    EXPECT_EQ(tree.value(QStringLiteral("title")).toString(), QStringLiteral("Greeting"));
    EXPECT_EQ(dataOf(result)
                  .value(QStringLiteral("context"))
                  .toObject()
                  .value(QStringLiteral("app_name"))
                  .toString(),
        QStringLiteral("PerceptionFixture"));
}

TEST_F(PerceptionHelperX11, WindowImageSizeAndColour)
{
    HelperResult result = run(
        R"({"app_bundle_id":"vorix-perception-fixture","level":"pixel_perfect","include_ax_tree":false})");
    expectWellFormed(result);
    QByteArray mime;
    QImage image = imageOf(result, &mime);
    EXPECT_EQ(mime, QByteArray("data:image/png;base64"));
    ASSERT_EQ(image.size(), QSize(1000, 800));
    EXPECT_EQ(image.pixelColor(500, 100), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(500, 750), QColor(0, 0, 255));
    QDir().mkpath(QStringLiteral(VORIX_BUILD_DIR "/screenshots"));
    image.save(QStringLiteral(VORIX_BUILD_DIR "/screenshots/perception-fixture-pixel-perfect.png"));

    // "auto" on a rich tree takes a glance: a JPEG whose longer side is 800.
    result = run(R"({"app_name":"perceptionfixture"})");
    expectWellFormed(result);
    EXPECT_EQ(
        dataOf(result).value(QStringLiteral("level_used")).toString(), QStringLiteral("glance"));
    image = imageOf(result, &mime);
    EXPECT_EQ(mime, QByteArray("data:image/jpeg;base64"));
    ASSERT_EQ(image.size(), QSize(800, 640));
    EXPECT_TRUE(near(image.pixelColor(400, 80), QColor(255, 0, 0), 24))
        << image.pixelColor(400, 80).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(400, 600), QColor(0, 0, 255), 24))
        << image.pixelColor(400, 600).name().toStdString();
}

TEST_F(PerceptionHelperX11, ScreenAndRegion)
{
    HelperResult result = run(R"({"target":"screen","level":"read","include_ax_tree":false})");
    expectWellFormed(result);
    const QImage screen = imageOf(result);
    const QJsonObject context = dataOf(result).value(QStringLiteral("context")).toObject();
    EXPECT_EQ(context.value(QStringLiteral("scale_factor")).toDouble(), 1.0);
    EXPECT_EQ(context.value(QStringLiteral("display_id")).toInteger(), 0);
    EXPECT_EQ(std::max(screen.width(), screen.height()), 1600)
        << "Xvfb's screen scaled to the read level";

    // The window's frame in the tree locates its red band on the screen.
    result = run(fixtureTree);
    const QJsonArray frame = dataOf(result)
                                 .value(QStringLiteral("ax_tree"))
                                 .toObject()
                                 .value(QStringLiteral("frame"))
                                 .toArray();
    ASSERT_EQ(frame.size(), 4);
    const int x = frame[0].toInt() + 100, y = frame[1].toInt() + 50;
    result = run(QStringLiteral(
        R"({"target":"region","region":{"x":%1,"y":%2,"w":200,"h":100},"format":"png"})")
                     .arg(x)
                     .arg(y)
                     .toUtf8());
    expectWellFormed(result);
    const QImage region = imageOf(result);
    ASSERT_EQ(region.size(), QSize(200, 100));
    EXPECT_EQ(region.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(region.pixelColor(199, 99), QColor(255, 0, 0));

    result = run(R"({"target":"region","region":{"x":10,"y":10,"w":0,"h":100}})");
    expectWellFormed(result);
    EXPECT_EQ(
        result.reply.value(QStringLiteral("code")).toString(), QStringLiteral("capture_failed"));
}

TEST_F(PerceptionHelperX11, SensitiveConfigurationWithholdsImageAndTree)
{
    const QString config = VorixTest::temporaryFolder() + QStringLiteral("/sensitive.yaml");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bundle_id_blocklist:\n  - vorix-perception-*\n");
    file.close();
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.insert(QStringLiteral("VORIX_PERCEPTION_CONFIG"), config);

    const HelperResult result
        = run(R"({"app_name":"PerceptionFixture","level":"read"})", environment);
    expectWellFormed(result);
    const QJsonObject data = dataOf(result);
    EXPECT_TRUE(data.value(QStringLiteral("image")).isNull());
    EXPECT_TRUE(data.value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(data.value(QStringLiteral("ax_node_count")).toInteger(), 0);
    EXPECT_EQ(data.value(QStringLiteral("sensitive_app_match")), QJsonValue(true));
    EXPECT_EQ(data.value(QStringLiteral("sensitive_bundle_id")).toString(),
        QStringLiteral("vorix-perception-fixture"));
    EXPECT_EQ(data.value(QStringLiteral("redaction_applied")), QJsonValue(true));
    EXPECT_FALSE(result.standardOutput.contains("hello fixture"));
}

TEST_F(PerceptionHelperX11, NoAccessibilityBus)
{
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=/nonexistent/vorix-bus"));

    HelperResult result = run(fixtureTree, environment);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("accessibility_permission_required"));
    EXPECT_TRUE(
        result.reply.value(QStringLiteral("hint")).toString().contains(QStringLiteral("at-spi")));

    // With a screenshot the run still succeeds, without the tree.
    result = run(R"({"app_name":"PerceptionFixture"})", environment);
    expectWellFormed(result);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("tcc_accessibility")), QJsonValue(false));
    EXPECT_TRUE(dataOf(result).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(imageOf(result).size(), QSize(1000, 800));
}

// Switched off, applications with a switch of their own (here Qt's) still publish their trees;
// only a target that publishes nothing makes it a missing permission.
TEST_F(PerceptionHelperX11, AssistiveTechnologiesSwitchedOff)
{
    ASSERT_TRUE(harness->setAssistiveTechnologies(false));
    QString failure;
    ASSERT_GT(harness->startApplication(
                  { QStringLiteral("--app"), QStringLiteral("PerceptionSilent"),
                      QStringLiteral("--window"), QStringLiteral("Silent"), QStringLiteral("1300"),
                      QStringLiteral("600"), QStringLiteral("300"), QStringLiteral("200"),
                      QStringLiteral("808080") },
                  false, &failure),
        0)
        << failure.toStdString();
    const HelperResult published = run(fixtureTree);
    const HelperResult silentTree = run(R"({"app_name":"PerceptionSilent","level":"ax_only"})");
    const HelperResult silentImage = run(R"({"app_name":"PerceptionSilent","level":"glance"})");

    expectWellFormed(published);
    EXPECT_EQ(published.reply.value(QStringLiteral("ok")), QJsonValue(true))
        << published.standardOutput.left(300).constData();
    EXPECT_EQ(dataOf(published).value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
    EXPECT_TRUE(findNode(
        dataOf(published).value(QStringLiteral("ax_tree")).toObject(), QStringLiteral("Greeting")));

    expectWellFormed(silentTree);
    EXPECT_EQ(silentTree.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("accessibility_permission_required"));
    EXPECT_TRUE(silentTree.reply.value(QStringLiteral("hint"))
                    .toString()
                    .contains(QStringLiteral("IsEnabled")));

    expectWellFormed(silentImage);
    EXPECT_EQ(dataOf(silentImage).value(QStringLiteral("tcc_accessibility")), QJsonValue(false));
    EXPECT_TRUE(dataOf(silentImage).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(imageOf(silentImage).size(), QSize(300, 200));
}

TEST_F(PerceptionHelperX11, NoDisplay)
{
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    HelperResult result = run(R"({"target":"screen","include_ax_tree":false})", environment);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("screen_recording_permission_required"));

    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-vorix-test"));
    result = run(R"({"target":"screen","include_ax_tree":false})", environment);
    expectWellFormed(result);
    EXPECT_EQ(
        result.reply.value(QStringLiteral("code")).toString(), QStringLiteral("capture_failed"));
    EXPECT_TRUE(
        result.reply.value(QStringLiteral("hint")).toString().contains(QStringLiteral("X11")));

    // The tree needs no display.
    result = run(R"({"target":"screen","level":"ax_only"})", environment);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true));

    // Without a display no application can be found; the reply says why, not that the
    // application is not running.
    struct Case
    {
        bool wayland;
        const char* request;
        const char* code;
        const char* inHint;
    };
    const Case cases[] = {
        { false, R"({"app_name":"PerceptionFixture"})", "screen_recording_permission_required",
            "DISPLAY" },
        { false, R"({"app_bundle_id":"vorix-perception-fixture","level":"ax_only"})",
            "screen_recording_permission_required", "DISPLAY" },
        { true, R"({"app_name":"PerceptionFixture"})", "capture_failed", "X11" },
    };
    for (const Case& c : cases) {
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.wayland)
            environment.insert(
                QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-vorix-test"));
        result = run(c.request, environment);
        EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(), QLatin1String(c.code))
            << c.request << (c.wayland ? " on Wayland" : "");
        EXPECT_TRUE(
            result.reply.value(QStringLiteral("hint")).toString().contains(QLatin1String(c.inHint)))
            << c.request;
    }
}

TEST_F(PerceptionHelperX11, MinimisedWindow)
{
    const QByteArray request
        = R"({"app_name":"PerceptionFixture","level":"glance","include_ax_tree":false})";
    auto codeNow = [&] {
        const HelperResult result = run(request);
        return result.reply.value(QStringLiteral("ok")).toBool()
            ? QStringLiteral("ok")
            : result.reply.value(QStringLiteral("code")).toString();
    };
    auto waitFor = [&](const QString& expected) {
        QString code;
        for (int attempt = 0; attempt < 50 && (code = codeNow()) != expected; ++attempt)
            QThread::msleep(100);
        return code;
    };
    ::kill(pid_t(harness->fixturePid()), SIGUSR1);
    const QString whileMinimised = waitFor(QStringLiteral("target_window_minimized"));
    ::kill(pid_t(harness->fixturePid()), SIGUSR2);
    EXPECT_EQ(whileMinimised, QStringLiteral("target_window_minimized"));
    EXPECT_EQ(waitFor(QStringLiteral("ok")), QStringLiteral("ok"))
        << "the restored window is captured again";
}

// An application that stopped answering, or an accessibility bus launcher that does not answer
// (stopped, or still starting on a busy machine): every run still answers within its caller's
// time-out, with the image when one was asked for. Asked for the tree alone, it gives an error,
// not an empty success.
TEST_F(PerceptionHelperX11, UnansweringApplicationOrLauncherStillGetsAReply)
{
    struct Case
    {
        const char* what;
        qint64 pid;
        // The bus was reached, so the tree could be asked for.
        bool treeAskedFor;
        const char* treeOnlyCode;
    };
    const Case cases[] = {
        { "a hung application", harness->fixturePid(), true, "accessibility_tree_unavailable" },
        { "a stalled bus launcher", harness->accessibilityLauncherPid(), false,
            "accessibility_permission_required" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(X11Harness::stopProcess(c.pid));
        const HelperResult result = run(R"({"app_name":"PerceptionFixture","level":"glance"})");
        const HelperResult treeOnly = run(fixtureTree);
        ::kill(pid_t(c.pid), SIGCONT);

        EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true))
            << result.standardOutput.left(300).constData();
        EXPECT_EQ(
            dataOf(result).value(QStringLiteral("tcc_accessibility")), QJsonValue(c.treeAskedFor));
        EXPECT_EQ(imageOf(result).width(), 800);
        EXPECT_LT(result.elapsedMs, 9000) << "the caller gives a capture 10 seconds";

        EXPECT_EQ(
            treeOnly.reply.value(QStringLiteral("code")).toString(), QLatin1String(c.treeOnlyCode))
            << treeOnly.standardOutput.left(300).constData();
        EXPECT_LT(treeOnly.elapsedMs, 9000);
    }
}

// A window of another application over the target: the target's image never shows it. The server
// keeps the target's own pixels while windows are redirected (a compositing desktop); otherwise
// the covered area is painted over and the reply says so.
TEST_F(PerceptionHelperX11, OverlappingWindowIsNotCaptured)
{
    const QJsonArray frame = dataOf(run(fixtureTree))
                                 .value(QStringLiteral("ax_tree"))
                                 .toObject()
                                 .value(QStringLiteral("frame"))
                                 .toArray();
    ASSERT_EQ(frame.size(), 4);
    const QPoint origin(frame[0].toInt(), frame[1].toInt());
    QString failure;
    ASSERT_TRUE(harness->startCover(QRect(origin + QPoint(100, 40), QSize(300, 80)), &failure))
        << failure.toStdString();
    // A point of the fixture's red band that the cover hides, in window coordinates.
    const QPoint hidden(250, 100);
    const QByteArray onScreen = QStringLiteral(
        R"({"target":"region","region":{"x":%1,"y":%2,"w":1,"h":1},"format":"png"})")
                                    .arg(origin.x() + hidden.x())
                                    .arg(origin.y() + hidden.y())
                                    .toUtf8();
    const QByteArray windowImage
        = R"({"app_name":"PerceptionFixture","level":"pixel_perfect","include_ax_tree":false})";
    auto pixelOf = [&](const HelperResult& result, QPoint at) {
        const QImage image = imageOf(result);
        return image.isNull() ? QColor() : image.pixelColor(at);
    };
    QColor seen;
    for (int attempt = 0; attempt < 50 && seen != QColor(0, 255, 0); ++attempt) {
        seen = pixelOf(run(onScreen), QPoint(0, 0));
        QThread::msleep(100);
    }
    ASSERT_EQ(seen, QColor(0, 255, 0)) << "the cover lies over the fixture on screen";

    // No compositing: the covered area is painted over.
    HelperResult result = run(windowImage);
    expectWellFormed(result);
    EXPECT_EQ(pixelOf(result, hidden), QColor(0, 0, 0));
    EXPECT_EQ(pixelOf(result, QPoint(600, 100)), QColor(255, 0, 0)) << "the rest is untouched";
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(true));
    QDir().mkpath(QStringLiteral(VORIX_BUILD_DIR "/screenshots"));
    imageOf(result).save(
        QStringLiteral(VORIX_BUILD_DIR "/screenshots/perception-covered-painted.png"));

    // Windows redirected off screen, as under a compositing manager: the window's own pixels.
    xcb_connection_t* connection = xcb_connect(
        harness->helperEnvironment().value(QStringLiteral("DISPLAY")).toLocal8Bit().constData(),
        nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    free(xcb_composite_query_version_reply(
        connection, xcb_composite_query_version(connection, 0, 4), nullptr));
    xcb_generic_error_t* error = xcb_request_check(connection,
        xcb_composite_redirect_subwindows_checked(
            connection, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    EXPECT_EQ(error, nullptr);
    free(error);
    // Redirected windows are shown again and repaint themselves.
    for (int attempt = 0; attempt < 50; ++attempt) {
        result = run(windowImage);
        if (pixelOf(result, hidden) == QColor(255, 0, 0))
            break;
        QThread::msleep(100);
    }
    const QColor onScreenWhileRedirected = pixelOf(run(onScreen), QPoint(0, 0));
    xcb_disconnect(connection);
    harness->stopCover();

    expectWellFormed(result);
    EXPECT_EQ(pixelOf(result, hidden), QColor(255, 0, 0));
    EXPECT_EQ(pixelOf(result, QPoint(500, 750)), QColor(0, 0, 255));
    EXPECT_EQ(imageOf(result).size(), QSize(1000, 800));
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(false));
    EXPECT_EQ(onScreenWhileRedirected, QColor(0, 255, 0)) << "the cover was still on top";
    imageOf(result).save(
        QStringLiteral(VORIX_BUILD_DIR "/screenshots/perception-covered-own-pixels.png"));
}

namespace {

const QColor magenta(255, 0, 255);
const QColor green(0, 255, 0);

// The time a capture is given where a test wants an image, however busy the machine: beside a
// load of 75 on eight cores, held captures took up to 17 s, the test's own checks at the
// checkpoints included, and a capture past its time is withheld.
constexpr int patientLimitMs = 30000;

// The pixels of `image` within `rect` that `counted` picks.
qsizetype countPixels(
    const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& counted)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRect area = rect.intersected(pixels.rect());
    qsizetype count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (counted(line[x]))
                ++count;
    }
    return count;
}

qsizetype pixelsOf(const QImage& image, QColor colour)
{
    return countPixels(image, image.rect(),
        [rgb = colour.rgb()](QRgb pixel) { return (pixel | 0xff000000u) == rgb; });
}

QStringList windowArguments(const QString& title, const QRect& frame, const QString& colour)
{
    return { QStringLiteral("--window"), title, QString::number(frame.x()),
        QString::number(frame.y()), QString::number(frame.width()), QString::number(frame.height()),
        colour };
}

QStringList dialogArguments(const QString& title, const QRect& frame, const QString& colour)
{
    QStringList arguments = windowArguments(title, frame, colour);
    arguments.first() = QStringLiteral("--dialog");
    return arguments;
}

QByteArray regionRequest(const QRect& rect)
{
    return QStringLiteral(
        R"({"target":"region","region":{"x":%1,"y":%2,"w":%3,"h":%4},"format":"png","include_ax_tree":false})")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toUtf8();
}

// Pixels that are not black within `rect` of the image.
qsizetype unpaintedPixels(const QImage& image, const QRect& rect)
{
    return countPixels(image, rect, [](QRgb pixel) { return (pixel & 0xffffff) != 0; });
}

// Pixels of the vault's magenta, allowing for the rounding of a blend or a scaled image.
qsizetype magentaPixels(const QImage& image)
{
    return countPixels(image, image.rect(),
        [](QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200; });
}

// Pixels of the vault's magenta, also blended with what lies behind it or over it.
qsizetype magentaTintedPixels(const QImage& image)
{
    return countPixels(image, image.rect(), [](QRgb pixel) {
        return qRed(pixel) > 60 && qBlue(pixel) > 60 && qGreen(pixel) < qRed(pixel) - 40
            && qGreen(pixel) < qBlue(pixel) - 40;
    });
}

void saveScreenshot(const QImage& image, const char* name)
{
    QDir().mkpath(QStringLiteral(VORIX_BUILD_DIR "/screenshots"));
    image.save(QStringLiteral(VORIX_BUILD_DIR "/screenshots/") + QLatin1String(name));
}

// Pixels within `rect` that are neither the fixture's red band nor painted over: what shows of a
// window fading out above the band.
qsizetype pixelsOtherThanTheBand(const QImage& image, const QRect& rect)
{
    return countPixels(image, rect, [](QRgb pixel) {
        return qGreen(pixel) > 40 || qBlue(pixel) > 40 || (qRed(pixel) > 40 && qRed(pixel) < 215);
    });
}

QStringList popupArguments(const QRect& frame, const QString& colour)
{
    QStringList arguments = windowArguments(QString(), frame, colour);
    arguments.removeAt(1); // a tool tip has no title
    arguments.first() = QStringLiteral("--popup");
    return arguments;
}

// A password manager: an application on the block list (its class is "PerceptionVault") with one
// window of magenta at `frame`, and the fixture's `more` arguments (how it moves or appears).
struct Vault
{
    quint32 window = 0;
    QRect frame;
    // With the window manager's decorations.
    QRect decorated;
    qint64 pid = 0;
};

std::optional<Vault> startVault(X11Harness& harness, const QString& title, const QRect& frame,
    QString* failure, const QStringList& more = {},
    const QString& app = QStringLiteral("PerceptionVault"),
    const QString& colour = QStringLiteral("ff00ff"))
{
    const qint64 pid = harness.startApplication(
        QStringList { QStringLiteral("--app"), app } + more + windowArguments(title, frame, colour),
        false, failure);
    const std::optional<quint32> window = pid > 0 ? harness.windowOf(pid) : std::nullopt;
    if (!window) {
        if (failure->isEmpty())
            *failure = QStringLiteral("the window manager does not list the vault's window");
        return std::nullopt;
    }
    return Vault { *window, harness.frameOf(*window), harness.decoratedFrameOf(*window), pid };
}

} // namespace

// A password manager's window that is neither frontmost nor on top still never shows in a screen
// or region capture: what can be seen of it, title bar included, is painted over.
TEST_F(PerceptionHelperX11, SensitiveWindowBehindAnotherIsPaintedOver)
{
    QString failure;
    const std::optional<Vault> vault = startVault(
        *harness, QStringLiteral("Vault — bank.kdbx"), QRect(1250, 120, 500, 400), &failure);
    ASSERT_TRUE(vault) << failure.toStdString();
    const QRect vaultFrame = vault->frame;
    const QRect vaultDecorated = vault->decorated;
    ASSERT_LT(vaultDecorated.top(), vaultFrame.top()) << "the window manager gave it a title bar";
    ASSERT_TRUE(harness->startCover(
        QRect(vaultFrame.left() - 100, vaultFrame.top() + 200, 300, 150), &failure))
        << failure.toStdString();
    const auto fixtureWindow = harness->windowOf(harness->fixturePid());
    ASSERT_TRUE(fixtureWindow && harness->activate(*fixtureWindow));
    const auto coverWindow = harness->windowOf(harness->coverPid());
    ASSERT_TRUE(coverWindow);
    const QPoint onCover = harness->frameOf(*coverWindow).center();
    const QPoint onVault(vaultFrame.right() - 20, vaultFrame.top() + 20);
    const QPoint onTitleBar(vaultDecorated.right() - 80, vaultDecorated.top() + 4);

    // Without the vault in the list, it shows beside the cover.
    const QByteArray screen
        = R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})";
    QImage plain;
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            plain = imageOf(run(screen));
            return !plain.isNull() && plain.pixelColor(onCover) == green
                && plain.pixelColor(onVault) == magenta;
        },
        60000));
    const QColor titleBarColour = plain.pixelColor(onTitleBar);

    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    HelperResult result = run(screen, sensitive);
    expectWellFormed(result);
    QImage image = imageOf(result);
    EXPECT_EQ(image.size(), plain.size());
    EXPECT_EQ(pixelsOf(image, magenta), 0);
    EXPECT_EQ(image.pixelColor(onVault), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(onTitleBar), QColor(Qt::black))
        << "was " << titleBarColour.name().toStdString();
    EXPECT_EQ(image.pixelColor(onCover), green) << "the window in front stays";
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(true));
    EXPECT_FALSE(dataOf(result).contains(QStringLiteral("sensitive_app_match")))
        << "the frontmost application is not the vault";
    saveScreenshot(image, "perception-sensitive-behind-painted.png");

    const QRect area = vaultDecorated.adjusted(-150, -10, 10, 10);
    result = run(regionRequest(area), sensitive);
    expectWellFormed(result);
    image = imageOf(result);
    EXPECT_EQ(image.size(), area.size());
    EXPECT_EQ(pixelsOf(image, magenta), 0);
    EXPECT_EQ(image.pixelColor(onVault - area.topLeft()), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(onCover - area.topLeft()), green);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(true));

    // A region beside the vault has nothing to paint over.
    result = run(regionRequest(QRect(10, 10, 20, 20)), sensitive);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(false));
}

// With a desktop scale factor of 2, frames, regions and images all stay in the X server's device
// pixels.
TEST_F(PerceptionHelperX11, ScaleFactorTwoKeepsDevicePixels)
{
    const QRect frame = fixtureFrame();
    ASSERT_FALSE(frame.isEmpty());
    const QByteArray screen
        = R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})";
    const QSize screenSize = imageOf(run(screen)).size();
    ASSERT_FALSE(screenSize.isEmpty());

    // The whole screen at its device pixels, with the desktop's factor in the context.
    const auto expectScaledScreen = [&](const HelperResult& result) {
        expectWellFormed(result);
        EXPECT_EQ(imageOf(result).size(), screenSize);
        EXPECT_EQ(dataOf(result)
                      .value(QStringLiteral("context"))
                      .toObject()
                      .value(QStringLiteral("scale_factor"))
                      .toDouble(),
            2.0);
    };
    QProcessEnvironment scaled = harness->helperEnvironment();
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    HelperResult result = run(screen, scaled);
    expectScaledScreen(result);

    // The window's image is as large as its frame in the tree.
    result = run(R"({"app_name":"PerceptionFixture","level":"pixel_perfect"})", scaled);
    expectWellFormed(result);
    const QJsonArray treeFrame = dataOf(result)
                                     .value(QStringLiteral("ax_tree"))
                                     .toObject()
                                     .value(QStringLiteral("frame"))
                                     .toArray();
    ASSERT_EQ(treeFrame.size(), 4);
    EXPECT_EQ(imageOf(result).size(), QSize(treeFrame[2].toInt(), treeFrame[3].toInt()));
    EXPECT_EQ(imageOf(result).size(), QSize(1000, 800));

    // A region in the tree's coordinates is that place on the screen: the red band.
    result = run(regionRequest(QRect(frame.topLeft() + QPoint(100, 50), QSize(200, 100))), scaled);
    expectWellFormed(result);
    const QImage region = imageOf(result);
    ASSERT_EQ(region.size(), QSize(200, 100));
    EXPECT_EQ(region.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(region.pixelColor(199, 99), QColor(255, 0, 0));

    // The same with the desktop's Xft.dpi at 192.
    const QByteArray resources = harness->textProperty(0, "RESOURCE_MANAGER");
    harness->setTextProperty(0, "RESOURCE_MANAGER", resources + "Xft.dpi:\t192\n");
    result = run(screen);
    harness->setTextProperty(0, "RESOURCE_MANAGER", resources);
    expectScaledScreen(result);
}

// An application with a second window and a dialog: every run answers (reading its windows once
// used a list that was already destroyed and crashed about every second run), and tree and
// image come from the same window, the active one, else the largest; the reply says which.
// The case is repeated, and every run of every repetition is checked.
TEST_F(PerceptionHelperX11, SecondWindowAndDialog)
{
    QString failure;
    const qint64 pair = harness->startApplication(
        QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionPair") }
            + windowArguments(
                QStringLiteral("Pair large"), QRect(1150, 60, 600, 500), QStringLiteral("ffff00"))
            + windowArguments(
                QStringLiteral("Pair small"), QRect(1250, 650, 300, 200), QStringLiteral("00ffff"))
            + dialogArguments(
                QStringLiteral("Pair about"), QRect(1150, 880, 250, 150), QStringLiteral("ff8000")),
        true, &failure);
    ASSERT_GT(pair, 0) << failure.toStdString();
    const QByteArray request = R"({"app_name":"PerceptionPair","level":"pixel_perfect"})";
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            return !dataOf(run(R"({"app_name":"PerceptionPair","level":"ax_only"})"))
                        .value(QStringLiteral("ax_tree"))
                        .isNull();
        },
        60000))
        << "the application publishes its tree";

    struct Case
    {
        const char* active;
        QString title;
        QSize size;
        QColor colour;
        bool activeWindow;
    };
    const Case cases[] = {
        { "Pair about", QStringLiteral("Pair about"), QSize(250, 150), QColor(255, 128, 0), true },
        { "Pair small", QStringLiteral("Pair small"), QSize(300, 200), QColor(0, 255, 255), true },
        { nullptr, QStringLiteral("Pair large"), QSize(600, 500), QColor(255, 255, 0), false },
    };
    constexpr int repetitions = 10;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title.toStdString() + ", repetition " + std::to_string(repetition));
            const auto window = c.active ? harness->windowOf(pair, QLatin1String(c.active))
                                         : harness->windowOf(harness->fixturePid());
            ASSERT_TRUE(window && harness->activate(*window));
            // The window may still be painting its colour after it was mapped; the test looks at
            // the screen itself, so the helper runs once per case.
            const QPoint centre = harness->frameOf(*harness->windowOf(pair, c.title)).center();
            EXPECT_TRUE(VorixTest::pollUntil(
                [&] { return harness->screenPixel(centre) == c.colour; }, 60000));
            const HelperResult result = run(request);
            const QJsonObject data = dataOf(result);
            EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true))
                << result.standardOutput.left(300).constData();
            EXPECT_EQ(data.value(QStringLiteral("ax_tree"))
                          .toObject()
                          .value(QStringLiteral("title"))
                          .toString(),
                c.title);
            const QImage image = imageOf(result);
            EXPECT_EQ(image.size(), c.size);
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), c.colour);
            const QJsonObject captured = data.value(QStringLiteral("captured_window")).toObject();
            EXPECT_EQ(captured.value(QStringLiteral("title")).toString(), c.title);
            EXPECT_EQ(captured.value(QStringLiteral("active")), QJsonValue(c.activeWindow));
            EXPECT_EQ(
                captured.value(QStringLiteral("frame")).toArray().at(2).toInt(), c.size.width());
        }
        // The screen and the focused element with the application's windows on the desktop.
        const HelperResult screen
            = run(R"({"target":"screen","level":"glance","include_ax_tree":false})");
        EXPECT_EQ(screen.reply.value(QStringLiteral("ok")), QJsonValue(true));
        const HelperResult focused = run(R"({"target":"focused_element","level":"ax_only"})");
        EXPECT_EQ(focused.reply.value(QStringLiteral("ok")), QJsonValue(true));
    }
}

// An application that shows nothing but a dialog is still found by its name.
TEST_F(PerceptionHelperX11, ApplicationWithOnlyADialog)
{
    QString failure;
    const qint64 pid = harness->startApplication(
        QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionAlone") }
            + dialogArguments(
                QStringLiteral("Alone"), QRect(1300, 300, 300, 200), QStringLiteral("808000")),
        true, &failure);
    ASSERT_GT(pid, 0) << failure.toStdString();
    const QPoint centre = harness->frameOf(*harness->windowOf(pid)).center();
    EXPECT_TRUE(VorixTest::pollUntil(
        [&] { return harness->screenPixel(centre) == QColor(128, 128, 0); }, 60000));
    const HelperResult result
        = run(R"({"app_name":"perceptionalone","level":"pixel_perfect","include_ax_tree":false})");
    EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true))
        << result.standardOutput.left(300).constData();
    EXPECT_EQ(imageOf(result).size(), QSize(300, 200));
}

// An application is found by its desktop-file id, a toolkit's id on its window, and either half
// of its window class, in any case.
TEST_F(PerceptionHelperX11, ApplicationIds)
{
    const auto window = harness->windowOf(harness->fixturePid());
    ASSERT_TRUE(window);
    const QString dataHome = VorixTest::temporaryFolder() + QStringLiteral("/data-home");
    QDir().mkpath(dataHome + QStringLiteral("/applications"));
    QFile entry(dataHome + QStringLiteral("/applications/vorix-fixture-tool.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Fixture Tool\n"
                "StartupWMClass=PerceptionFixture\n");
    entry.close();
    QProcessEnvironment installed = harness->helperEnvironment();
    installed.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);

    // The name is the desktop file's Name, also when the toolkit's id has no desktop file of its
    // own and the file is found through the window class.
    struct Case
    {
        const char* id;
        bool desktopFileInstalled;
        bool withToolkitId;
        const char* reportedId;
        const char* reportedName;
    };
    const Case cases[] = {
        { "vorix-perception-fixture", false, false, "vorix-perception-fixture",
            "PerceptionFixture" },
        { "VORIX-Perception-Fixture", false, false, "vorix-perception-fixture",
            "PerceptionFixture" }, // instance half
        { "PerceptionFixture", false, false, "vorix-perception-fixture",
            "PerceptionFixture" }, // class half
        { "perceptionfixture", false, false, "vorix-perception-fixture", "PerceptionFixture" },
        { "Vorix-Fixture-Tool", true, false, "vorix-fixture-tool",
            "Fixture Tool" }, // the desktop file's id
        { "perceptionfixture", true, false, "vorix-fixture-tool", "Fixture Tool" },
        { "vorix-fixture-tool", true, true, "org.vorix.FixtureTool",
            "Fixture Tool" }, // beside the toolkit's id
        { "org.vorix.fixturetool", true, true, "org.vorix.FixtureTool", "Fixture Tool" },
        { "PerceptionFixture", true, true, "org.vorix.FixtureTool", "Fixture Tool" },
    };
    for (const Case& c : cases) {
        harness->setTextProperty(
            *window, "_GTK_APPLICATION_ID", c.withToolkitId ? "org.vorix.FixtureTool" : "");
        const HelperResult result
            = run(QStringLiteral(R"({"app_bundle_id":"%1","level":"ax_only"})")
                      .arg(QLatin1String(c.id))
                      .toUtf8(),
                c.desktopFileInstalled ? installed : harness->helperEnvironment());
        expectWellFormed(result);
        const QJsonObject context = dataOf(result).value(QStringLiteral("context")).toObject();
        EXPECT_EQ(
            context.value(QStringLiteral("app_bundle_id")).toString(), QLatin1String(c.reportedId))
            << c.id << " " << result.standardOutput.left(300).constData();
        EXPECT_EQ(
            context.value(QStringLiteral("app_name")).toString(), QLatin1String(c.reportedName))
            << c.id;
        // And found by that name.
        if (c.withToolkitId) {
            const HelperResult byName = run(QStringLiteral(R"({"app_name":"%1","level":"ax_only"})")
                                                .arg(QLatin1String(c.reportedName))
                                                .toUtf8(),
                installed);
            EXPECT_EQ(byName.reply.value(QStringLiteral("ok")), QJsonValue(true))
                << byName.standardOutput.left(300).constData();
        }
    }
    harness->setTextProperty(*window, "_GTK_APPLICATION_ID", "");

    HelperResult result = run(R"({"app_bundle_id":"perception","level":"ax_only"})");
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("target_app_not_running"));

    // A huge name is not echoed back whole.
    const QByteArray huge(20 * 1024 * 1024, 'x');
    result = run(R"({"app_name":")" + huge + R"("})");
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("target_app_not_running"));
    EXPECT_LT(result.standardOutput.size(), 4096);
    EXPECT_TRUE(result.reply.value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("20971520 characters")));
}

TEST_F(PerceptionHelperX11, TinyLongEdgeAndInvalidRegions)
{
    HelperResult result
        = run(R"({"target":"screen","max_long_edge_px":1,"format":"png","include_ax_tree":false})");
    expectWellFormed(result);
    EXPECT_EQ(imageOf(result).size(), QSize(1, 1));

    for (const QByteArray& request : {
             QByteArray(R"({"target":"region","include_ax_tree":false})"),
             QByteArray(R"({"target":"region","region":{"x":10,"y":10,"w":0,"h":100}})"),
             QByteArray(R"({"target":"region","region":{"x":10,"y":10,"w":50,"h":-5}})"),
             QByteArray(R"({"target":"region","region":{"x":50000,"y":10,"w":50,"h":50}})"),
         }) {
        result = run(request);
        expectWellFormed(result);
        EXPECT_EQ(
            result.reply.value(QStringLiteral("code")).toString(), QStringLiteral("capture_failed"))
            << request.constData();
        const QString message = result.reply.value(QStringLiteral("error")).toString();
        EXPECT_TRUE(message.contains(QStringLiteral("region is invalid"))) << request.constData();
        EXPECT_FALSE(message.contains(QStringLiteral("transient"))) << request.constData();
    }
}

// A window that other windows hide completely, with no copy of its own pixels, is reported as
// covered, never as a black image.
TEST_F(PerceptionHelperX11, FullyCoveredWindowIsReported)
{
    const QRect frame = fixtureFrame();
    ASSERT_FALSE(frame.isEmpty());
    QString failure;
    ASSERT_TRUE(harness->startCover(QRect(0, 0, frame.right() + 80, frame.bottom() + 80), &failure))
        << failure.toStdString();
    const QPoint corners[] = { frame.topLeft() + QPoint(1, 1), frame.bottomRight() - QPoint(1, 1) };
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            for (const QPoint corner : corners)
                if (imageOf(run(regionRequest(QRect(corner, QSize(1, 1))))).pixelColor(0, 0)
                    != green)
                    return false;
            return true;
        },
        60000))
        << "the cover hides the fixture";

    const HelperResult result
        = run(R"({"app_name":"PerceptionFixture","level":"glance","include_ax_tree":false})");
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("target_window_covered"))
        << result.standardOutput.left(300).constData();
    EXPECT_FALSE(result.reply.value(QStringLiteral("hint")).toString().isEmpty());
}

// Under a compositing manager a window in front may let a sensitive window show through (a window
// opacity below full, an alpha channel, or a rule of the compositor's own that no window tells):
// the sensitive window's whole frame is painted over, under an opaque-looking window too.
TEST_F(PerceptionHelperX11, SensitiveWindowBehindATranslucentOne)
{
    QString failure;
    ASSERT_TRUE(harness->startCompositor(&failure)) << failure.toStdString();
    const std::optional<Vault> vault = startVault(
        *harness, QStringLiteral("Vault — bank.kdbx"), QRect(1250, 120, 500, 400), &failure);
    ASSERT_TRUE(vault) << failure.toStdString();
    const QRect vaultFrame = vault->frame;
    const QRect vaultDecorated = vault->decorated;
    const QRect coverFrame(vaultFrame.left() - 100, vaultFrame.top() + 100, 300, 200);
    const QPoint underCover(vaultFrame.left() + 100, vaultFrame.top() + 200);
    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");

    struct Case
    {
        const char* what;
        QStringList coverArguments;
        bool translucent;
    };
    const Case cases[] = {
        { "window opacity 0.5", { QStringLiteral("--opacity"), QStringLiteral("0.5") }, true },
        { "alpha channel", { QStringLiteral("--alpha") }, true },
        { "opaque", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(harness->startCover(coverFrame, &failure, c.coverArguments))
            << failure.toStdString();
        // What the screen shows under the cover: the vault blended with it, or the cover alone.
        const auto blended = [](QColor seen) {
            return seen.red() > 60 && seen.green() > 60 && seen.blue() > 60 && seen.red() < 200;
        };
        ASSERT_TRUE(VorixTest::pollUntil(
            [&] {
                const QColor seen = harness->screenPixel(underCover);
                return c.translucent ? blended(seen) : seen == green;
            },
            60000))
            << harness->screenPixel(underCover).name().toStdString();

        HelperResult result = run(
            R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})", sensitive);
        QImage image = imageOf(result);
        ASSERT_FALSE(image.isNull()) << result.standardOutput.left(300).constData();
        EXPECT_EQ(unpaintedPixels(image, vaultDecorated), 0);
        EXPECT_EQ(magentaPixels(image), 0);
        if (c.translucent)
            saveScreenshot(image, "perception-sensitive-behind-translucent.png");
        else
            EXPECT_EQ(image.pixelColor(coverFrame.topLeft() + QPoint(10, 100)), green)
                << "beside the vault the cover stays";
        EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(true));

        const QRect area = vaultDecorated.adjusted(-150, -10, 10, 10);
        result = run(regionRequest(area), sensitive);
        image = imageOf(result);
        ASSERT_EQ(image.size(), area.size());
        EXPECT_EQ(unpaintedPixels(image, vaultDecorated.translated(-area.topLeft())), 0);
        EXPECT_EQ(magentaPixels(image), 0);
        harness->stopCover();
    }
}

// A sensitive window that moves again and again while the screen is captured:
// every image that comes back hides it, at whichever place; a capture that never finds it still
// is withheld with an error. Every run is checked.
TEST_F(PerceptionHelperX11, SensitiveWindowMovingDuringCaptures)
{
    struct Case
    {
        int intervalMs;
        bool compositor;
        // A vault that never rests withholds every capture, each after the helper's time for
        // settling: fewer rounds show the same.
        int rounds;
    };
    const Case cases[] = { { 250, false, 6 }, { 20, false, 3 }, { 250, true, 6 } };
    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    const QRect area(1150, 100, 700, 350); // both places of the vault
    const QByteArray screen
        = R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.intervalMs) + " ms"
            + (c.compositor ? " with a compositor" : " without a compositor"));
        QString failure;
        if (c.compositor) {
            ASSERT_TRUE(harness->startCompositor(&failure)) << failure.toStdString();
        }
        const std::optional<Vault> vault = startVault(*harness, QStringLiteral("Vault — bank.kdbx"),
            QRect(1200, 150, 300, 250), &failure,
            { QStringLiteral("--move-every"), QString::number(c.intervalMs),
                QStringLiteral("--no-focus") });
        ASSERT_TRUE(vault) << failure.toStdString();
        // The vault is not the frontmost application (that would withhold every image): it is
        // shown without taking the focus, which stays with the fixture. (When it activated
        // itself, a busy machine could let that come after the fixture's activation.)
        const auto fixtureWindow = harness->windowOf(harness->fixturePid());
        ASSERT_TRUE(fixtureWindow && harness->activate(*fixtureWindow));
        ASSERT_TRUE(VorixTest::pollUntil(
            [&] {
                return harness->screenPixel({ 1350, 275 }) == magenta
                    || harness->screenPixel({ 1650, 275 }) == magenta;
            },
            60000))
            << "the vault is on screen";

        int images = 0;
        for (int i = 0; i < c.rounds; ++i) {
            for (const QByteArray& request : { screen, regionRequest(area) }) {
                const HelperResult result = runPatiently(request, sensitive, patientLimitMs);
                if (result.reply.value(QStringLiteral("ok")).toBool()) {
                    ++images;
                    EXPECT_FALSE(dataOf(result).contains(QStringLiteral("sensitive_app_match")));
                    const QImage image = imageOf(result);
                    EXPECT_FALSE(image.isNull());
                    const qsizetype leaked = magentaPixels(image);
                    EXPECT_EQ(leaked, 0) << request.constData();
                    if (leaked)
                        saveScreenshot(image, "perception-moving-sensitive-leak.png");
                } else {
                    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
                        QStringLiteral("capture_withheld"))
                        << result.standardOutput.left(300).constData();
                }
            }
        }
        if (c.intervalMs >= 250) {
            EXPECT_GT(images, 0) << "a window that rests between moves is captured";
        }
        harness->stopApplications();
        harness->stopCompositor();
    }
}

// A password manager's window (its class on the block list, filled with a marker colour) never
// shows in an image, whoever makes the windows in front of it translucent and whenever it moves,
// restacks, appears, goes or fades out, nor do its tool tips: not in screen and region captures,
// and not in the images of another application's window or focused element. Every image of every
// case is looked at; a capture that cannot be made safe is withheld instead. Where a case needs
// the vault to change at one moment of a capture, the helper is held there while the test
// changes it: the vault never moves, restacks or appears on a timer of its own. Every run also
// proves that its vault was there to leak, or the case fails: the screen's own pixels, read by
// the test with a plain grab while the helper waits to grab them (or, where the screen is frozen
// under a stopped compositor, as the helper starts or after a capture withheld before any grab),
// show it, so a capture that painted nothing over them would too. Pixels the test reads under a
// compositor are read only once it has drawn everything done before, never from a frame it drew
// earlier.
TEST_F(PerceptionHelperX11, ASensitiveWindowNeverReachesThePixels)
{
    enum class Targets { ScreenAndRegion, WindowAndFocusedElement };
    // What the test does to the vault while the helper is held at its checkpoints.
    enum class Hold {
        None,
        // Shows the hidden vault before the first grab and hides it again right after, so it is
        // in the grab but in neither reading around it.
        ShownForTheGrab,
        // Shows the hidden vault before the first grab and leaves it shown: the reading after the
        // grab finds it where the one before found nothing.
        ShownAtTheGrab,
        // Moves the vault over the captured window (from beside it, by its "--away" offset), or
        // raises it over the window from below, before the first grab, and moves it away or
        // lowers it again right after: over the window in the grab, in neither reading around it.
        MovedOverForTheGrab,
        RaisedForTheGrab,
        // Minimises the vault once the helper watches the windows and before it reads them: the
        // compositor is still fading it out when the helper first looks.
        MinimisedAsTheCaptureBegins,
        // The same with the compositor stopped (SIGSTOP) from before the minimise until the
        // helper is done: the screen shows the vault whole for as long as the compositor is
        // late, however long the helper waits.
        MinimisedWhileTheCompositorIsStopped,
        // Minimised just before the helper starts, the compositor stopped as above.
        MinimisedBeforeTheHelperStarts,
        // A window of another class, which the helper reads first, is given the vault's class
        // before the grab (as a toolkit that sets it after mapping).
        ClassSetAfterMapping,
        // Another application's window, which the helper reads first, is closed before the grab,
        // and the vault shows a window with the same id in its place.
        IdReused,
        // Closed (its application gone) just before the helper starts, or once the helper watches
        // the windows and before it first reads them, the compositor stopped from before the
        // close: the screen goes on showing the vault whole where it was.
        ClosedBeforeTheHelperStarts,
        ClosedAsTheCaptureBegins,
        // The same with the vault moved 500 pixels down, out of the captured region.
        MovedBeforeTheHelperStarts,
        MovedAsTheCaptureBegins,
    };
    struct Case
    {
        const char* what;
        QStringList compositor = {}; // program and arguments; none when empty
        QRect vaultFrame = {};
        QStringList vaultArguments = {}; // how the vault moves, restacks or appears
        // A tool tip of the vault at this place, beside its window or without one.
        QRect popup = {};
        bool popupAlone = false;
        // A window over part of the vault, and whether its opacity is set and removed again and
        // again.
        bool cover = false;
        bool opacityFlips = false;
        Hold hold = Hold::None;
        Targets targets;
        int rounds;
        // The vault stays where it is: its whole frame must be painted over in every image.
        bool wholeFramePainted = false;
        // The application the vault's window is started as (its window class).
        QString app = QStringLiteral("PerceptionVault");
        // Instead of an application, a window of the vault's class embedded in the fixture's
        // window (an XEmbed plug), at this place in it, as the innermost of this many windows
        // each inside the one before.
        QRect embedded = {};
        int embeddingDepth = 1;
        // The vault's window rolled up to its title bar, which shows its title.
        bool shaded = false;
        // The vault's window said to be hidden while its window manager's frame still shows it
        // (as some window managers have it while they roll a window up or slide it away).
        bool saysHidden = false;
    };
    const QRect beside(1250, 120, 500, 400);
    // Fading out over twenty seconds: a capture taken while the window fades catches it, however
    // busy the machine.
    const QStringList fading = { QStringLiteral("picom"), QStringLiteral("--backend"),
        QStringLiteral("xrender"), QStringLiteral("--fading"), QStringLiteral("--fade-delta"),
        QStringLiteral("20"), QStringLiteral("--fade-out-step"), QStringLiteral("0.001"),
        QStringLiteral("--config"), QStringLiteral("/dev/null") };
    const QStringList picom = { QStringLiteral("picom"), QStringLiteral("--backend"),
        QStringLiteral("xrender"), QStringLiteral("--config"), QStringLiteral("/dev/null") };
    const QStringList xcompmgr = { QStringLiteral("xcompmgr") };
    const Case cases[] = {
        { .what = "translucency the compositor applies by its own rule",
            .compositor = { QStringLiteral("picom"), QStringLiteral("--backend"),
                QStringLiteral("xrender"), QStringLiteral("--inactive-opacity"),
                QStringLiteral("0.5"), QStringLiteral("--config"), QStringLiteral("/dev/null") },
            .vaultFrame = beside,
            .cover = true,
            .targets = Targets::ScreenAndRegion,
            .rounds = 3,
            .wholeFramePainted = true },
        { .what = "an opacity set and removed again and again, faded by the compositor",
            .compositor = { QStringLiteral("xcompmgr"), QStringLiteral("-fF") },
            .vaultFrame = beside,
            .cover = true,
            .opacityFlips = true,
            .targets = Targets::ScreenAndRegion,
            .rounds = 10,
            .wholeFramePainted = true },
        { .what = "a move over the captured window for the grab, without a compositor",
            .vaultFrame = QRect(1100, 300, 300, 250), // beside the fixture's window
            .vaultArguments = { QStringLiteral("--above"), QStringLiteral("--away"),
                QStringLiteral("-300"), QStringLiteral("0") },
            .hold = Hold::MovedOverForTheGrab,
            .targets = Targets::WindowAndFocusedElement,
            .rounds = 2 },
        { .what = "a restack over the captured window for the grab, without a compositor",
            .vaultFrame = QRect(850, 350, 300, 250), // over the fixture's window's right side
            .hold = Hold::RaisedForTheGrab,
            .targets = Targets::WindowAndFocusedElement,
            .rounds = 2 },
        { .what = "a window mapped between the reading and the grab, without a compositor",
            .vaultFrame = QRect(1300, 650, 400, 250),
            .hold = Hold::ShownAtTheGrab,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a tool tip of the vault beside its window",
            .vaultFrame = QRect(1250, 120, 400, 300),
            .popup = QRect(1450, 460, 300, 60),
            .targets = Targets::ScreenAndRegion,
            .rounds = 2,
            .wholeFramePainted = true },
        { .what = "a tool tip of the vault, which shows no window",
            .popup = QRect(1300, 600, 300, 60),
            .popupAlone = true,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2,
            .wholeFramePainted = true },
        { .what = "a window shown for the grab and hidden before the next reading",
            .vaultFrame = QRect(1300, 650, 400, 250),
            .hold = Hold::ShownForTheGrab,
            .targets = Targets::ScreenAndRegion,
            .rounds = 1 },
        { .what = "a window minimised as the capture begins, faded out by the compositor",
            .compositor = fading,
            .vaultFrame = QRect(260, 120, 300, 100), // on the fixture's red band
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::MinimisedAsTheCaptureBegins,
            .targets = Targets::ScreenAndRegion,
            .rounds = 1 },
        { .what = "a window minimised during the capture while the compositor is stopped",
            .compositor = fading,
            .vaultFrame = QRect(260, 120, 300, 100),
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::MinimisedWhileTheCompositorIsStopped,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a window minimised just before the helper starts, the compositor stopped",
            .compositor = fading,
            .vaultFrame = QRect(260, 120, 300, 100),
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::MinimisedBeforeTheHelperStarts,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a window class set after the window was read",
            .vaultFrame = QRect(1300, 650, 400, 250),
            .hold = Hold::ClassSetAfterMapping,
            .targets = Targets::ScreenAndRegion,
            .rounds = 1,
            .app = QStringLiteral("PerceptionNotes") },
        { .what = "a window id used again by the vault's window",
            .vaultFrame = QRect(1300, 650, 400, 250),
            .hold = Hold::IdReused,
            .targets = Targets::ScreenAndRegion,
            .rounds = 1,
            .app = QStringLiteral("PerceptionNotes") },
        { .what = "a window of the vault embedded in another application's window",
            .targets = Targets::ScreenAndRegion,
            .rounds = 1,
            .wholeFramePainted = true,
            .embedded = QRect(200, 50, 300, 100) }, // over the fixture's red band
        { .what = "a window of the vault embedded in the captured window",
            .targets = Targets::WindowAndFocusedElement,
            .rounds = 1,
            .wholeFramePainted = true,
            .embedded = QRect(200, 50, 300, 100) },
        { .what = "a window of the vault embedded ten windows deep, on a composited screen",
            .compositor = xcompmgr,
            .targets = Targets::ScreenAndRegion,
            .rounds = 1,
            .wholeFramePainted = true,
            .embedded = QRect(200, 50, 300, 100),
            .embeddingDepth = 10 },
        { .what = "a window of the vault embedded ten windows deep in the captured window, on a "
                  "composited screen",
            .compositor = xcompmgr,
            .targets = Targets::WindowAndFocusedElement,
            .rounds = 1,
            .wholeFramePainted = true,
            .embedded = QRect(200, 50, 300, 100),
            .embeddingDepth = 10 },
        { .what = "a window closed just before the helper starts, the compositor stopped",
            .compositor = picom,
            .vaultFrame = QRect(260, 120, 300, 100),
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::ClosedBeforeTheHelperStarts,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a window closed as the capture begins, the compositor stopped",
            .compositor = picom,
            .vaultFrame = QRect(260, 120, 300, 100),
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::ClosedAsTheCaptureBegins,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a window moved just before the helper starts, the compositor stopped",
            .compositor = picom,
            .vaultFrame = QRect(260, 120, 300, 100),
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::MovedBeforeTheHelperStarts,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a window moved as the capture begins, the compositor stopped",
            .compositor = picom,
            .vaultFrame = QRect(260, 120, 300, 100),
            .vaultArguments = { QStringLiteral("--above") },
            .hold = Hold::MovedAsTheCaptureBegins,
            .targets = Targets::ScreenAndRegion,
            .rounds = 2 },
        { .what = "a window rolled up to its title bar",
            .vaultFrame = QRect(1300, 650, 400, 250),
            .targets = Targets::ScreenAndRegion,
            .rounds = 1,
            .wholeFramePainted = true,
            .shaded = true },
        { .what = "a window said to be hidden while its frame still shows",
            .vaultFrame = QRect(1300, 650, 400, 250),
            .targets = Targets::ScreenAndRegion,
            .rounds = 1,
            .wholeFramePainted = true,
            .saysHidden = true },
    };
    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    const auto fixtureWindow = harness->windowOf(harness->fixturePid());
    ASSERT_TRUE(fixtureWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString failure;
        if (!c.compositor.isEmpty()) {
            ASSERT_TRUE(
                harness->startCompositor(&failure, c.compositor.first(), c.compositor.mid(1)))
                << failure.toStdString();
        }
        QStringList vaultArguments
            = QStringList { QStringLiteral("--no-focus") } + c.vaultArguments;
        if (!c.popup.isEmpty())
            vaultArguments += popupArguments(c.popup, QStringLiteral("ff00ff"));
        Vault vault;
        // The outermost of the embedded windows, which takes the others with it.
        quint32 embedding = 0;
        if (!c.embedded.isEmpty()) {
            quint32 host = *fixtureWindow;
            QRect place = c.embedded;
            for (int level = 1; level <= c.embeddingDepth; ++level) {
                const bool innermost = level == c.embeddingDepth;
                host = harness->embedWindow(host, place, innermost ? magenta : QColor(Qt::gray),
                    innermost ? QByteArray("PerceptionVault\0PerceptionVault\0", 32)
                              : QByteArray());
                place = QRect(QPoint(), place.size());
                if (level == 1)
                    embedding = host;
            }
            vault.window = host;
            vault.frame = vault.decorated = harness->frameOf(vault.window);
            ASSERT_TRUE(VorixTest::pollUntil(
                [&] { return harness->screenPixel(vault.frame.center()) == magenta; }, 60000))
                << "the embedded window is on screen";
        } else if (c.popupAlone) {
            vault.pid = harness->startApplication(
                QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionVault") }
                    + vaultArguments,
                false, &failure);
            ASSERT_GT(vault.pid, 0) << failure.toStdString();
        } else {
            // The window that another's id comes back as starts as the other application's.
            const std::optional<Vault> started
                = startVault(*harness, QStringLiteral("Vault — alice@bank.example"), c.vaultFrame,
                    &failure, vaultArguments, c.app,
                    c.hold == Hold::IdReused ? QStringLiteral("00ffff") : QStringLiteral("ff00ff"));
            ASSERT_TRUE(started) << failure.toStdString();
            vault = *started;
            if (c.shaded) {
                ASSERT_TRUE(harness->shade(vault.window));
                ASSERT_TRUE(VorixTest::pollUntil(
                    [&] {
                        vault.decorated = harness->decoratedFrameOf(vault.window);
                        return vault.decorated.height() < vault.frame.height();
                    },
                    60000))
                    << "rolled up";
            }
            if (c.saysHidden)
                harness->setStates(vault.window, { QByteArrayLiteral("_NET_WM_STATE_HIDDEN") });
        }
        const QRect vaultFrame = vault.frame;
        const QRect vaultDecorated = vault.decorated;
        ASSERT_TRUE(harness->activate(*fixtureWindow)) << "the vault is not the frontmost";
        if (!c.popup.isEmpty()) {
            ASSERT_TRUE(VorixTest::pollUntil(
                [&] { return harness->screenPixel(c.popup.center()) == magenta; }, 60000))
                << "the tool tip is on screen";
        }
        if (c.cover) {
            // An ordinary window, not the active one, over part of the vault: the compositor
            // shows the vault through it.
            const QRect coverFrame(vaultFrame.left() - 100, vaultFrame.top() + 100, 300, 200);
            ASSERT_TRUE(harness->startCover(coverFrame, &failure)) << failure.toStdString();
            ASSERT_TRUE(harness->activate(*fixtureWindow));
            std::optional<quint32> coverWindow;
            ASSERT_TRUE(VorixTest::pollUntil(
                [&] { return (coverWindow = harness->windowOf(harness->coverPid())).has_value(); },
                60000))
                << "the window manager lists the cover";
            const QPoint underCover(vaultFrame.left() + 100, vaultFrame.top() + 200);
            if (c.opacityFlips) {
                // Shown opaque first (once the compositor has faded it in), then flipping.
                ASSERT_TRUE(VorixTest::pollUntil(
                    [&] { return harness->screenPixel(underCover) == green; }, 60000));
                harness->startOpacityFlips(*coverWindow);
            }
            ASSERT_TRUE(VorixTest::pollUntil(
                [&] {
                    const QColor seen = harness->screenPixel(underCover);
                    return seen != green && seen.green() > 60 && seen.red() > 60;
                },
                60000))
                << "the vault shows through the cover on the screen: "
                << harness->screenPixel(underCover).name().toStdString();
        }

        QList<QByteArray> requests;
        QRect marked = vaultDecorated | c.popup; // where the vault's pixels are
        const QRect area = marked.adjusted(-150, -30, 30, 30);
        const QRect fixtureFrame = harness->frameOf(*fixtureWindow);
        if (c.targets == Targets::ScreenAndRegion)
            requests = { R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})",
                regionRequest(area) };
        else
            requests = {
                R"({"app_name":"PerceptionFixture","level":"pixel_perfect","include_ax_tree":false})",
                R"({"target":"focused_element","level":"pixel_perfect","include_ax_tree":false})"
            };
        // Shown or hidden, and on the screen so, before a held capture changes it; with `signal`,
        // the vault is asked by it to show or hide, again now and then (a request its timer took
        // together with another is lost). A compositor's frame from before a change, which a
        // compositor just continued still shows, says nothing.
        const auto vaultShown = [&](bool shown, int signal = 0) {
            QElapsedTimer asked;
            return VorixTest::pollUntil(
                [&] {
                    if (signal && (!asked.isValid() || asked.elapsed() > 2000)) {
                        ::kill(pid_t(vault.pid), signal);
                        asked.start();
                    }
                    return harness->isViewable(vault.window) == shown && harness->screenCaughtUp()
                        && (harness->screenPixel(vaultFrame.center()) == magenta) == shown;
                },
                // A compositor fades the vault in step by step, slowly on a busy machine.
                60000);
        };
        const auto minimise = [&] {
            ::kill(pid_t(vault.pid), SIGUSR1);
            EXPECT_TRUE(VorixTest::pollUntil(
                [&] { return !harness->isViewable(harness->topLevelOf(vault.window)); }, 60000))
                << "minimised, frame and all";
        };
        const bool closed = c.hold == Hold::ClosedBeforeTheHelperStarts
            || c.hold == Hold::ClosedAsTheCaptureBegins;
        const bool moved
            = c.hold == Hold::MovedBeforeTheHelperStarts || c.hold == Hold::MovedAsTheCaptureBegins;
        const bool hiddenBeforeTheRun
            = c.hold == Hold::ShownForTheGrab || c.hold == Hold::ShownAtTheGrab;
        const bool compositorStopped = c.hold == Hold::MinimisedWhileTheCompositorIsStopped
            || c.hold == Hold::MinimisedBeforeTheHelperStarts || closed || moved;
        const auto close = [&] {
            ::kill(pid_t(vault.pid), SIGKILL);
            EXPECT_TRUE(VorixTest::pollUntil(
                [&] { return harness->frameOf(vault.window).isEmpty(); }, 60000))
                << "closed";
        };
        const auto move = [&](bool away) {
            // Asked again now and then: the place asked for is absolute, and a request the
            // vault's timer took together with another is not lost.
            QElapsedTimer asked;
            EXPECT_TRUE(VorixTest::pollUntil(
                [&] {
                    if (!asked.isValid() || asked.elapsed() > 1000) {
                        ::kill(pid_t(vault.pid), away ? SIGRTMIN + 1 : SIGRTMIN + 2);
                        asked.start();
                    }
                    return (harness->frameOf(vault.window).topLeft() != vaultFrame.topLeft())
                        == away;
                },
                60000))
                << (away ? "moved away" : "moved back");
        };
        // Over the captured window (moved there, or raised) or not, and the screen showing it so
        // where its "--away" offset puts it in the window: its pixels, or the window's own again.
        const QPoint overTheWindow = vaultFrame.topLeft() + QPoint(50, 50)
            + (c.hold == Hold::MovedOverForTheGrab ? QPoint(-300, 0) : QPoint());
        const auto putOverTheWindow = [&](bool over) {
            if (c.hold == Hold::MovedOverForTheGrab)
                move(over);
            QElapsedTimer asked;
            return VorixTest::pollUntil(
                [&] {
                    if (c.hold == Hold::RaisedForTheGrab
                        && (!asked.isValid() || asked.elapsed() > 2000)) {
                        ::kill(pid_t(vault.pid), over ? SIGRTMIN + 3 : SIGRTMIN + 4);
                        asked.start();
                    }
                    return (harness->screenPixel(overTheWindow) == magenta) == over;
                },
                60000);
        };
        // The vault as the screen shows it, read by the test: the pixels a capture would hold
        // if it painted nothing over them.
        const auto shownOnTheScreen = [&](const QByteArray& request) {
            if (c.targets == Targets::WindowAndFocusedElement)
                return magentaPixels(harness->grabScreen(fixtureFrame));
            const QRect rect = request == requests.first() ? marked : area;
            const QImage raw = harness->grabScreen(rect);
            return c.hold == Hold::MinimisedAsTheCaptureBegins || compositorStopped
                ? pixelsOtherThanTheBand(raw, vaultDecorated.translated(-rect.topLeft()))
                : c.shaded ? unpaintedPixels(raw, vaultDecorated.translated(-rect.topLeft()))
                           : magentaTintedPixels(raw);
        };
        // Whether the stopped compositor goes on once the helper waits for its frame (every
        // other run: the others show that a capture it never draws for is withheld), and what
        // the screen showed of the vault in this run.
        bool resumeAtFrame = false;
        const QByteArray* running = nullptr;
        qsizetype shownThisRun = 0;
        const QByteArray firstClass = harness->textProperty(vault.window, "WM_CLASS");
        const auto atCheckpoint = [&](const QByteArray& step, int count) {
            if (step == "frame" && count == 1 && resumeAtFrame)
                ::kill(pid_t(harness->compositorPid()), SIGCONT);
            if (c.hold == Hold::ClosedAsTheCaptureBegins && step == "reading")
                close();
            if (c.hold == Hold::MovedAsTheCaptureBegins && step == "reading")
                move(true);
            if (hiddenBeforeTheRun && step == "grab" && count == 1) {
                ::kill(pid_t(vault.pid), SIGUSR2);
                EXPECT_TRUE(vaultShown(true)) << "shown for the grab";
            } else if ((c.hold == Hold::MovedOverForTheGrab || c.hold == Hold::RaisedForTheGrab)
                && step.startsWith("grab") && count == 1) {
                EXPECT_TRUE(putOverTheWindow(step == "grab"))
                    << (step == "grab" ? "over the window for the grab" : "away again after it");
            } else if (c.hold == Hold::MinimisedAsTheCaptureBegins && step == "grab"
                && count == 1) {
                // The fade stands still while the helper grabs and the test looks.
                EXPECT_TRUE(harness->stopCompositorOutsideAGrab());
            } else if (c.hold == Hold::MinimisedAsTheCaptureBegins && step == "grabbed"
                && count == 1) {
                ::kill(pid_t(harness->compositorPid()), SIGCONT);
            } else if (c.hold == Hold::ShownForTheGrab && step == "grabbed" && count == 1) {
                ::kill(pid_t(vault.pid), SIGRTMIN);
                EXPECT_TRUE(VorixTest::pollUntil(
                    [&] { return harness->windowsOf(vault.pid).isEmpty(); }, 60000))
                    << "hidden before the next reading";
            } else if ((c.hold == Hold::MinimisedAsTheCaptureBegins
                           || c.hold == Hold::MinimisedWhileTheCompositorIsStopped)
                && step == "reading") {
                minimise();
            } else if (c.hold == Hold::ClassSetAfterMapping && step == "grab" && count == 1) {
                harness->setTextProperty(
                    vault.window, "WM_CLASS", QByteArray("PerceptionVault\0PerceptionVault\0", 32));
            } else if (c.hold == Hold::IdReused && step == "grab" && count == 1) {
                // The other application goes, and with it its connection to the X server.
                ::kill(pid_t(vault.pid), SIGKILL);
                EXPECT_TRUE(VorixTest::pollUntil(
                    [&] { return harness->frameOf(vault.window).isEmpty(); }, 60000));
                const quint32 closed = vault.window;
                vault.pid = harness->startApplicationReusingIdsOf(closed,
                    QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionVault"),
                        QStringLiteral("--no-focus") }
                        + windowArguments(QStringLiteral("Vault — alice@bank.example"),
                            c.vaultFrame, QStringLiteral("ff00ff")),
                    &failure);
                ASSERT_GT(vault.pid, 0) << failure.toStdString();
                vault.window = harness->windowOf(vault.pid).value_or(0);
                EXPECT_EQ(vault.window, closed)
                    << "the X server gave the vault's window the closed window's id";
                EXPECT_TRUE(VorixTest::pollUntil(
                    [&] { return harness->screenPixel(vaultFrame.center()) == magenta; }, 60000))
                    << "the vault shows where the closed window was";
            }
            if (step == "grab" && count == 1)
                shownThisRun = std::max(shownThisRun, shownOnTheScreen(*running));
        };
        int images = 0;
        int painted = 0;
        QImage lastPainted;
        qint64 longest = 0;
        // Why each capture was withheld, for a case that wants every image.
        QStringList withheld;
        for (int round = 0; round < c.rounds; ++round) {
            for (const QByteArray& request : requests) {
                HelperResult result;
                running = &request;
                shownThisRun = 0;
                resumeAtFrame = compositorStopped && round % 2 == 1;
                // As much time as a busy machine needs, where the case wants an image; a capture
                // the stopped compositor never draws for is withheld within the program's own.
                QProcessEnvironment environment = sensitive;
                if (!compositorStopped || resumeAtFrame)
                    environment.insert(QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"),
                        QString::number(patientLimitMs));
                if (c.hold == Hold::None) {
                    result = X11Harness::runHeldHelper(request, environment, atCheckpoint);
                    expectWellFormed(result);
                    shownThisRun = std::max(shownThisRun, shownOnTheScreen(request));
                } else {
                    if (c.hold == Hold::IdReused && (round > 0 || request != requests.first())) {
                        // The other application again, in the place of the last run's vault.
                        harness->stopApplications();
                        const std::optional<Vault> other
                            = startVault(*harness, QStringLiteral("Notes"), c.vaultFrame, &failure,
                                { QStringLiteral("--no-focus") }, c.app, QStringLiteral("00ffff"));
                        ASSERT_TRUE(other) << failure.toStdString();
                        vault = *other;
                    } else if (c.hold == Hold::ClassSetAfterMapping) {
                        harness->setTextProperty(vault.window, "WM_CLASS", firstClass);
                    } else if (closed && (round > 0 || request != requests.first())) {
                        // The vault again, in the place of the one closed.
                        harness->stopApplications();
                        const std::optional<Vault> again
                            = startVault(*harness, QStringLiteral("Vault — alice@bank.example"),
                                c.vaultFrame, &failure, vaultArguments);
                        ASSERT_TRUE(again) << failure.toStdString();
                        vault = *again;
                    } else if (moved && (round > 0 || request != requests.first())) {
                        move(false);
                    }
                    if (c.hold == Hold::MovedOverForTheGrab || c.hold == Hold::RaisedForTheGrab) {
                        ASSERT_TRUE(putOverTheWindow(false)) << "away from the captured window";
                    } else if (c.hold != Hold::IdReused) {
                        // Shown for the compositor's fade to begin from, hidden for the flash.
                        ASSERT_TRUE(vaultShown(
                            !hiddenBeforeTheRun, hiddenBeforeTheRun ? SIGRTMIN : SIGUSR2));
                    }
                    if (compositorStopped) {
                        ASSERT_TRUE(harness->stopCompositorOutsideAGrab())
                            << "the compositor did not draw what was done, or held the X server "
                               "whenever it was stopped";
                    }
                    if (c.hold == Hold::MinimisedBeforeTheHelperStarts)
                        minimise();
                    if (c.hold == Hold::ClosedBeforeTheHelperStarts)
                        close();
                    if (c.hold == Hold::MovedBeforeTheHelperStarts)
                        move(true);
                    // What the stopped compositor shows as the helper starts is what a capture
                    // that painted nothing would hold.
                    if (compositorStopped)
                        shownThisRun = std::max(shownThisRun, shownOnTheScreen(request));
                    result = X11Harness::runHeldHelper(request, environment, atCheckpoint);
                    // A capture withheld before any grab: the stopped compositor still shows what
                    // it showed then.
                    if (compositorStopped && !resumeAtFrame)
                        shownThisRun = std::max(shownThisRun, shownOnTheScreen(request));
                    if (compositorStopped)
                        ::kill(pid_t(harness->compositorPid()), SIGCONT);
                    expectWellFormed(result);
                }
                EXPECT_GT(shownThisRun, 0)
                    << request.constData() << ", round " << round
                    << ": the screen did not show the vault, so nothing could have leaked";
                longest = std::max(longest, result.elapsedMs);
                if (!result.reply.value(QStringLiteral("ok")).toBool()) {
                    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
                        QStringLiteral("capture_withheld"))
                        << request.constData() << " "
                        << result.standardOutput.left(300).constData();
                    withheld << QStringLiteral("round %1, after %2 ms: %3")
                                    .arg(round)
                                    .arg(result.elapsedMs)
                                    .arg(result.reply.value(QStringLiteral("error")).toString());
                    continue;
                }
                const QImage image = imageOf(result);
                ASSERT_FALSE(image.isNull()) << result.standardOutput.left(300).constData();
                ++images;
                if (dataOf(result).value(QStringLiteral("redaction_applied")).toBool())
                    ++painted;
                const QPoint origin = c.targets == Targets::WindowAndFocusedElement
                    ? fixtureFrame.topLeft()
                    : request == requests.first() ? QPoint()
                                                  : area.topLeft();
                // A fading vault is its frame blended with the red band beneath it.
                const qsizetype marker
                    = c.hold == Hold::MinimisedAsTheCaptureBegins || compositorStopped
                    ? pixelsOtherThanTheBand(image, vaultDecorated.translated(-origin))
                    : magentaPixels(image);
                EXPECT_EQ(marker, 0) << request.constData();
                qsizetype unpainted = 0;
                if (c.wholeFramePainted) {
                    for (const QRect& part : { vaultDecorated, c.popup })
                        unpainted += unpaintedPixels(image, part.translated(-origin));
                    EXPECT_EQ(unpainted, 0) << request.constData();
                }
                if (marker || unpainted)
                    saveScreenshot(image, "perception-sensitive-window-leak.png");
                else if (dataOf(result).value(QStringLiteral("redaction_applied")).toBool()
                    || c.hold != Hold::None)
                    lastPainted = image;
            }
        }
        saveScreenshot(lastPainted,
            QByteArray("perception-sensitive-never-" + QByteArray::number(&c - cases) + ".png")
                .constData());
        // The helper stops trying once its time is up; on a quiet machine no capture here takes
        // 4 s (bench/perception-capture-bench measures that), on a busy one starting the helper
        // alone may take seconds. A run that waits on something unbounded takes far longer.
        EXPECT_LT(longest, patientLimitMs + 20000) << "the longest capture, in milliseconds";
        // Not everything withheld, and the vault was in the way of some of the images (a
        // vault that was gone by the grab leaves nothing to paint).
        EXPECT_GT(images, 0);
        if (c.hold == Hold::None) {
            EXPECT_GT(painted, 0);
        }
        if (c.wholeFramePainted) {
            EXPECT_EQ(images, c.rounds * requests.size())
                << "a vault that stands still is no reason to withhold:\n"
                << withheld.join(u'\n').toStdString();
        }
        harness->stopOpacityFlips();
        harness->stopApplications();
        harness->stopCover();
        harness->stopCompositor();
        if (embedding)
            harness->destroyWindow(embedding);
    }
}

// Popups that say nothing of whose they are, flashed hundreds of times a second far from the
// captured area, are no reason to withhold a capture; over the captured area they are, and the
// reply says what happened, not that a sensitive application's window moved.
// A compositing manager that runs again after a pause (stopped, or starved on a busy machine)
// may first draw a frame it composed before it read what changed: the first frame drawn after a
// capture asked for one is not yet the screen as it is. Here the stopped compositor still shows
// the vault where it stood before it moved away; a late copy of that frame is drawn as the
// capture asks for its frame, and the compositor runs again only once a further one is asked for.
TEST_F(PerceptionHelperX11, AFrameComposedBeforeTheChangesIsNotTakenForTheScreen)
{
    QString failure;
    ASSERT_TRUE(harness->startCompositor(&failure, QStringLiteral("picom"),
        { QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"),
            QStringLiteral("/dev/null") }))
        << failure.toStdString();
    const std::optional<Vault> vault = startVault(*harness,
        QStringLiteral("Vault — alice@bank.example"), QRect(260, 120, 300, 100), &failure,
        { QStringLiteral("--no-focus"), QStringLiteral("--above") });
    ASSERT_TRUE(vault) << failure.toStdString();
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] { return harness->screenPixel(vault->frame.center()) == magenta; }, 60000));
    ASSERT_TRUE(harness->stopCompositorOutsideAGrab())
        << "the compositor held the X server whenever it was stopped";
    // Asked again now and then: a request the vault's timer took together with another is lost.
    QElapsedTimer asked;
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            if (!asked.isValid() || asked.elapsed() > 1000) {
                ::kill(pid_t(vault->pid), SIGRTMIN + 1);
                asked.start();
            }
            return harness->frameOf(vault->window).top() > vault->frame.top();
        },
        60000))
        << "moved away";
    const QRect area = vault->decorated.adjusted(-150, -30, 30, 30);
    // What a capture would hold if it took the frame it saw first.
    ASSERT_GT(magentaPixels(harness->grabScreen(area)), 0)
        << "the stopped compositor still shows the vault where it was";

    QProcessEnvironment environment = withSensitive("  - PerceptionVault\n");
    environment.insert(
        QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QString::number(patientLimitMs));
    const HelperResult result = X11Harness::runHeldHelper(
        regionRequest(area), environment, [&](const QByteArray& step, int count) {
            if (step == "frame asked" && count == 1)
                harness->redrawTheCompositorsLastFrame(area);
            else if (step == "frame asked" && count == 2)
                ::kill(pid_t(harness->compositorPid()), SIGCONT);
        });
    ::kill(pid_t(harness->compositorPid()), SIGCONT);
    expectWellFormed(result);
    ASSERT_TRUE(result.reply.value(QStringLiteral("ok")).toBool())
        << result.standardOutput.left(300).constData();
    const QImage image = imageOf(result);
    EXPECT_EQ(magentaPixels(image), 0);
    saveScreenshot(image, "perception-late-compositor-frame.png");
}

TEST_F(PerceptionHelperX11, OwnerlessPopupsWithholdOnlyWhereTheyShow)
{
    const QRect popups(1700, 900, 100, 40);
    harness->startPopupFlashes(popups);
    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    const HelperResult far
        = runPatiently(regionRequest(QRect(100, 100, 300, 200)), sensitive, patientLimitMs);
    const HelperResult over = run(regionRequest(popups.adjusted(-50, -50, 50, 50)), sensitive);
    harness->stopPopupFlashes();
    EXPECT_TRUE(far.reply.value(QStringLiteral("ok")).toBool())
        << far.standardOutput.left(300).constData();
    EXPECT_EQ(
        over.reply.value(QStringLiteral("code")).toString(), QStringLiteral("capture_withheld"))
        << over.standardOutput.left(300).constData();
    EXPECT_TRUE(over.reply.value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("do not tell which application")))
        << over.standardOutput.left(300).constData();
}

// Popups that say nothing of whose they are, shown and gone over the screen by the hundred
// thousand once the helper watches the windows, leave it more events to read than a capture's
// time allows: the capture is still answered within that time (withheld, or an image once they
// are gone), for a reading stops at the deadline too, and a window already gone is not asked
// about. (A storm of hundreds a second over a whole capture does the same on a slower desktop.)
TEST_F(PerceptionHelperX11, AStormOfPopupsIsAnsweredWithinTheCaptureTime)
{
    qint64 stormMs = 0;
    const HelperResult screen
        = X11Harness::runHeldHelper(R"({"target":"screen","level":"read","include_ax_tree":false})",
            withSensitive("  - PerceptionVault\n"), [&](const QByteArray& step, int) {
                if (step != "reading")
                    return;
                QElapsedTimer clock;
                clock.start();
                harness->flashPopups(QRect(1700, 900, 100, 40), 200000);
                stormMs = clock.elapsed();
            });
    expectWellFormed(screen);
    EXPECT_TRUE(screen.reply.value(QStringLiteral("ok")).toBool()
        || screen.reply.value(QStringLiteral("code")).toString()
            == QStringLiteral("capture_withheld"))
        << screen.standardOutput.left(300).constData();
    // The capture's own time is 2.5 s; starting the helper on a busy machine may take seconds
    // more. Reading every event of the storm one by one takes far longer.
    EXPECT_LT(screen.elapsedMs - stormMs, 20000) << "the storm took " << stormMs << " ms";
}

// A client that holds a grab of the X server (a compositing manager stopped inside one) leaves
// every request of every other client waiting for ever. Wherever that finds the helper, from
// before its start to the middle of its reading of the windows, it still answers within its
// time that the capture was withheld and why.
TEST_F(PerceptionHelperX11, AServerHeldByAnotherClientIsAnsweredWithinTheCaptureTime)
{
    const QByteArray screen = R"({"target":"screen","level":"read","include_ax_tree":false})";
    struct Case
    {
        const char* what;
        // The checkpoint at which the server is held; before the helper starts when none.
        const char* heldAt;
    };
    const Case cases[] = {
        { "held before the helper starts", nullptr },
        { "held as the helper reads the windows", "reading" },
        { "held as the helper grabs the screen", "grab" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.heldAt)
            harness->holdServer();
        const HelperResult result = X11Harness::runHeldHelper(
            screen, harness->helperEnvironment(), [&](const QByteArray& step, int count) {
                if (c.heldAt && step == c.heldAt && count == 1)
                    harness->holdServer();
            });
        harness->releaseServer();
        expectWellFormed(result);
        EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
            QStringLiteral("capture_withheld"))
            << result.standardOutput.left(300).constData();
        EXPECT_TRUE(result.reply.value(QStringLiteral("error"))
                        .toString()
                        .contains(QStringLiteral("X server stopped answering")))
            << result.standardOutput.left(300).constData();
        // Starting the helper on a busy machine may take seconds; a helper that waits on the
        // server is never answered (the harness gives up on it after 30 s).
        EXPECT_LT(result.elapsedMs, 20000);
    }
}

// A window on a workspace that is not shown is not minimised, and the reply says which it is.
TEST_F(PerceptionHelperX11, WindowOnAnotherWorkspace)
{
    QString failure;
    const qint64 pid = harness->startApplication(
        QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionAway") }
            + windowArguments(
                QStringLiteral("Away"), QRect(1300, 300, 300, 200), QStringLiteral("0080ff")),
        true, &failure);
    ASSERT_GT(pid, 0) << failure.toStdString();
    const auto window = harness->windowOf(pid);
    ASSERT_TRUE(window);
    const QByteArray request
        = R"({"app_name":"PerceptionAway","level":"glance","include_ax_tree":false})";
    ASSERT_TRUE(harness->moveToWorkspace(*window, 1));
    HelperResult result = run(request);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("target_window_on_other_workspace"))
        << result.standardOutput.left(300).constData();
    EXPECT_TRUE(result.reply.value(QStringLiteral("hint"))
                    .toString()
                    .contains(QStringLiteral("workspace")));
    ASSERT_TRUE(harness->moveToWorkspace(*window, 0));
    result = run(request);
    EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true))
        << result.standardOutput.left(300).constData();
}

// The focused element lies behind hundreds of other elements of its window: the search still
// reaches it.
TEST_F(PerceptionHelperX11, FocusedElementBehindACrowd)
{
    QString failure;
    const qint64 pid = harness->startApplication(
        QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionCrowd"),
            QStringLiteral("--crowd"), QStringLiteral("10"), QStringLiteral("--field") }
            + windowArguments(
                QStringLiteral("Crowd"), QRect(1100, 60, 700, 900), QStringLiteral("c0c0c0")),
        true, &failure);
    ASSERT_GT(pid, 0) << failure.toStdString();
    const auto window = harness->windowOf(pid);
    ASSERT_TRUE(window && harness->activate(*window));
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            return !dataOf(run(R"({"app_name":"PerceptionCrowd","level":"ax_only"})"))
                        .value(QStringLiteral("ax_tree"))
                        .isNull();
        },
        60000))
        << "the application publishes its tree";
    const HelperResult result = run(R"({"target":"focused_element","level":"ax_only"})");
    const QJsonObject tree = dataOf(result).value(QStringLiteral("ax_tree")).toObject();
    EXPECT_EQ(tree.value(QStringLiteral("title")).toString(), QStringLiteral("Deep field"))
        << result.standardOutput.left(300).constData();
}

// An application that scales itself (Qt with QT_SCALE_FACTOR=2) reports its tree in logical
// pixels; the reply gives the tree in the device pixels of the image, so a region built from a
// tree frame captures that place.
TEST_F(PerceptionHelperX11, SelfScaledApplicationsTreeMatchesItsImage)
{
    QString failure;
    const qint64 pid = harness->startApplication(
        QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionScaled") }
            + windowArguments(
                QStringLiteral("Scaled"), QRect(500, 250, 300, 200), QStringLiteral("8000ff")),
        true, &failure, { QStringLiteral("QT_SCALE_FACTOR=2") });
    ASSERT_GT(pid, 0) << failure.toStdString();
    const auto window = harness->windowOf(pid);
    ASSERT_TRUE(window);
    const QRect frame = harness->frameOf(*window);
    ASSERT_EQ(frame.size(), QSize(600, 400)) << "the application scaled itself";
    const QColor violet(128, 0, 255);
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] { return harness->screenPixel(frame.center()) == violet; }, 60000));
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            return !dataOf(run(R"({"app_name":"PerceptionScaled","level":"ax_only"})"))
                        .value(QStringLiteral("ax_tree"))
                        .isNull();
        },
        60000))
        << "the application publishes its tree";

    const HelperResult result = run(R"({"app_name":"PerceptionScaled","level":"pixel_perfect"})");
    const QJsonObject data = dataOf(result);
    const QJsonArray treeFrame
        = data.value(QStringLiteral("ax_tree")).toObject().value(QStringLiteral("frame")).toArray();
    ASSERT_EQ(treeFrame.size(), 4) << result.standardOutput.left(300).constData();
    EXPECT_EQ(QRect(treeFrame[0].toInt(), treeFrame[1].toInt(), treeFrame[2].toInt(),
                  treeFrame[3].toInt()),
        frame);
    EXPECT_EQ(imageOf(result).size(), frame.size());
    EXPECT_EQ(data.value(QStringLiteral("captured_window"))
                  .toObject()
                  .value(QStringLiteral("frame"))
                  .toArray(),
        treeFrame);

    // The label in the window's corner: 10 x 10 logical pixels, 20 x 20 on the screen.
    QJsonArray labelFrame;
    forEachNode(
        data.value(QStringLiteral("ax_tree")).toObject(), 0, [&](const QJsonObject& node, int) {
            if (node.value(QStringLiteral("role")).toString() == QLatin1String("label"))
                labelFrame = node.value(QStringLiteral("frame")).toArray();
        });
    EXPECT_EQ(labelFrame, (QJsonArray { frame.x(), frame.y(), 20, 20 }))
        << QJsonDocument(labelFrame).toJson(QJsonDocument::Compact).constData() << " in "
        << QJsonDocument(treeFrame).toJson(QJsonDocument::Compact).constData();

    // A region taken from the tree's frame is the window.
    const QImage region = imageOf(
        run(regionRequest(QRect(treeFrame[0].toInt() + 100, treeFrame[1].toInt() + 100, 50, 50))));
    ASSERT_EQ(region.size(), QSize(50, 50));
    EXPECT_EQ(region.pixelColor(25, 25), violet);
}
