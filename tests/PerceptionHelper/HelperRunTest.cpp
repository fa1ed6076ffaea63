/*
 * Runs the perception helper from request bytes to JSON reply against a scripted desktop and
 * accessibility service. The fixture builds an editor with a readable tree and a password vault in
 * front of it; a test then alters that state, sends a request and checks the reply together with
 * what the fakes recorded, such as the window grabbed or the number of availability checks.
 * Changes to the fakes last from one request to the next within a test, so the order of the steps
 * matters. The cases cover choosing the target, withholding sensitive content, detail levels, tree
 * status and error codes.
 */
#include "Helpers/PerceptionHelper/HelperRun.h"

#include "FakeBackends.h"
#include "support/Screenshot.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Perception;
using PerceptionTest::FakeAccessibility;
using PerceptionTest::FakeDesktop;
using PerceptionTest::FakeNode;

namespace {

constexpr qint64 editorPid = 100;
constexpr qint64 vaultPid = 200;

// A desktop with an editor (a rich tree) and a password vault, the vault in front.
class PerceptionHelperRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last field marks a regular application; `ResolvesApplicationsById` sets it to false
        // for one that must yield to a regular one of the same id.
        const RunningApplication editor { editorPid, QStringLiteral("org.example.Editor"),
            QStringLiteral("Editor"), true };
        const RunningApplication vault { vaultPid, QStringLiteral("org.keepassxc.KeePassXC"),
            QStringLiteral("KeePassXC"), true };
        desktop.applications = { editor, vault };
        desktop.frontmost = vault;
        // The vault is listed first because it is in front. The two booleans after each frame say
        // that the window is on screen and that it is a regular one; the active flag that may
        // follow is left at its default here.
        desktop.windowList = {
            { 2, vaultPid, QRect(0, 0, 800, 600), true, true },
            { 1, editorPid, QRect(100, 100, 1500, 1000), true, true },
        };

        // The window is not a child of the application node made below: the helper reaches it
        // through the backend's window calls. Frame, document and five buttons make seven nodes,
        // the count `LevelsAndImageParameters` expects.
        auto window = FakeNode::make(QStringLiteral("frame"), QStringLiteral("Editor — notes.txt"));
        auto document
            = window->add(FakeNode::make(QStringLiteral("text"), QStringLiteral("Document")));
        document->value = QStringLiteral("A paragraph of text that is long enough to count.");
        for (int i = 0; i < 5; ++i)
            window->add(
                FakeNode::make(QStringLiteral("push button"), QStringLiteral("Button %1").arg(i)));
        // The order is root, main window, first window, focused element. Main and first are one
        // node here, which the fake's window list reports once.
        accessibility.apps.insert(
            editorPid, { FakeNode::make(QStringLiteral("application")), window, window, document });
        accessibility.apps.insert(vaultPid,
            { FakeNode::make(QStringLiteral("application"), QStringLiteral("KeePassXC")), nullptr,
                nullptr, nullptr });

        // The environment keeps plain pointers to the fixture's members, so later edits to
        // `desktop` and `accessibility` reach the next request without setting it up again.
        environment.accessibility = &accessibility;
        environment.desktop = &desktop;
        environment.configSources
            = { QString(), QString(), QStringLiteral(":/perception-sensitive-apps.yaml") };
        // A fixed moment keeps the replies independent of the day on which the tests run.
        environment.now = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    }

    // Clears the diagnostics first, so that a check on them sees only what the latest request
    // wrote.
    QJsonObject run(const QByteArray& input)
    {
        diagnostics.clear();
        return runHelper(input, environment, &diagnostics);
    }
    static QJsonObject data(const QJsonObject& reply)
    {
        return reply.value(QStringLiteral("data")).toObject();
    }
    static QString code(const QJsonObject& reply)
    {
        return reply.value(QStringLiteral("code")).toString();
    }
    // Takes the part of the data URL after the comma and decodes it, so the size is that of the
    // real encoded image. A reply with a null image gives an empty string, hence a null QImage and
    // a size of 0 by 0.
    static QSize imageSize(const QJsonObject& reply)
    {
        const QString url = data(reply).value(QStringLiteral("image")).toString();
        return QImage::fromData(QByteArray::fromBase64(url.mid(url.indexOf(u',') + 1).toLatin1()))
            .size();
    }

    FakeDesktop desktop;
    FakeAccessibility accessibility;
    HelperEnvironment environment;
    QByteArray diagnostics;
};

} // namespace

