// The helper program end to end on a real X server, accessibility bus and window manager, looking
// at the fixture window.
#include "X11Harness.h"

#include "support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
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
    HelperResult run(const QByteArray& request)
    {
        return X11Harness::runHelper(request, harness->helperEnvironment());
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
        = X11Harness::runHelper(R"({"app_name":"PerceptionFixture","level":"read"})", environment);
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

    HelperResult result = X11Harness::runHelper(fixtureTree, environment);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("accessibility_permission_required"));
    EXPECT_TRUE(
        result.reply.value(QStringLiteral("hint")).toString().contains(QStringLiteral("at-spi")));

    // With a screenshot the run still succeeds, without the tree.
    result = X11Harness::runHelper(R"({"app_name":"PerceptionFixture"})", environment);
    expectWellFormed(result);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("tcc_accessibility")), QJsonValue(false));
    EXPECT_TRUE(dataOf(result).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(imageOf(result).size(), QSize(1000, 800));
}

TEST_F(PerceptionHelperX11, AssistiveTechnologiesSwitchedOff)
{
    ASSERT_TRUE(harness->setAssistiveTechnologies(false));
    const HelperResult result = run(fixtureTree);
    const HelperResult withImage = run(R"({"app_name":"PerceptionFixture"})");
    ASSERT_TRUE(harness->setAssistiveTechnologies(true));

    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("accessibility_permission_required"));
    EXPECT_TRUE(result.reply.value(QStringLiteral("hint"))
                    .toString()
                    .contains(QStringLiteral("IsEnabled")));
    expectWellFormed(withImage);
    EXPECT_EQ(dataOf(withImage).value(QStringLiteral("tcc_accessibility")), QJsonValue(false));
    EXPECT_TRUE(dataOf(withImage).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_FALSE(withImage.standardOutput.contains("hello fixture"));
}

TEST_F(PerceptionHelperX11, NoDisplay)
{
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    HelperResult result
        = X11Harness::runHelper(R"({"target":"screen","include_ax_tree":false})", environment);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(),
        QStringLiteral("screen_recording_permission_required"));

    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-vorix-test"));
    result = X11Harness::runHelper(R"({"target":"screen","include_ax_tree":false})", environment);
    expectWellFormed(result);
    EXPECT_EQ(
        result.reply.value(QStringLiteral("code")).toString(), QStringLiteral("capture_failed"));
    EXPECT_TRUE(
        result.reply.value(QStringLiteral("hint")).toString().contains(QStringLiteral("X11")));

    // The tree needs no display.
    result = X11Harness::runHelper(R"({"target":"screen","level":"ax_only"})", environment);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true));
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

TEST_F(PerceptionHelperX11, HungApplicationStillGetsAReply)
{
    const qint64 pid = harness->fixturePid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGSTOP);
    const HelperResult result = run(R"({"app_name":"PerceptionFixture","level":"glance"})");
    ::kill(pid_t(pid), SIGCONT);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("ok")), QJsonValue(true));
    EXPECT_LT(result.elapsedMs, 9000) << "the caller gives a capture 10 seconds";
    EXPECT_EQ(imageOf(result).width(), 800);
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
