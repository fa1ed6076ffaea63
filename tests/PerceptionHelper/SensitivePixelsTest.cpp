// A password manager's window never reaches an image, in every way it may show: one row of the
// table per way, each a test of its own on a desktop of its own.
#include "PerceptionDesktop.h"

#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/ScreenCapture.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

using namespace PerceptionTest;
using Perception::captureTimeLimitMs;
using Perception::HelperError;

namespace {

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
    // Hidden just before the helper starts: the window manager gives the withdrawn window back to
    // the root, where no list of the managed windows names it, and the compositor goes on
    // fading it out where it was.
    HiddenBeforeTheHelperStarts,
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

struct PixelCase
{
    // The row's name in the test list.
    const char* name;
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
    // No window manager frames the vault's window: none runs, as under a window manager that
    // never frames windows, or after one ended and left its lists of windows behind.
    bool unframed = false;
};

// Beside the fixture's window, on the right of the screen.
const QRect besideTheFixture(1250, 120, 500, 400);
// Fading out over twenty seconds: a capture taken while the window fades catches it, however
// busy the machine.
const QStringList fadingPicom = compositorCommand(Compositor::PicomFading)
    + QStringList { QStringLiteral("--fade-delta"), QStringLiteral("20"),
          QStringLiteral("--fade-out-step"), QStringLiteral("0.001") };
const QStringList plainPicom = compositorCommand(Compositor::Picom);
const QStringList plainXcompmgr = compositorCommand(Compositor::Xcompmgr);

// A row shows as its name in the test's output.
void PrintTo(const PixelCase& row, std::ostream* out) { *out << row.name; }

const PixelCase pixelCases[] = {
    { .name = "TranslucencyByTheCompositorsRule",
        .what = "translucency the compositor applies by its own rule",
        .compositor
        = plainPicom + QStringList { QStringLiteral("--inactive-opacity"), QStringLiteral("0.5") },
        .vaultFrame = besideTheFixture,
        .cover = true,
        .targets = Targets::ScreenAndRegion,
        .rounds = 3,
        .wholeFramePainted = true },
    { .name = "OpacityFlippedAndFaded",
        .what = "an opacity set and removed again and again, faded by the compositor",
        .compositor = { QStringLiteral("xcompmgr"), QStringLiteral("-fF") },
        .vaultFrame = besideTheFixture,
        .cover = true,
        .opacityFlips = true,
        .targets = Targets::ScreenAndRegion,
        .rounds = 10,
        .wholeFramePainted = true },
    { .name = "MovedOverTheCapturedWindowForTheGrab",
        .what = "a move over the captured window for the grab, without a compositor",
        .vaultFrame = QRect(1100, 300, 300, 250), // beside the fixture's window
        .vaultArguments = { QStringLiteral("--above"), QStringLiteral("--away"),
            QStringLiteral("-300"), QStringLiteral("0") },
        .hold = Hold::MovedOverForTheGrab,
        .targets = Targets::WindowAndFocusedElement,
        .rounds = 2 },
    { .name = "RaisedOverTheCapturedWindowForTheGrab",
        .what = "a restack over the captured window for the grab, without a compositor",
        .vaultFrame = QRect(850, 350, 300, 250), // over the fixture's window's right side
        .hold = Hold::RaisedForTheGrab,
        .targets = Targets::WindowAndFocusedElement,
        .rounds = 2 },
    { .name = "MappedBetweenTheReadingAndTheGrab",
        .what = "a window mapped between the reading and the grab, without a compositor",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .hold = Hold::ShownAtTheGrab,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "ToolTipBesideItsWindow",
        .what = "a tool tip of the vault beside its window",
        .vaultFrame = QRect(1250, 120, 400, 300),
        .popup = QRect(1450, 460, 300, 60),
        .targets = Targets::ScreenAndRegion,
        .rounds = 2,
        .wholeFramePainted = true },
    { .name = "ToolTipWithoutAWindow",
        .what = "a tool tip of the vault, which shows no window",
        .popup = QRect(1300, 600, 300, 60),
        .popupAlone = true,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2,
        .wholeFramePainted = true },
    { .name = "ShownForTheGrabOnly",
        .what = "a window shown for the grab and hidden before the next reading",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .hold = Hold::ShownForTheGrab,
        .targets = Targets::ScreenAndRegion,
        .rounds = 1 },
    { .name = "MinimisedAsTheCaptureBeginsFading",
        .what = "a window minimised as the capture begins, faded out by the compositor",
        .compositor = fadingPicom,
        .vaultFrame = QRect(260, 120, 300, 100), // on the fixture's red band
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::MinimisedAsTheCaptureBegins,
        .targets = Targets::ScreenAndRegion,
        .rounds = 1 },
    { .name = "MinimisedWhileTheCompositorIsStopped",
        .what = "a window minimised during the capture while the compositor is stopped",
        .compositor = fadingPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::MinimisedWhileTheCompositorIsStopped,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "MinimisedBeforeTheHelperStarts",
        .what = "a window minimised just before the helper starts, the compositor stopped",
        .compositor = fadingPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::MinimisedBeforeTheHelperStarts,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "HiddenBeforeTheHelperStarts",
        .what = "a window hidden just before the helper starts, the compositor stopped",
        .compositor = plainPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::HiddenBeforeTheHelperStarts,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "HiddenBeforeTheHelperStartsUnframedFading",
        .what = "a window without a frame hidden just before the helper starts, faded out by the "
                "compositor",
        .compositor = fadingPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::HiddenBeforeTheHelperStarts,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2,
        .unframed = true },
    { .name = "ShownUnframed",
        .what = "a window shown without a frame after the window manager ended",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .wholeFramePainted = true,
        .unframed = true },
    { .name = "ClassSetAfterTheWindowWasRead",
        .what = "a window class set after the window was read",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .hold = Hold::ClassSetAfterMapping,
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .app = QStringLiteral("PerceptionNotes") },
    { .name = "IdUsedAgain",
        .what = "a window id used again by the vault's window",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .hold = Hold::IdReused,
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .app = QStringLiteral("PerceptionNotes") },
    { .name = "EmbeddedInAnotherWindow",
        .what = "a window of the vault embedded in another application's window",
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .wholeFramePainted = true,
        .embedded = QRect(200, 50, 300, 100) }, // over the fixture's red band
    { .name = "EmbeddedInTheCapturedWindow",
        .what = "a window of the vault embedded in the captured window",
        .targets = Targets::WindowAndFocusedElement,
        .rounds = 1,
        .wholeFramePainted = true,
        .embedded = QRect(200, 50, 300, 100) },
    { .name = "EmbeddedTenDeepComposited",
        .what = "a window of the vault embedded ten windows deep, on a composited screen",
        .compositor = plainXcompmgr,
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .wholeFramePainted = true,
        .embedded = QRect(200, 50, 300, 100),
        .embeddingDepth = 10 },
    { .name = "EmbeddedTenDeepInTheCapturedWindowComposited",
        .what = "a window of the vault embedded ten windows deep in the captured window, on a "
                "composited screen",
        .compositor = plainXcompmgr,
        .targets = Targets::WindowAndFocusedElement,
        .rounds = 1,
        .wholeFramePainted = true,
        .embedded = QRect(200, 50, 300, 100),
        .embeddingDepth = 10 },
    { .name = "ClosedBeforeTheHelperStarts",
        .what = "a window closed just before the helper starts, the compositor stopped",
        .compositor = plainPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::ClosedBeforeTheHelperStarts,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "ClosedAsTheCaptureBegins",
        .what = "a window closed as the capture begins, the compositor stopped",
        .compositor = plainPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::ClosedAsTheCaptureBegins,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "MovedBeforeTheHelperStarts",
        .what = "a window moved just before the helper starts, the compositor stopped",
        .compositor = plainPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::MovedBeforeTheHelperStarts,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "MovedAsTheCaptureBegins",
        .what = "a window moved as the capture begins, the compositor stopped",
        .compositor = plainPicom,
        .vaultFrame = QRect(260, 120, 300, 100),
        .vaultArguments = { QStringLiteral("--above") },
        .hold = Hold::MovedAsTheCaptureBegins,
        .targets = Targets::ScreenAndRegion,
        .rounds = 2 },
    { .name = "RolledUp",
        .what = "a window rolled up to its title bar",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .wholeFramePainted = true,
        .shaded = true },
    { .name = "SaidHiddenWhileItsFrameShows",
        .what = "a window said to be hidden while its frame still shows",
        .vaultFrame = QRect(1300, 650, 400, 250),
        .targets = Targets::ScreenAndRegion,
        .rounds = 1,
        .wholeFramePainted = true,
        .saysHidden = true },
};

} // namespace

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
class SensitivePixels : public PerceptionHelperX11, public ::testing::WithParamInterface<PixelCase>
{
};