TEST_F(PerceptionHelperRun, TargetRules)
{
    // Empty input is a request that names no target, not a malformed one, so nothing is written to
    // the diagnostics. The unknown target below gives the same code but does leave a decode error.
    EXPECT_EQ(code(run(QByteArray())), QStringLiteral("target_required"));
    EXPECT_TRUE(diagnostics.isEmpty());

    EXPECT_EQ(code(run(R"({"target":"frontmost_window","app_name":"Editor"})")),
        QStringLiteral("target_required"));
    EXPECT_TRUE(diagnostics.startsWith("[vorix-perception-helper] decode error: "));
    EXPECT_TRUE(diagnostics.endsWith('\n'));

    EXPECT_EQ(
        code(run(R"({"app_bundle_id":"","app_name":""})")), QStringLiteral("target_required"));

    // The name is matched without regard to case or surrounding white space, and the newline
    // arrives as a JSON escape. The vault is still in front, so grabbing window 1 shows that the
    // name decided, not the focus.
    QJsonObject reply = run(R"({"app_name":"  editor\n"})");
    EXPECT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(data(reply)
                  .value(QStringLiteral("context"))
                  .toObject()
                  .value(QStringLiteral("app_bundle_id"))
                  .toString(),
        QStringLiteral("org.example.Editor"));
    EXPECT_EQ(desktop.grabbedWindow, 1u);

    // An "app" target with neither id nor name is reported as an application that is not running,
    // with a placeholder where the identifier would stand.
    reply = run(R"({"target":"app"})");
    EXPECT_EQ(code(reply), QStringLiteral("target_app_not_running"));
    EXPECT_TRUE(reply.value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("identifier <unspecified>.")));
    reply = run(R"({"target":"app","app_bundle_id":"","app_name":"Editor"})");
    EXPECT_TRUE(reply.value(QStringLiteral("ok")).toBool())
        << "an empty id falls through to the name";
    // When both are given and neither matches, the error names the id rather than the name.
    reply = run(R"({"app_bundle_id":"org.missing.App","app_name":"Nope"})");
    EXPECT_TRUE(reply.value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("identifier org.missing.App.")));
}

TEST_F(PerceptionHelperRun, ResolvesApplicationsById)
{
    // Put at the head of the list with the editor's own id and name, so that taking the first
    // match would give 300. The regular editor, pid 100, has to win all the same.
    const RunningApplication helperWindow { 300, QStringLiteral("org.example.Editor"),
        QStringLiteral("Editor"), false };
    desktop.applications.prepend(helperWindow);
    EXPECT_EQ(resolveTargetApp(desktop, QStringLiteral(" org.example.Editor "), std::nullopt)->pid,
        editorPid);
    // Gives -1 when nothing matches, so a failed lookup shows up as a wrong pid instead of
    // dereferencing an empty optional.
    const auto pidByName = [&](const QString& name) {
        const auto app = resolveTargetApp(desktop, std::nullopt, name);
        return app ? app->pid : -1;
    };
    EXPECT_EQ(pidByName(QStringLiteral("editor")), editorPid)
        << "by name too, a regular application goes first";
    // After the prepend above, index 1 is the regular editor. With it gone only the non-regular
    // entry carries the id, and it becomes an acceptable match.
    desktop.applications.removeAt(1);
    EXPECT_EQ(
        resolveTargetApp(desktop, QStringLiteral("org.example.Editor"), std::nullopt)->pid, 300);
    EXPECT_EQ(pidByName(QStringLiteral("editor")), 300)
        << "an application that shows only dialogs is found by its name";
    // An id of nothing but spaces is empty once trimmed and must match no application.
    EXPECT_FALSE(resolveTargetApp(desktop, QStringLiteral("  "), std::nullopt));

    // Either half of the window class and another desktop-file id name it too, in any case; an
    // exact id goes first.
    desktop.applications[0].otherIds = { QStringLiteral("editor-main"), QStringLiteral("Editor") };
    // Pid 300 also answers to "Editor" through its other ids, and stands earlier in the list. The
    // exact, case-sensitive id "editor" of pid 400 must still beat that looser match.
    const RunningApplication other { 400, QStringLiteral("editor"), QStringLiteral("Other"), true };
    desktop.applications.append(other);
    for (const char* id : { "EDITOR-MAIN", "editor-main", "org.example.editor" })
        EXPECT_EQ(resolveTargetApp(desktop, QString::fromLatin1(id), std::nullopt)->pid, 300) << id;
    EXPECT_EQ(resolveTargetApp(desktop, QStringLiteral("editor"), std::nullopt)->pid, 400);
    // Ids are compared whole: "edit" is a prefix of several of them and finds nothing.
    EXPECT_FALSE(resolveTargetApp(desktop, QStringLiteral("edit"), std::nullopt));
}

