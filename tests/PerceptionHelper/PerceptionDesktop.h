#pragma once

#include "X11Harness.h"

#include "support/PrivateXServer.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace PerceptionTest {

QJsonObject dataOf(const HelperResult& result);
QImage imageOf(const HelperResult& result, QByteArray* mime = nullptr);
// Every run answers with one line of JSON, nothing else, and exit status 0.
void expectWellFormed(const HelperResult& result);
// The reply's "error" text of a withheld capture, or the start of what the run wrote otherwise.
std::string answerOf(const HelperResult& result);
// Whether the run withheld its capture because the machine was too busy for the capture's time
// `limitMs`: within it the X server did not answer, the compositing manager did not draw, the
// screen was not read, or the windows changed faster than they could be read. (Never another
// program holding the server: that is a cause of its own.) The helper may say so only once that
// time is spent: said sooner, it gave up on a capture it had the time to vouch for. Every test
// that wants an image, or counts the images a run of captures gave, takes a withheld capture for
// none only when this holds.
bool withheldForABusyMachine(const HelperResult& result, qint64 limitMs);

const QColor magenta(255, 0, 255);
const QColor green(0, 255, 0);

// The time a capture (and the reading of a tree) is given where a test wants an image or a
// tree, however busy the machine: beside a load of 75 on eight cores, held captures took up to
// 17 s, the test's own checks at the checkpoints included, and a capture past its time is
// withheld.
constexpr int patientLimitMs = 30000;

// The pixels of `image` within `rect` that `counted` picks.
qsizetype countPixels(
    const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& counted);
qsizetype pixelsOf(const QImage& image, QColor colour);
// Pixels that are not black within `rect` of the image.
qsizetype unpaintedPixels(const QImage& image, const QRect& rect);
// Pixels of the vault's magenta, allowing for the rounding of a blend or a scaled image.
qsizetype magentaPixels(const QImage& image);
// Pixels of the vault's magenta, also blended with what lies behind it or over it.
qsizetype magentaTintedPixels(const QImage& image);
// Pixels within `rect` that are neither the fixture's red band nor painted over: what shows of a
// window fading out above the band.
qsizetype pixelsOtherThanTheBand(const QImage& image, const QRect& rect);
void saveScreenshot(const QImage& image, const char* name);

QStringList windowArguments(const QString& title, const QRect& frame, const QString& colour);
QStringList dialogArguments(const QString& title, const QRect& frame, const QString& colour);
QStringList popupArguments(const QRect& frame, const QString& colour);
QByteArray regionRequest(const QRect& rect);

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
    const QString& colour = QStringLiteral("ff00ff"));

// The compositing managers a desktop may run, each a way of drawing the screen the helper must
// vouch for: none (the X server draws every window itself), xcompmgr (composes onto the root
// window), picom (onto the composite overlay window), picom fading windows in and out, picom
// that hands the screen back to a full-screen window (unredirects) whenever it can, and picom
// with a window above its overlay (X11Harness::showAboveTheOverlay()), where the server lists
// the overlay among the root's children.
enum class Compositor {
    None,
    Xcompmgr,
    Picom,
    PicomFading,
    PicomUnredirecting,
    PicomOverlayBelowAWindow,
    Count
};
// Every one of them, in order.
std::vector<Compositor> everyCompositor();
// The program and its arguments; empty for none.
QStringList compositorCommand(Compositor compositor);
const char* compositorName(Compositor compositor);
void PrintTo(Compositor compositor, std::ostream* out);

} // namespace PerceptionTest

// Every end-to-end test runs on a desktop of its own: an X server (of 1920 x 1080 unless the
// suite asks for another size), a D-Bus session bus with the AT-SPI accessibility bus, openbox as
// window manager and the fixture window, all started once for the test program's suite and gone
// with it. Under CTest every test is a program run of its own, so tests run side by side without
// meeting on a display.
class PerceptionHelperX11 : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startDesktop(QSize(1920, 1080)); }
    static void TearDownTestSuite();
    static void startDesktop(QSize screen);
    void SetUp() override;
    void TearDown() override;

    // Every run is checked, also those that wait for a window to be ready: a run that crashed
    // or answered anything but one JSON line fails the test, whatever it was run for.
    PerceptionTest::HelperResult run(const QByteArray& request);
    PerceptionTest::HelperResult run(
        const QByteArray& request, const QProcessEnvironment& environment);
    // The same through the test build of the program, given `limitMs` for a screen capture: as
    // much time as a busy machine needs where a test wants an image.
    PerceptionTest::HelperResult runPatiently(
        const QByteArray& request, QProcessEnvironment environment, int limitMs);
    // The same on the desktop's own environment with patientLimitMs, which the reading of an
    // accessibility tree is given too: where a test wants what the tree holds (a tree a busy
    // machine cut short holds only part of it).
    PerceptionTest::HelperResult runPatiently(const QByteArray& request);
    // The environment with a sensitive-applications file that adds `patterns`.
    QProcessEnvironment withSensitive(const QByteArray& patterns);
    // The frame of the fixture's window as its tree gives it.
    QRect fixtureFrame();

    static PerceptionTest::X11Harness* harness;
    static VorixTest::PrivateXServer* server;
    static QString* startFailure;
};
