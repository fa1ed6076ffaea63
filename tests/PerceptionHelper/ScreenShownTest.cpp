// What the helper makes of a desktop where nothing changes: the image is what the screen shows,
// under every compositing manager there may be and on a screen of any size, and a capture
// withheld says why.
#include "PerceptionDesktop.h"

#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/ScreenCapture.h"

#include <QPainter>
#include <QThread>

using namespace PerceptionTest;
using Perception::captureTimeLimitMs;
using Perception::HelperError;

namespace {

const QColor teal(0, 128, 128);

// Pixels of `image` unlike those of `shown` at the same place, beyond a blend's rounding.
qsizetype pixelsUnlike(const QImage& image, const QImage& shown)
{
    if (image.size() != shown.size())
        return qsizetype(image.width()) * image.height();
    const QImage expected = shown.convertToFormat(QImage::Format_RGB32);
    qsizetype unlike = 0;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (std::abs(qRed(line[x]) - qRed(other[x])) > 8
                || std::abs(qGreen(line[x]) - qGreen(other[x])) > 8
                || std::abs(qBlue(line[x]) - qBlue(other[x])) > 8)
                ++unlike;
    }
    return unlike;
}

// What may differ between an image and the screen read a moment later while nothing changes: the
// text cursor blinking in the fixture's field, and the pixel windows of the helper and the test.
constexpr qsizetype momentaryPixels = 200;

const QByteArray screenRequest
    = R"({"target":"screen","level":"pixel_perfect","include_ax_tree":false})";

} // namespace

// The image is what the screen shows: only the windows of block-listed applications (and popups
// whose owner cannot be told, over them) are painted over, and "redaction_applied" says whether
// anything was; a screen that is black where a window is black is an image of it. The composite
// overlay window, which a compositing manager shows its frames in and maps and unmaps as it takes
// the screen or hands it to a full-screen window, is the screen itself, never an application's
// popup, also where the root lists it among its children (the server leaves it out while it is on
// top, and lists it once a window lies above it, as a screen locker's may). Held over every
// compositing manager there may be, each a test of its own: none, xcompmgr, picom, picom fading
// windows, picom handing the screen to a full-screen window whenever it can (which the helper's
// own pixel window, shown on top, makes it take back), and picom with a window above its overlay.
class ScreenShown : public PerceptionHelperX11, public ::testing::WithParamInterface<Compositor>
{
};