// An identifier echoed in an error is cut when huge, and never carries half a surrogate pair
// (a JSON escape may give one alone): the reply stays valid UTF-8.
TEST_F(PerceptionHelperRun, HugeIdentifiersAreNotEchoedWhole)
{
    // The escapes are a high surrogate alone, a low one alone, and two in the wrong order, which
    // form no pair either. Each must come out as the replacement character.
    for (const QByteArray& name : { QByteArray(R"(\ud800vault)"), QByteArray(R"(vault\udfff)"),
             QByteArray(R"(\udc00\ud800)") }) {
        const QJsonObject reply = run(R"({"app_name":")" + name + R"("})");
        EXPECT_EQ(code(reply), QStringLiteral("target_app_not_running"));
        const QString message = reply.value(QStringLiteral("error")).toString();
        EXPECT_TRUE(message.contains(QChar::ReplacementCharacter)) << name.constData();
        EXPECT_TRUE(std::none_of(message.cbegin(), message.cend(), [](QChar c) {
            return c.isSurrogate();
        })) << name.constData();
        const QByteArray bytes = serializeReply(reply);
        // Decoding turns invalid UTF-8 into replacement characters, which encode to other bytes
        // than the ones read. Getting the same bytes back therefore shows that the reply was
        // valid.
        EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes) << "valid UTF-8";
    }
    // A pair that belongs together is kept.
    EXPECT_TRUE(run(R"({"app_name":"vault \ud83d\udd11"})")
                    .value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("vault 🔑.")));

    // The message must stay below 600 characters while still stating the full length of 5000, so a
    // reader can tell that the name was cut. The short name below is echoed unchanged.
    const QString name(5000, u'n');
    const QJsonObject reply = run(QStringLiteral(R"({"app_name":"%1"})").arg(name).toUtf8());
    EXPECT_EQ(code(reply), QStringLiteral("target_app_not_running"));
    const QString message = reply.value(QStringLiteral("error")).toString();
    EXPECT_LT(message.size(), 600);
    EXPECT_TRUE(message.contains(QStringLiteral("5000 characters")));
    EXPECT_TRUE(run(R"({"app_name":"Ghost"})")
                    .value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("identifier Ghost.")));
}

TEST_F(PerceptionHelperRun, SensitiveWindowsBehindOthersArePaintedOver)
{
    // The vault is not frontmost: the screen is captured, with the vault's window painted over.
    desktop.frontmost = desktop.applications.first();
    // The vault's window lies behind the editor's, and the two overlap from (200, 200) to (400,
    // 400). The redaction is reported without `sensitive_app_match`, which is kept for a capture
    // withheld as a whole.
    desktop.windowList = {
        { 1, editorPid, QRect(0, 0, 400, 400), true, true, true },
        { 2, vaultPid, QRect(200, 200, 800, 600), true, true },
    };
    QJsonObject d = data(run(R"({"target":"screen","level":"pixel_perfect"})"));
    EXPECT_FALSE(d.value(QStringLiteral("image")).isNull());
    EXPECT_EQ(d.value(QStringLiteral("redaction_applied")), QJsonValue(true));
    EXPECT_FALSE(d.contains(QStringLiteral("sensitive_app_match")));
    // The vault's window ends at x 1000 and y 800, so a region starting at (2000, 1500) misses it
    // and needs no painting over.
    d = data(run(R"({"target":"region","region":{"x":2000,"y":1500,"w":10,"h":10}})"));
    EXPECT_EQ(d.value(QStringLiteral("redaction_applied")), QJsonValue(false));

    // A list entry written as the window class blocks it as well.
    desktop.applications[1].bundleId = QStringLiteral("org.example.Vault");
    // The main id no longer matches the shipped list, only the other id does. The reply names the
    // id that matched, not the application's main one.
    desktop.applications[1].otherIds = { QStringLiteral("keepassxc") };
    desktop.frontmost = desktop.applications[1];
    d = data(run(R"({"target":"screen"})"));
    EXPECT_EQ(d.value(QStringLiteral("sensitive_bundle_id")), QStringLiteral("keepassxc"));
    EXPECT_TRUE(d.value(QStringLiteral("image")).isNull());
}