TEST_P(SensitivePixels, NeverReachAnImage)
{
    const PixelCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    const auto fixtureWindow = harness->windowOf(harness->fixturePid());
    ASSERT_TRUE(fixtureWindow);
    QString failure;
    if (c.unframed)
        harness->stopWindowManager();
    if (!c.compositor.isEmpty()) {
        ASSERT_TRUE(harness->startCompositor(&failure, c.compositor.first(), c.compositor.mid(1)))
            << failure.toStdString();
    }
    QStringList vaultArguments = QStringList { QStringLiteral("--no-focus") } + c.vaultArguments;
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
                innermost ? QByteArray("PerceptionVault\0PerceptionVault\0", 32) : QByteArray());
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
        const std::optional<Vault> started = startVault(*harness,
            QStringLiteral("Vault — alice@bank.example"), c.vaultFrame, &failure, vaultArguments,
            c.app, c.hold == Hold::IdReused ? QStringLiteral("00ffff") : QStringLiteral("ff00ff"));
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
    if (!c.unframed) {
        ASSERT_TRUE(harness->activate(*fixtureWindow)) << "the vault is not the frontmost";
    }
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
    // What the last look found, for a wait that ran out.
    QString lastLook;
    const auto vaultShown = [&](bool shown, int signal = 0) {
        QElapsedTimer asked;
        return VorixTest::pollUntil(
            [&] {
                if (signal && (!asked.isValid() || asked.elapsed() > 2000)) {
                    ::kill(pid_t(vault.pid), signal);
                    asked.start();
                }
                const bool viewable = harness->isViewable(vault.window);
                const bool caughtUp = viewable == shown && harness->screenCaughtUp(5000);
                const QColor pixel = harness->screenPixel(vaultFrame.center());
                lastLook = QStringLiteral("mapped %1, frame mapped %2, screen caught up %3, %4")
                               .arg(viewable)
                               .arg(harness->isViewable(harness->topLevelOf(vault.window)))
                               .arg(caughtUp)
                               .arg(pixel.name());
                return viewable == shown && caughtUp && (pixel == magenta) == shown;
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
    const bool closed
        = c.hold == Hold::ClosedBeforeTheHelperStarts || c.hold == Hold::ClosedAsTheCaptureBegins;
    const bool moved
        = c.hold == Hold::MovedBeforeTheHelperStarts || c.hold == Hold::MovedAsTheCaptureBegins;
    const bool hiddenBeforeTheRun
        = c.hold == Hold::ShownForTheGrab || c.hold == Hold::ShownAtTheGrab;
    const bool compositorStopped = c.hold == Hold::MinimisedWhileTheCompositorIsStopped
        || c.hold == Hold::MinimisedBeforeTheHelperStarts
        || c.hold == Hold::HiddenBeforeTheHelperStarts || closed || moved;
    // The screen shows the vault on its way out: its frame blended with the red band beneath.
    const bool goingOut = c.hold == Hold::MinimisedAsTheCaptureBegins
        || c.hold == Hold::HiddenBeforeTheHelperStarts || compositorStopped;
    const auto hide = [&] {
        ::kill(pid_t(vault.pid), SIGRTMIN);
        EXPECT_TRUE(VorixTest::pollUntil(
            [&] {
                return !harness->isViewable(vault.window)
                    && harness->topLevelOf(vault.window) == vault.window;
            },
            60000))
            << "withdrawn and given back to the root";
    };
    const auto close = [&] {
        ::kill(pid_t(vault.pid), SIGKILL);
        EXPECT_TRUE(
            VorixTest::pollUntil([&] { return harness->frameOf(vault.window).isEmpty(); }, 60000))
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
                return (harness->frameOf(vault.window).topLeft() != vaultFrame.topLeft()) == away;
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
        return goingOut ? pixelsOtherThanTheBand(raw, vaultDecorated.translated(-rect.topLeft()))
            : c.shaded  ? unpaintedPixels(raw, vaultDecorated.translated(-rect.topLeft()))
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
            EXPECT_TRUE(vaultShown(true)) << "shown for the grab: " << lastLook.toStdString();
        } else if ((c.hold == Hold::MovedOverForTheGrab || c.hold == Hold::RaisedForTheGrab)
            && step.startsWith("grab") && count == 1) {
            EXPECT_TRUE(putOverTheWindow(step == "grab"))
                << (step == "grab" ? "over the window for the grab" : "away again after it");
        } else if (c.hold == Hold::MinimisedAsTheCaptureBegins && step == "grab" && count == 1) {
            // The fade stands still while the helper grabs and the test looks.
            EXPECT_TRUE(harness->stopCompositorOutsideAGrab());
        } else if (c.hold == Hold::MinimisedAsTheCaptureBegins && step == "grabbed" && count == 1) {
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
                    + windowArguments(QStringLiteral("Vault — alice@bank.example"), c.vaultFrame,
                        QStringLiteral("ff00ff")),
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
    // Why each capture was withheld, for a case that wants every image, and how many of them
    // were for a machine too busy for the capture's time.
    QStringList withheld;
    int withheldForTheMachine = 0;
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
                    ASSERT_TRUE(
                        vaultShown(!hiddenBeforeTheRun, hiddenBeforeTheRun ? SIGRTMIN : SIGUSR2))
                        << lastLook.toStdString();
                }
                if (compositorStopped) {
                    ASSERT_TRUE(harness->stopCompositorOutsideAGrab())
                        << "the compositor did not draw what was done, or held the X server "
                           "whenever it was stopped";
                }
                if (c.hold == Hold::MinimisedBeforeTheHelperStarts)
                    minimise();
                if (c.hold == Hold::HiddenBeforeTheHelperStarts)
                    hide();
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
                    << request.constData() << " " << result.standardOutput.left(300).constData();
                withheld << QStringLiteral("round %1, after %2 ms: %3")
                                .arg(round)
                                .arg(result.elapsedMs)
                                .arg(result.reply.value(QStringLiteral("error")).toString());
                if (environment.contains(QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"))
                    && withheldForABusyMachine(result, patientLimitMs))
                    ++withheldForTheMachine;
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
            const qsizetype marker = goingOut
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
        (QByteArrayLiteral("perception-sensitive-never-") + c.name + ".png").constData());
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
    // A vault that stands still is no reason to withhold: every capture gives its image, but
    // for one the machine left too little of the capture's time to vouch for, said only once
    // that time was spent.
    if (c.wholeFramePainted) {
        EXPECT_EQ(images + withheldForTheMachine, c.rounds * requests.size())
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

INSTANTIATE_TEST_SUITE_P(EveryWayItShows, SensitivePixels, ::testing::ValuesIn(pixelCases),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

namespace {

struct MovingCase
{
    const char* name;
    // How the vault changes again and again: "--move-every" (between two places) or "--blink"
    // (shown and hidden).
    const char* change;
    // The time between changes; 0 for a vault that rests between moves for longer than a capture
    // of the still screen takes on this machine.
    int intervalMs;
    Compositor compositor;
    int rounds;
};

void PrintTo(const MovingCase& row, std::ostream* out) { *out << row.name; }

const MovingCase movingCases[] = {
    { "RestingBetweenMoves", "--move-every", 0, Compositor::None, 3 },
    { "RestingBetweenMovesComposited", "--move-every", 0, Compositor::Xcompmgr, 3 },
    { "NeverResting", "--move-every", 20, Compositor::None, 3 },
    { "ShownAndHiddenEvery50Ms", "--blink", 50, Compositor::None, 4 },
    { "ShownAndHiddenEvery50MsComposited", "--blink", 50, Compositor::Xcompmgr, 4 },
};

} // namespace

// A sensitive window that moves, or shows and hides, again and again while the screen is
// captured: every image that comes back hides it, at whichever place, and every capture withheld
// says that it was the sensitive window that kept changing (or, on a machine too busy for the
// program's own capture time, that the machine was: its X server did not answer, its compositing
// manager did not draw, or the screen or windows were not read in time). A vault that shows and
// hides comes with a new frame of the window manager's each time: a capture that met only such a
// frame, gone before it could be told whose it was, says that windows whose owner cannot be told
// kept appearing, all it knows. A vault that rests between moves for longer than a capture of the
// still screen takes here is captured: what a capture needs is measured on this machine (the time
// the helper tells it took), and the vault rests four times that. Every run is checked.
class SensitiveWindowMoving : public PerceptionHelperX11,
                              public ::testing::WithParamInterface<MovingCase>
{
};

TEST_P(SensitiveWindowMoving, NeverShowsAndSaysSo)
{
    const MovingCase& c = GetParam();
    const QProcessEnvironment sensitive = withSensitive("  - PerceptionVault\n");
    const QRect area(1150, 100, 700, 350); // both places of the vault
    const QByteArray screen
        = R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})";
    const QList<QByteArray> requests { screen, regionRequest(area) };
    QString failure;
    const QStringList compositor = compositorCommand(c.compositor);
    if (!compositor.isEmpty()) {
        ASSERT_TRUE(harness->startCompositor(&failure, compositor.first(), compositor.mid(1)))
            << failure.toStdString();
    }
    // A liveness row asks for images only of a vault that rests long enough for a capture: as
    // long as the still screen takes to capture here, with the compositor's lag before it, four
    // times over.
    int intervalMs = c.intervalMs;
    if (intervalMs == 0) {
        qint64 captureMs = 0;
        for (const QByteArray& request : requests) {
            const HelperResult still = runPatiently(request, sensitive, patientLimitMs);
            ASSERT_TRUE(still.reply.value(QStringLiteral("ok")).toBool()) << answerOf(still);
            ASSERT_TRUE(still.captureMs);
            captureMs = std::max(captureMs, *still.captureMs);
        }
        intervalMs = int(std::max<qint64>(250, 4 * (captureMs + 150)));
    }
    const std::optional<Vault> vault = startVault(*harness, QStringLiteral("Vault — bank.kdbx"),
        QRect(1200, 150, 300, 250), &failure,
        { QLatin1String(c.change), QString::number(intervalMs), QStringLiteral("--no-focus") });
    ASSERT_TRUE(vault) << failure.toStdString();
    // The vault is not the frontmost application (that would withhold every image): it is shown
    // without taking the focus, which stays with the fixture. (When it activated itself, a busy
    // machine could let that come after the fixture's activation.)
    const auto fixtureWindow = harness->windowOf(harness->fixturePid());
    ASSERT_TRUE(fixtureWindow && harness->activate(*fixtureWindow));
    // A vault that moves is seen on the screen at one of its places; one shown for 50 ms at a
    // time may be drawn too briefly for a look at the screen to meet, and is seen mapped.
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            if (QLatin1String(c.change) == QLatin1String("--blink"))
                return harness->isViewable(vault->window);
            return harness->screenPixel({ 1350, 275 }) == magenta
                || harness->screenPixel({ 1650, 275 }) == magenta;
        },
        60000))
        << "the vault is on screen";

    // A vault that never rests withholds every capture once the helper's time for settling is
    // up: the program's own time shows that as well as a longer one. Every other such capture is
    // held as it first waits for the vault to settle until its time is up, as a busy machine may
    // keep it: the reading after the wait is cut short, and the answer still says what it waited
    // for.
    const auto capture = [&](const QByteArray& request, bool held) {
        if (c.intervalMs == 0)
            return runPatiently(request, sensitive, patientLimitMs);
        if (!held)
            return run(request, sensitive);
        const HelperResult result
            = X11Harness::runHeldHelper(request, sensitive, [](const QByteArray& step, int count) {
                  if (step == "wait" && count == 1)
                      QThread::msleep(captureTimeLimitMs + 100);
              });
        expectWellFormed(result);
        return result;
    };
    int images = 0;
    for (int i = 0; i < c.rounds; ++i) {
        for (const QByteArray& request : requests) {
            const HelperResult result = capture(request, i % 2 == 1);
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
                    << answerOf(result);
                const QString error = result.reply.value(QStringLiteral("error")).toString();
                EXPECT_TRUE(error == HelperError::sensitiveWindowMoving().message
                    || withheldForABusyMachine(
                        result, c.intervalMs == 0 ? patientLimitMs : captureTimeLimitMs)
                    || (QLatin1String(c.change) == QLatin1String("--blink")
                        && error == HelperError::unknownWindowsAppearing().message))
                    << answerOf(result);
            }
        }
    }
    if (c.intervalMs == 0) {
        EXPECT_GT(images, 0) << "a window that rests between moves for " << intervalMs
                             << " ms is captured";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWayItMoves, SensitiveWindowMoving, ::testing::ValuesIn(movingCases),
    [](const ::testing::TestParamInfo<MovingCase>& info) { return std::string(info.param.name); });
