// The helper program end to end on a real X server, accessibility bus and window manager, looking
// at the fixture window.
#include "PerceptionDesktop.h"

#include "Helpers/PerceptionHelper/HelperError.h"

#include "support/Screenshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <csignal>
#include <functional>

using namespace PerceptionTest;
using Perception::HelperError;

namespace {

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

const QByteArray fixtureTree = R"({"app_name":"PerceptionFixture","level":"ax_only"})";

} // namespace

TEST_F(PerceptionHelperX11, TreeLimitsAndRedaction)
{
    const HelperResult result = runPatiently(fixtureTree);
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
    const HelperResult result = runPatiently(R"({"target":"focused_element","level":"ax_only"})");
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
    result = runPatiently(R"({"app_name":"perceptionfixture"})");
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
    result = runPatiently(fixtureTree);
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
    const HelperResult published = runPatiently(fixtureTree);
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
    const QJsonArray frame = dataOf(runPatiently(fixtureTree))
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
    result = runPatiently(
        R"({"app_name":"PerceptionFixture","level":"pixel_perfect"})", scaled, patientLimitMs);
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
            return !dataOf(runPatiently(R"({"app_name":"PerceptionPair","level":"ax_only"})"))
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
            const HelperResult result = runPatiently(request);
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
        const HelperResult focused
            = runPatiently(R"({"target":"focused_element","level":"ax_only"})");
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
        const HelperResult result = run(
            QStringLiteral(R"({"app_bundle_id":"%1","level":"ax_only","include_ax_tree":false})")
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
            const HelperResult byName = run(
                QStringLiteral(R"({"app_name":"%1","level":"ax_only","include_ax_tree":false})")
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

// Popups that say nothing of whose they are, flashed hundreds of times a second far from the
// captured area, are no reason to withhold a capture; over the captured area they are, and the
// reply says what happened, not that a sensitive application's window moved. Besides the
// flashes, which a busy machine may starve, a burst of them comes at every grab of the helper.
TEST_F(PerceptionHelperX11, OwnerlessPopupsWithholdOnlyWhereTheyShow)
{
    const QRect popups(1700, 900, 100, 40);
    harness->startPopupFlashes(popups);
    QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    const auto burstAtEveryGrab = [&](const QByteArray& step, int) {
        if (step == "grab")
            harness->flashPopups(popups, 20);
    };
    const HelperResult over = X11Harness::runHeldHelper(
        regionRequest(popups.adjusted(-50, -50, 50, 50)), sensitive, burstAtEveryGrab);
    sensitive.insert(
        QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QString::number(patientLimitMs));
    const HelperResult far = X11Harness::runHeldHelper(
        regionRequest(QRect(100, 100, 300, 200)), sensitive, burstAtEveryGrab);
    harness->stopPopupFlashes();
    expectWellFormed(far);
    expectWellFormed(over);
    EXPECT_TRUE(far.reply.value(QStringLiteral("ok")).toBool()) << answerOf(far);
    EXPECT_EQ(over.reply.value(QStringLiteral("error")).toString(),
        HelperError::unknownWindowsAppearing().message)
        << answerOf(over);
}

// Popups that say nothing of whose they are, shown and gone over the screen by the hundred
// thousand once the helper watches the windows, leave it more events to read than a capture's
// time allows: the capture still ends within that time (withheld, or an image once they are
// gone), for a reading stops at the deadline too, and a window already gone is not asked about.
// (A storm of hundreds a second over a whole capture does the same on a slower desktop.) The
// capture is given the program's own time, set here for the bound below, well below what reading
// the whole storm takes (about ten seconds on a quiet machine). The storm lasts as long as the
// server takes to show 800,000 popups, or four capture times where the machine is too busy for
// that: reading what the server showed in that time takes the helper about as long again, and a
// storm of minutes would leave the helper more to take in before its capture than a test waits.
// The capture's time is the one the helper tells on its own clock, whatever it took to start the
// helper. On a machine too busy for the X server to answer the helper within that time, the
// helper says so within that time instead, and no capture ended to be timed; a screen too slow
// to read in that time is said to be so.
TEST_F(PerceptionHelperX11, AStormOfPopupsIsAnsweredWithinTheCaptureTime)
{
    constexpr qint64 limitMs = 2500;
    QProcessEnvironment environment = withSensitive("  - PerceptionVault\n");
    environment.insert(QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QString::number(limitMs));
    const HelperResult screen
        = X11Harness::runHeldHelper(R"({"target":"screen","level":"read","include_ax_tree":false})",
            environment, [&](const QByteArray& step, int) {
                if (step == "reading")
                    harness->flashPopups(QRect(1700, 900, 100, 40), 800000, 4 * limitMs);
            });
    expectWellFormed(screen);
    // Withheld, it says what happened: windows came and went faster than they could be read,
    // or such windows kept appearing over the screen.
    if (!screen.reply.value(QStringLiteral("ok")).toBool()) {
        const QString error = screen.reply.value(QStringLiteral("error")).toString();
        if (error == HelperError::displayNotAnswering().message)
            return;
        EXPECT_TRUE(withheldForABusyMachine(screen, limitMs)
            || error == HelperError::unknownWindowsAppearing().message)
            << answerOf(screen);
    }
    // A reading stops within one step of the deadline.
    ASSERT_TRUE(screen.captureMs) << answerOf(screen);
    EXPECT_LT(*screen.captureMs, 2 * limitMs);
}

// A client that holds a grab of the X server (a compositing manager stopped inside one) leaves
// every request of every other client waiting for ever; a server the machine is too busy to run
// answers no one for as long. Wherever either finds the helper, from before its start to the
// middle of its reading of the windows or its grab, it still answers within its capture's time
// that the capture was withheld, and names another program holding the server only when it saw
// one: the server answered others while the helper waited. A server stopped (SIGSTOP) stands for
// one too busy to answer; held before the helper starts, the helper cannot even connect, and sees
// no more than that. The test build of the program is given the capture's time, and the test
// counts it from the moment the server is held or stopped: an answer comes after that time and
// the moment the helper takes to write it, never twice as late. Held before the helper starts,
// the helper's own start on this machine counts too: measured first, as the time an unheld run
// takes to reach its first checkpoint.
TEST_F(PerceptionHelperX11, AServerHeldOrStalledIsAnsweredWithinTheCaptureTimeForWhatWasSeen)
{
    const QByteArray screen = R"({"target":"screen","level":"read","include_ax_tree":false})";
    constexpr qint64 limitMs = 3000;
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.insert(QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QString::number(limitMs));
    QElapsedTimer started;
    qint64 startMs = -1;
    started.start();
    X11Harness::runHeldHelper(screen, environment, [&](const QByteArray&, int) {
        if (startMs < 0)
            startMs = started.elapsed();
    });
    ASSERT_GE(startMs, 0) << "the helper reached its first checkpoint";
    const qint64 serverPid = server->processId();
    ASSERT_GT(serverPid, 0);
    enum class Stall { HeldByAClient, Stopped };
    struct Case
    {
        const char* what;
        Stall stall;
        // The checkpoint at which the server stalls; before the helper starts when none.
        const char* at;
        HelperError answer;
    };
    const Case cases[] = {
        { "held by a client before the helper starts", Stall::HeldByAClient, nullptr,
            HelperError::displayNotAnswering() },
        { "held by a client as the helper reads the windows", Stall::HeldByAClient, "reading",
            HelperError::displayHeld() },
        { "held by a client as the helper grabs the screen", Stall::HeldByAClient, "grab",
            HelperError::displayHeld() },
        { "stopped as the helper reads the windows", Stall::Stopped, "reading",
            HelperError::displayNotAnswering() },
        { "stopped as the helper grabs the screen", Stall::Stopped, "grab",
            HelperError::displayNotAnswering() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer stalled;
        bool stopped = false;
        const auto stall = [&] {
            if (c.stall == Stall::HeldByAClient)
                harness->holdServer();
            else
                stopped = X11Harness::stopProcess(serverPid);
            stalled.start();
        };
        const auto goOn = qScopeGuard([&] {
            if (c.stall == Stall::HeldByAClient)
                harness->releaseServer();
            else
                ::kill(pid_t(serverPid), SIGCONT);
        });
        if (!c.at)
            stall();
        const HelperResult result = X11Harness::runHeldHelper(
            screen, environment, [&](const QByteArray& step, int count) {
                if (c.at && step == c.at && count == 1)
                    stall();
            });
        const qint64 answeredAfterMs = stalled.isValid() ? stalled.elapsed() : -1;
        expectWellFormed(result);
        ASSERT_TRUE(stalled.isValid()) << "the helper reached where the server stalls";
        ASSERT_TRUE(c.stall != Stall::Stopped || stopped) << "the server was stopped";
        EXPECT_EQ(answerOf(result), c.answer.message.toStdString());
        EXPECT_EQ(result.reply.value(QStringLiteral("code")).toString(), c.answer.code);
        EXPECT_LT(answeredAfterMs, (c.at ? 0 : startMs) + 2 * limitMs);
    }
}

// The X session ends under the helper (its server killed) at any moment of a run: as the helper
// connects, while it starts Qt on the server, while it reads the windows or grabs the screen. It
// still answers with one line of JSON and nothing else, with exit status 0, and a capture it could
// not finish says so: never no answer at all (Qt and Xlib end a process whose server went away
// with an abort, a crash or exit(1) and a note on standard error). Each round has a server of its
// own, killed at a random moment within the time a whole run on such a server takes here.
TEST_F(PerceptionHelperX11, AServerEndingAtAnyMomentOfARunStillGetsOneAnswer)
{
    const QByteArray screen = R"({"target":"screen","level":"read","include_ax_tree":false})";
    const QProcessEnvironment environment = harness->helperEnvironment();
    QString failure;
    // How long a whole run takes on a fresh server: the rounds end the server within it.
    VorixTest::PrivateXServer measured;
    ASSERT_TRUE(measured.start(QSize(1280, 800), &failure)) << failure.toStdString();
    const HelperResult whole
        = X11Harness::runWhileTheServerEnds(screen, environment, measured, 600000);
    expectWellFormed(whole);
    ASSERT_TRUE(whole.reply.value(QStringLiteral("ok")).toBool()) << answerOf(whole);
    const int runMs = int(std::max<qint64>(whole.elapsedMs, 50));
    // What a run can tell of a server gone: that it went, that there was none to start with,
    // or (ended by a library before it saw the server go) that the run ended early. Never a
    // cause it did not see, such as a compositing manager that did not draw.
    const QStringList answersOfAServerGone
        = { HelperError::displayGone().message, HelperError::captureFailed().message,
              HelperError::screenCaptureUnavailable().message,
              HelperError::helperEndedEarly().message };
    int failed = 0;
    for (int round = 0; round < 40; ++round) {
        VorixTest::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(1280, 800), &failure)) << failure.toStdString();
        const int afterMs = int(QRandomGenerator::global()->bounded(runMs + 1));
        SCOPED_TRACE(::testing::Message() << "round " << round << ", server killed after "
                                          << afterMs << " ms of a " << runMs << " ms run");
        const HelperResult result
            = X11Harness::runWhileTheServerEnds(screen, environment, server, afterMs);
        expectWellFormed(result);
        if (result.reply.value(QStringLiteral("ok")).toBool())
            continue;
        ++failed;
        EXPECT_TRUE(answersOfAServerGone.contains(
            result.reply.value(QStringLiteral("error")).toString()))
            << answerOf(result);
    }
    // The server went away under most of the runs, not after them all.
    EXPECT_GT(failed, 0);
}

// Connecting to the X server reads the X authority through libXau, whose file-name lookup keeps
// one buffer for the whole process: two threads of the helper connecting at once write into each
// other's freed buffer. The helper makes one connection at a time, also to a server that answers
// none (held by another client from before the helper starts), and still answers within its
// capture's time that the capture was withheld.
TEST_F(PerceptionHelperX11, TheHelperConnectsToTheServerOneConnectionAtATime)
{
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.insert(QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QStringLiteral("2000"));
    int mostAtOnce = 0;
    const HelperResult result = X11Harness::runOnASilentServer(
        R"({"target":"screen","level":"read","include_ax_tree":false})", environment, &mostAtOnce);
    expectWellFormed(result);
    EXPECT_EQ(result.reply.value(QStringLiteral("error")).toString(),
        HelperError::displayNotAnswering().message)
        << answerOf(result);
    EXPECT_EQ(mostAtOnce, 1);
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
            return !dataOf(runPatiently(R"({"app_name":"PerceptionCrowd","level":"ax_only"})"))
                        .value(QStringLiteral("ax_tree"))
                        .isNull();
        },
        60000))
        << "the application publishes its tree";
    const HelperResult result = runPatiently(R"({"target":"focused_element","level":"ax_only"})");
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
            return !dataOf(runPatiently(R"({"app_name":"PerceptionScaled","level":"ax_only"})"))
                        .value(QStringLiteral("ax_tree"))
                        .isNull();
        },
        60000))
        << "the application publishes its tree";

    const HelperResult result
        = runPatiently(R"({"app_name":"PerceptionScaled","level":"pixel_perfect"})");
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