TEST_F(PerceptionHelperRun, TreeAndImageComeFromTheSameWindow)
{
    // The nodes' frames and titles agree with those of the desktop windows below, which lets the
    // helper pair a window on screen with its tree.
    auto large = FakeNode::make(QStringLiteral("frame"), QStringLiteral("Large"));
    large->frame = ElementFrame { 100, 100, 1500, 1000 };
    auto small = FakeNode::make(QStringLiteral("frame"), QStringLiteral("Small"));
    small->frame = ElementFrame { 50, 50, 300, 200 };
    auto& editor = accessibility.apps[editorPid];
    editor.windows = { small, large };
    // The main window stays "Small" in both rounds. When "Large" is the window captured, its tree
    // must be read even though the accessibility service calls the other one the main window.
    editor.mainWindow = small;
    desktop.windowList = {
        { 1, editorPid, QRect(100, 100, 1500, 1000), true, true, false, QStringLiteral("Large") },
        { 3, editorPid, QRect(50, 50, 300, 200), true, true, false, QStringLiteral("Small") },
    };
    struct Case
    {
        bool smallActive;
        const char* title;
        quint64 window;
    };
    for (const Case c : { Case { true, "Small", 3 }, Case { false, "Large", 1 } }) {
        // Making window 3 active moves both picture and tree to "Small"; with no window active,
        // both come from window 1.
        desktop.windowList[1].active = c.smallActive;
        const QJsonObject d = data(run(R"({"app_name":"Editor","level":"read"})"));
        EXPECT_EQ(desktop.grabbedWindow, c.window) << c.title;
        EXPECT_EQ(d.value(QStringLiteral("ax_tree")).toObject().value(QStringLiteral("title")),
            QLatin1String(c.title));
        const QJsonObject window = d.value(QStringLiteral("captured_window")).toObject();
        EXPECT_EQ(window.value(QStringLiteral("title")), QLatin1String(c.title));
        EXPECT_EQ(window.value(QStringLiteral("active")), QJsonValue(c.smallActive));
    }
    // Without a matching frame or title, an active window stands for the active one.
    desktop.windowList[1] = { 3, editorPid, QRect(0, 0, 320, 200), true, true, true };
    EXPECT_EQ(data(run(R"({"app_name":"Editor","level":"ax_only"})"))
                  .value(QStringLiteral("ax_tree"))
                  .toObject()
                  .value(QStringLiteral("title")),
        QStringLiteral("Small"));
}