TEST_P(ScreenShown, TheImageIsWhatTheScreenShows)
{
    const Compositor compositor = GetParam();
    QString failure;
    if (const QStringList command = compositorCommand(compositor); !command.isEmpty()) {
        ASSERT_TRUE(harness->startCompositor(&failure, command.first(), command.mid(1)))
            << failure.toStdString();
    }
    const auto fixtureWindow = harness->windowOf(harness->fixturePid());
    ASSERT_TRUE(fixtureWindow);
    const QRect screenRect(0, 0, 1920, 1080);

    // A black window (a terminal, a dark video) beside the fixture.
    const QRect darkFrame(1300, 600, 400, 300);
    const QStringList dark = QStringList {
        QStringLiteral("--app"), QStringLiteral("PerceptionDark"), QStringLiteral("--no-focus")
    } + windowArguments(QStringLiteral("Dark"), darkFrame, QStringLiteral("000000"));
    ASSERT_GT(harness->startApplication(dark, false, &failure), 0) << failure.toStdString();
    ASSERT_TRUE(harness->activate(*fixtureWindow));
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            return harness->screenCaughtUp()
                && harness->screenPixel(darkFrame.center()) == QColor(Qt::black);
        },
        60000))
        << "the black window is on screen";

    // Black where the screen is black.
    const QRect inTheDark = darkFrame.adjusted(50, 50, -50, -50);
    HelperResult result = run(regionRequest(inTheDark));
    ASSERT_TRUE(result.reply.value(QStringLiteral("ok")).toBool()) << answerOf(result);
    QImage image = imageOf(result);
    EXPECT_EQ(image.size(), inTheDark.size());
    EXPECT_EQ(unpaintedPixels(image, image.rect()), 0);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(false));

    // The whole screen as it shows.
    result = run(screenRequest);
    ASSERT_TRUE(result.reply.value(QStringLiteral("ok")).toBool()) << answerOf(result);
    image = imageOf(result);
    ASSERT_TRUE(harness->screenCaughtUp());
    QImage shown = harness->grabScreen(screenRect);
    EXPECT_LE(pixelsUnlike(image, shown), momentaryPixels);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(false));
    saveScreenshot(image,
        (QByteArrayLiteral("perception-screen-shown-") + compositorName(compositor) + ".png")
            .constData());

    // A password manager on the screen: painted over where it is, and nowhere else.
    const std::optional<Vault> vault = startVault(*harness, QStringLiteral("Vault — bank.kdbx"),
        QRect(1300, 120, 400, 300), &failure, { QStringLiteral("--no-focus") });
    ASSERT_TRUE(vault) << failure.toStdString();
    ASSERT_TRUE(harness->activate(*fixtureWindow));
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            return harness->screenCaughtUp()
                && harness->screenPixel(vault->frame.center()) == magenta;
        },
        60000))
        << "the vault is on screen";
    if (compositor == Compositor::PicomOverlayBelowAWindow) {
        // The overlay listed above the vault and every other window.
        ASSERT_TRUE(harness->showAboveTheOverlay(&failure)) << failure.toStdString();
    }
    result = run(screenRequest, withSensitive("  - PerceptionVault\n"));
    ASSERT_TRUE(result.reply.value(QStringLiteral("ok")).toBool()) << answerOf(result);
    image = imageOf(result);
    ASSERT_TRUE(harness->screenCaughtUp());
    shown = harness->grabScreen(screenRect);
    QPainter(&shown).fillRect(vault->decorated, Qt::black);
    EXPECT_EQ(unpaintedPixels(image, vault->decorated), 0);
    EXPECT_LE(pixelsUnlike(image, shown), momentaryPixels);
    EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(true));
    harness->stopApplications();

    // A window made full screen, the screen handed to it where the compositing manager does so.
    const qint64 wide = harness->startApplication(
        QStringList { QStringLiteral("--app"), QStringLiteral("PerceptionWide"),
            QStringLiteral("--resizable") }
            + windowArguments(
                QStringLiteral("Wide"), QRect(200, 200, 400, 300), QStringLiteral("008080")),
        false, &failure);
    ASSERT_GT(wide, 0) << failure.toStdString();
    const std::optional<quint32> wideWindow = harness->windowOf(wide);
    ASSERT_TRUE(wideWindow && harness->makeFullScreen(*wideWindow));
    ASSERT_TRUE(VorixTest::pollUntil(
        [&] {
            return harness->screenCaughtUp() && harness->screenPixel(QPoint(5, 5)) == teal
                && harness->screenPixel(screenRect.center()) == teal;
        },
        60000))
        << "the full-screen window is on screen";
    if (compositor == Compositor::PicomUnredirecting) {
        harness->withdrawProbe();
        ASSERT_TRUE(
            VorixTest::pollUntil([&] { return !harness->isRedirected(*wideWindow); }, 60000))
            << "the compositing manager handed the screen to the full-screen window";
    }
    for (const QByteArray& request : { screenRequest, regionRequest(QRect(300, 250, 500, 400)) }) {
        result = run(request);
        ASSERT_TRUE(result.reply.value(QStringLiteral("ok")).toBool())
            << request.constData() << ": " << answerOf(result);
        image = imageOf(result);
        // All of it the full-screen window but for the label in its corner (10 x 10) and the
        // helper's own pixel window, drawn where no compositing manager blends it away.
        EXPECT_GE(pixelsOf(image, teal), qsizetype(image.width()) * image.height() - 104)
            << request.constData();
        EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(false))
            << request.constData();
        saveScreenshot(image,
            (QByteArrayLiteral("perception-full-screen-") + compositorName(compositor) + ".png")
                .constData());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCompositor, ScreenShown, ::testing::ValuesIn(everyCompositor()),
    [](const ::testing::TestParamInfo<Compositor>& info) {
        return std::string(compositorName(info.param));
    });

// A screen of 7680 x 4320 (33 megapixels) on a busy machine takes most of a capture's time to
// grab. The reading that tells whether the grab holds what it must is part of the grab's work: a
// still screen whose grab ends past the capture's deadline is still read out and gives its image,
// and where the time runs out anyway the answer says the screen could not be read in time, never
// that windows kept appearing.
class LargeScreen : public PerceptionHelperX11
{
protected:
    static void SetUpTestSuite() { startDesktop(QSize(7680, 4320)); }
};

TEST_F(LargeScreen, AStillScreenIsCapturedHoweverLongItsGrabTakes)
{
    const QRect frame = fixtureFrame();
    ASSERT_FALSE(frame.isEmpty());
    // In the image scaled to the level's long edge, 4096 of the screen's 7680.
    const QPoint onTheRedBand = (frame.topLeft() + QPoint(300, 100)) * 4096 / 7680;
    const auto expectTheScreen = [&](const HelperResult& result) {
        const QImage image = imageOf(result);
        EXPECT_EQ(image.size(), QSize(4096, 2304));
        EXPECT_EQ(image.pixelColor(onTheRedBand), QColor(255, 0, 0));
        EXPECT_EQ(dataOf(result).value(QStringLiteral("redaction_applied")), QJsonValue(false));
    };

    // The grab as a busy machine takes it: it ends only once the capture's time is up.
    const HelperResult late = X11Harness::runHeldHelper(
        screenRequest, harness->helperEnvironment(), [&](const QByteArray& step, int count) {
            if (step == "grabbed" && count == 1)
                QThread::msleep(captureTimeLimitMs + 100);
        });
    expectWellFormed(late);
    ASSERT_TRUE(late.reply.value(QStringLiteral("ok")).toBool()) << answerOf(late);
    expectTheScreen(late);

    // As this machine takes it: the image, or the reason the time was not enough.
    for (int round = 0; round < 3; ++round) {
        const HelperResult result = run(screenRequest);
        if (result.reply.value(QStringLiteral("ok")).toBool())
            expectTheScreen(result);
        else
            EXPECT_EQ(result.reply.value(QStringLiteral("error")).toString(),
                HelperError::screenNotReadInTime().message)
                << answerOf(result);
    }
}