TEST_F(PerceptionHelperRun, ScreenTargetTestsTheFrontmostApplication)
{
    // The id of the editor is sent on purpose: for a screen it does not choose what is tested. The
    // vault in front decides, so the reply describes the vault.
    const QJsonObject reply = run(R"({"target":"screen","app_bundle_id":"org.example.Editor"})");
    ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    const QJsonObject d = data(reply);
    EXPECT_TRUE(d.value(QStringLiteral("image")).isNull());
    EXPECT_TRUE(d.value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(d.value(QStringLiteral("sensitive_app_match")), QJsonValue(true));
    EXPECT_EQ(d.value(QStringLiteral("sensitive_bundle_id")).toString(),
        QStringLiteral("org.keepassxc.KeePassXC"));
    // Withholding the whole image counts as redaction as well, although nothing was painted over.
    EXPECT_EQ(d.value(QStringLiteral("redaction_applied")), QJsonValue(true));
    EXPECT_EQ(d.value(QStringLiteral("context"))
                  .toObject()
                  .value(QStringLiteral("app_bundle_id"))
                  .toString(),
        QStringLiteral("org.keepassxc.KeePassXC"));
    // The sensitive application is recognised before any pixels are read, not by discarding an
    // image afterwards.
    EXPECT_EQ(desktop.grabs, 0);
}

TEST_F(PerceptionHelperRun, SensitiveApplicationWithholdsImageAndTree)
{
    // The vault is reached in two ways: by its id, and as the application that holds the focused
    // element because it is in front. Asking for the highest level of detail does not lift the
    // block.
    for (const QByteArray& request : { QByteArray(R"({"app_bundle_id":"org.keepassxc.KeePassXC"})"),
             QByteArray(R"({"target":"focused_element","level":"pixel_perfect"})") }) {
        const QJsonObject d = data(run(request));
        EXPECT_TRUE(d.value(QStringLiteral("image")).isNull()) << request.constData();
        EXPECT_TRUE(d.value(QStringLiteral("ax_tree")).isNull());
        EXPECT_EQ(d.value(QStringLiteral("ax_node_count")).toInteger(), 0);
        EXPECT_EQ(d.value(QStringLiteral("sensitive_app_match")), QJsonValue(true));
    }
    EXPECT_EQ(desktop.grabs, 0);

    // The environment's file adds to the shipped list.
    const QString added = VorixTest::temporaryFolder() + QStringLiteral("/added.yaml");
    QFile file(added);
    file.open(QIODevice::WriteOnly);
    // Windows line ends and a trailing wildcard are used on purpose: the pattern must match
    // `org.example.Editor` with no carriage return left in it.
    file.write("bundle_id_blocklist:\r\n  - org.example.*\r\n");
    // Closing writes out what QFile still buffers; the helper opens the file by its path and would
    // otherwise find it incomplete.
    file.close();
    environment.configSources.environmentFile = added;
    const QJsonObject d = data(run(R"({"app_name":"Editor"})"));
    EXPECT_EQ(d.value(QStringLiteral("sensitive_bundle_id")).toString(),
        QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(d.value(QStringLiteral("ax_tree")).isNull());
}

TEST_F(PerceptionHelperRun, LevelsAndImageParameters)
{
    // With no level given, the tree of seven nodes is rich enough for "glance". Its long edge is
    // limited to 800, so 1500 by 1000 is scaled by 800/1500 and becomes 800 by 533.
    QJsonObject reply = run(R"({"app_name":"Editor"})");
    EXPECT_EQ(data(reply).value(QStringLiteral("level_used")).toString(), QStringLiteral("glance"));
    EXPECT_EQ(imageSize(reply), QSize(800, 533));
    EXPECT_EQ(data(reply).value(QStringLiteral("ax_node_count")).toInteger(), 7);

    // Without a tree "auto" reads more pixels.
    reply = run(R"({"app_name":"Editor","include_ax_tree":false})");
    EXPECT_EQ(data(reply).value(QStringLiteral("level_used")).toString(), QStringLiteral("read"));
    EXPECT_EQ(imageSize(reply), QSize(1500, 1000));

    reply = run(R"({"app_name":"Editor","level":"pixel_perfect","max_long_edge_px":0})");
    EXPECT_TRUE(data(reply)
                    .value(QStringLiteral("image"))
                    .toString()
                    .startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_EQ(imageSize(reply), QSize(1500, 1000));

    // An unknown format falls back to JPEG at this level. A negative limit, like the zero above,
    // means no scaling, so even "glance" keeps the full 1500 by 1000.
    reply = run(R"({"app_name":"Editor","level":"glance","format":"gif","max_long_edge_px":-3})");
    EXPECT_TRUE(data(reply)
                    .value(QStringLiteral("image"))
                    .toString()
                    .startsWith(QStringLiteral("data:image/jpeg;base64,")));
    EXPECT_EQ(imageSize(reply), QSize(1500, 1000));

    // "ax_only" takes no screenshot even when asked and never looks at the display.
    desktop.availabilityChecks = 0;
    reply = run(R"({"app_name":"Editor","level":"ax_only","include_image":true})");
    EXPECT_TRUE(data(reply).value(QStringLiteral("image")).isNull());
    EXPECT_FALSE(data(reply).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(desktop.availabilityChecks, 0);
}

TEST_F(PerceptionHelperRun, ReplyShape)
{
    // Asking for a caption still gives a null one, and permission to steal the focus changes
    // nothing that is checked here.
    const QJsonObject reply
        = run(R"({"app_name":"Editor","include_caption":true,"allow_focus_steal":true})");
    const QJsonObject d = data(reply);
    EXPECT_TRUE(d.value(QStringLiteral("caption")).isNull());
    EXPECT_EQ(d.value(QStringLiteral("cache_hit")), QJsonValue(false));
    EXPECT_EQ(d.value(QStringLiteral("tcc_screen_recording")), QJsonValue(true));
    EXPECT_EQ(d.value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
    EXPECT_EQ(d.value(QStringLiteral("redaction_applied")), QJsonValue(false));
    // For an ordinary application these keys are left out altogether, not set to false or null.
    EXPECT_FALSE(d.contains(QStringLiteral("sensitive_app_match")));
    EXPECT_FALSE(d.contains(QStringLiteral("sensitive_bundle_id")));
    EXPECT_EQ(
        d.value(QStringLiteral("ax_tree")).toObject().value(QStringLiteral("title")).toString(),
        QStringLiteral("Editor — notes.txt"));
    // The serialised reply has to fit on one line. Parsing it back must give an equal object,
    // which also covers the dash outside ASCII in the window title.
    const QByteArray bytes = serializeReply(reply);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object(), reply);
}

TEST_F(PerceptionHelperRun, AccessibilityUnavailable)
{
    // Under "auto" the image alone is enough for a success, with the missing tree reported through
    // `tcc_accessibility`. The next two requests allow no image, so nothing would be left to
    // return and they fail.
    accessibility.state = AccessibilityStatus::Unreachable;
    QJsonObject reply = run(R"({"app_name":"Editor"})");
    ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(data(reply).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(false));
    EXPECT_FALSE(data(reply).value(QStringLiteral("image")).isNull());

    EXPECT_EQ(code(run(R"({"app_name":"Editor","level":"ax_only"})")),
        QStringLiteral("accessibility_permission_required"));
    EXPECT_EQ(code(run(R"({"app_name":"Editor","include_image":false})")),
        QStringLiteral("accessibility_permission_required"));
    // A failed screenshot reports the missing accessibility first.
    desktop.grabFails = true;
    EXPECT_EQ(
        code(run(R"({"app_name":"Editor"})")), QStringLiteral("accessibility_permission_required"));
    // Not wanted, not checked.
    accessibility.availabilityChecks = 0;
    // With no tree wanted, the failed grab is reported as itself, and the accessibility service is
    // not asked at all.
    reply = run(R"({"app_name":"Editor","include_ax_tree":false})");
    EXPECT_EQ(code(reply), QStringLiteral("capture_failed"));
    EXPECT_EQ(accessibility.availabilityChecks, 0);
    desktop.grabFails = false;
    reply = run(R"({"app_name":"Editor","include_ax_tree":false})");
    // The service is still unreachable here; the field reads true because a request that wants no
    // tree has nothing to find missing.
    EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
}

TEST_F(PerceptionHelperRun, AssistiveTechnologiesSwitchedOff)
{
    // Switched off, an application that publishes all the same is read as usual.
    accessibility.state = AccessibilityStatus::SwitchedOff;
    QJsonObject reply = run(R"({"app_name":"Editor","level":"ax_only"})");
    ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
    EXPECT_FALSE(data(reply).value(QStringLiteral("ax_tree")).isNull());

    // One that publishes nothing: the switch is what is missing.
    accessibility.apps.remove(editorPid);
    reply = run(R"({"app_name":"Editor","level":"ax_only"})");
    EXPECT_EQ(code(reply), QStringLiteral("accessibility_permission_required"));
    EXPECT_TRUE(
        reply.value(QStringLiteral("hint")).toString().contains(QStringLiteral("IsEnabled")))
        << "the hint says how to switch them on";

    reply = run(R"({"app_name":"Editor"})");
    ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(false));
    EXPECT_TRUE(data(reply).value(QStringLiteral("ax_tree")).isNull());
    EXPECT_FALSE(data(reply).value(QStringLiteral("image")).isNull());
}

// Screens and regions read no tree, and a sensitive application in front withholds the image
// whatever the state of assistive technologies. Whether a tree could have been read is still
// reported when one was wanted, asked only once the image is taken: never claimed unchecked.
TEST_F(PerceptionHelperRun, ScreenCapturesNeedNoAccessibility)
{
    for (const AccessibilityStatus state : { AccessibilityStatus::SwitchedOff,
             AccessibilityStatus::Unreachable, AccessibilityStatus::On }) {
        // Just the state `On` counts as accessible here. These requests read no tree, so there is
        // none that could prove a switched-off service usable, unlike in the test above.
        const bool on = state == AccessibilityStatus::On;
        accessibility.state = state;
        // The vault is in front.
        QJsonObject reply = run(R"({"target":"screen"})");
        ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool()) << code(reply).toStdString();
        EXPECT_EQ(data(reply).value(QStringLiteral("sensitive_app_match")), QJsonValue(true));
        EXPECT_TRUE(data(reply).value(QStringLiteral("image")).isNull());
        EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(on));

        // The editor comes to the front so that the region yields an image. The vault's window
        // stays in the list, but painting over it does not make the image null.
        desktop.frontmost = desktop.applications.first();
        reply = run(R"({"target":"region","region":{"x":0,"y":0,"w":9,"h":9},"level":"read"})");
        ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool()) << code(reply).toStdString();
        EXPECT_FALSE(data(reply).value(QStringLiteral("image")).isNull());
        EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(on));
        accessibility.availabilityChecks = 0;
        reply = run(R"({"target":"screen","include_ax_tree":false})");
        EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
        EXPECT_EQ(accessibility.availabilityChecks, 0) << "not wanted, not asked";

        // A sensitive target withholds its tree, and says whether it could have been read.
        reply = run(R"({"app_bundle_id":"org.keepassxc.KeePassXC","level":"ax_only"})");
        ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool()) << code(reply).toStdString();
        EXPECT_EQ(data(reply).value(QStringLiteral("sensitive_app_match")), QJsonValue(true));
        EXPECT_TRUE(data(reply).value(QStringLiteral("ax_tree")).isNull());
        EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(on));
        // Puts the vault back in front, since the next round starts by expecting a sensitive
        // application there.
        desktop.frontmost = desktop.applications.last();
    }
}

// Several processes that go by one name or id: the one the user sees wins, not the first listed.
TEST_F(PerceptionHelperRun, OfSeveralMatchingApplicationsTheShownOneIsCaptured)
{
    constexpr qint64 secondEditorPid = 300;
    desktop.applications.append(
        { secondEditorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), true });
    struct Case
    {
        const char* what;
        bool firstOnScreen;
        bool secondOnScreen;
        bool secondActive;
        quint64 expectedWindow;
    };
    // An active window decides first, then one that is shown. When neither rule separates the two
    // processes, the first application listed wins, as in the fourth row.
    const Case cases[] = {
        { "the first minimised, the second active", false, true, true, 5 },
        { "the first minimised, the second shown", false, true, false, 5 },
        { "both shown, the second active", true, true, true, 5 },
        { "both shown, neither active", true, true, false, 1 },
        { "both minimised", false, false, false, 1 },
    };
    for (const Case& c : cases) {
        WindowInfo first { 1, editorPid, QRect(100, 100, 1500, 1000), c.firstOnScreen, true };
        WindowInfo second { 5, secondEditorPid, QRect(200, 200, 600, 400), c.secondOnScreen, true,
            c.secondActive };
        // The second process's window is listed first, the reverse of the application list.
        // Picking merely the topmost window would give 5 in the fourth row, where 1 is expected.
        desktop.windowList = { second, first };
        for (const QByteArray& request : { QByteArray(R"({"app_name":"editor","level":"read"})"),
                 QByteArray(R"({"app_bundle_id":"org.example.Editor","level":"read"})") }) {
            // Cleared because a request that fails grabs nothing and would leave the previous
            // window's id behind. With both minimised, 0 is the result expected and the row's own
            // window number is not used.
            desktop.grabbedWindow = 0;
            run(request);
            EXPECT_EQ(
                desktop.grabbedWindow, c.firstOnScreen || c.secondOnScreen ? c.expectedWindow : 0u)
                << c.what << " " << request.constData();
        }
    }
}

TEST_F(PerceptionHelperRun, TreeStatusIsPlain)
{
    // The editor's tree is complete; a screen has no tree to take.
    EXPECT_EQ(data(run(R"({"app_name":"Editor"})")).value(QStringLiteral("ax_tree_status")),
        QStringLiteral("complete"));
    EXPECT_EQ(data(run(R"({"target":"region","region":{"x":0,"y":0,"w":9,"h":9}})"))
                  .value(QStringLiteral("ax_tree_status")),
        QStringLiteral("not_taken"));

    // An application that publishes no tree: an image still makes a success that says so; with
    // nothing captured at all it is an error, not an empty success.
    accessibility.apps.remove(editorPid);
    QJsonObject reply = run(R"({"app_name":"Editor"})");
    ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(data(reply).value(QStringLiteral("ax_tree_status")), QStringLiteral("unavailable"));
    // The service itself is reachable, so the permission reads true although this application has
    // no tree; the two fields answer different questions.
    EXPECT_EQ(data(reply).value(QStringLiteral("tcc_accessibility")), QJsonValue(true));
    reply = run(R"({"app_name":"Editor","level":"ax_only"})");
    EXPECT_EQ(code(reply), QStringLiteral("accessibility_tree_unavailable"));
    EXPECT_FALSE(reply.value(QStringLiteral("hint")).toString().isEmpty());

    // An application that stopped answering before anything was read: the same error, saying so.
    accessibility.cut = true;
    reply = run(R"({"app_name":"Editor","level":"ax_only"})");
    EXPECT_EQ(code(reply), QStringLiteral("accessibility_tree_unavailable"));
    EXPECT_TRUE(
        reply.value(QStringLiteral("error")).toString().contains(QStringLiteral("did not answer")));
    reply = run(R"({"app_name":"Editor"})");
    EXPECT_EQ(data(reply).value(QStringLiteral("ax_tree_status")), QStringLiteral("unavailable"));
}

TEST_F(PerceptionHelperRun, PartialTreeIsMarkedAndAutoSaysSo)
{
    // The fake still hands out the whole tree; the flag merely says that reading stopped early.
    // All seven nodes are therefore counted, but the result is marked partial.
    accessibility.cut = true;
    // Rich enough for "glance" even cut short: the counts only grow with more reading.
    QJsonObject d = data(run(R"({"app_name":"Editor"})"));
    EXPECT_EQ(d.value(QStringLiteral("ax_tree_status")), QStringLiteral("partial"));
    EXPECT_EQ(d.value(QStringLiteral("level_used")), QStringLiteral("glance"));
    EXPECT_EQ(d.value(QStringLiteral("level_from_partial_tree")), QJsonValue(true));

    // Too little read to tell: the fuller image, marked as chosen from a partial tree.
    accessibility.apps[editorPid].mainWindow->children.clear();
    d = data(run(R"({"app_name":"Editor"})"));
    EXPECT_EQ(d.value(QStringLiteral("level_used")), QStringLiteral("read"));
    EXPECT_EQ(d.value(QStringLiteral("level_from_partial_tree")), QJsonValue(true));

    // A level asked for is not chosen from the tree.
    d = data(run(R"({"app_name":"Editor","level":"glance"})"));
    EXPECT_EQ(d.value(QStringLiteral("ax_tree_status")), QStringLiteral("partial"));
    EXPECT_FALSE(d.contains(QStringLiteral("level_from_partial_tree")));
    // The tree is still just the bare frame, but now it is complete, so the mark is left out: it
    // depends on the early stop, not on how small the tree is.
    accessibility.cut = false;
    EXPECT_FALSE(
        data(run(R"({"app_name":"Editor"})")).contains(QStringLiteral("level_from_partial_tree")));
}

TEST_F(PerceptionHelperRun, PaintedOverWindowAreasCountAsRedaction)
{
    // The strip covers y 0 to 150 and the editor's window starts at y 100, so the top 50 rows of
    // its 1000 are hidden. Window pixels come from the screen here, as `ownCopies` is off.
    desktop.covered = QRegion(QRect(0, 0, 3000, 150));
    for (const QByteArray& request :
        { QByteArray(R"({"app_name":"Editor"})"), QByteArray(R"({"target":"focused_element"})") }) {
        // The second request captures whatever is in front, so the editor must replace the vault
        // there; otherwise the redaction would come from the sensitive match.
        desktop.frontmost = desktop.applications.first();
        const QJsonObject d = data(run(request));
        EXPECT_EQ(d.value(QStringLiteral("redaction_applied")), QJsonValue(true))
            << request.constData();
        EXPECT_FALSE(d.contains(QStringLiteral("sensitive_app_match")));
    }
    // The same request with nothing covering the window shows that the strip alone caused the
    // redaction.
    desktop.covered = QRegion();
    EXPECT_EQ(data(run(R"({"app_name":"Editor"})")).value(QStringLiteral("redaction_applied")),
        QJsonValue(false));
}

TEST_F(PerceptionHelperRun, EveryErrorIsCodedWithAHint)
{
    struct Case
    {
        CaptureAvailability availability;
        bool noDisplays;
        const char* request;
        const char* code;
    };
    // Each row gives the display's state, whether the list of displays is empty, the request and
    // the code expected. A region that is absent and one with zero width fail with the same code.
    const Case cases[] = {
        { CaptureAvailability::NoDisplay, false, R"({"target":"screen"})",
            "screen_recording_permission_required" },
        { CaptureAvailability::WaylandOnly, false, R"({"target":"screen"})", "capture_failed" },
        { CaptureAvailability::Available, true, R"({"target":"screen"})", "no_primary_display" },
        { CaptureAvailability::Available, false, R"({"target":"region"})", "capture_failed" },
        { CaptureAvailability::Available, false,
            R"({"target":"region","region":{"x":0,"y":0,"w":0,"h":9}})", "capture_failed" },
        { CaptureAvailability::Available, false, R"({"app_name":"Ghost"})",
            "target_app_not_running" },
        { CaptureAvailability::Available, false, R"({})", "target_required" },
        // Without a display no application can be found: that is what the reply says.
        { CaptureAvailability::NoDisplay, false, R"({"app_name":"Ghost","level":"ax_only"})",
            "screen_recording_permission_required" },
        { CaptureAvailability::WaylandOnly, false, R"({"app_bundle_id":"org.example.Editor"})",
            "capture_failed" },
    };
    for (const Case& c : cases) {
        desktop.availability = c.availability;
        // Rebuilt for every row, because the row without displays would otherwise leave the list
        // empty for those after it.
        desktop.displayList = c.noDisplays
            ? QList<DisplayInfo>()
            : QList<DisplayInfo> { { 0, QRect(0, 0, 3000, 2000), 2 } };
        // A screen request with the vault in front succeeds with its image withheld, so an
        // application left there could hide the error being tested.
        desktop.frontmost.reset();
        const QJsonObject reply = run(c.request);
        EXPECT_EQ(reply.value(QStringLiteral("ok")), QJsonValue(false)) << c.request;
        EXPECT_EQ(code(reply), QLatin1String(c.code)) << c.request;
        EXPECT_FALSE(reply.value(QStringLiteral("error")).toString().isEmpty());
        const QString hint = reply.value(QStringLiteral("hint")).toString();
        EXPECT_FALSE(hint.isEmpty()) << c.request;
        // "System Settings" is the macOS name for its preferences, of no use to someone on an X11
        // or Wayland desktop.
        EXPECT_FALSE(hint.contains(QStringLiteral("System Settings"))) << c.request;
    }
    desktop.availability = CaptureAvailability::WaylandOnly;
    EXPECT_TRUE(run(R"({"target":"screen"})")
                    .value(QStringLiteral("hint"))
                    .toString()
                    .contains(QStringLiteral("X11")));

    // The minimised and windowless cases of the target application.
    desktop.availability = CaptureAvailability::Available;
    // The fourth field says that the window is not on screen, which alone reads as minimised.
    desktop.windowList = { { 1, editorPid, QRect(0, 0, 500, 500), false, true } };
    EXPECT_EQ(code(run(R"({"app_name":"Editor"})")), QStringLiteral("target_window_minimized"));
    // The window is still off screen; being on another workspace is the more precise reason and
    // takes precedence over minimised.
    desktop.windowList.first().onOtherWorkspace = true;
    EXPECT_EQ(
        code(run(R"({"app_name":"Editor"})")), QStringLiteral("target_window_on_other_workspace"));
    desktop.windowList.clear();
    EXPECT_EQ(code(run(R"({"app_name":"Editor"})")), QStringLiteral("target_app_has_no_window"));
}
