/*
 * Gives the end-to-end tests one desktop per suite, ways to run the helper on it and ways to judge
 * its reply. startDesktop() brings up the X server and then the harness, in static members the
 * suite's tests share; SetUp() fails a test when either did not start, and TearDown() undoes what
 * a test changed. A request goes through one of the run functions, which check the form of the
 * answer; dataOf() and imageOf() then unpack it for the pixel counters. The argument builders and
 * compositor commands describe the programs tests put on that desktop.
 */
#include "PerceptionDesktop.h"

#include "Helpers/PerceptionHelper/HelperError.h"

#include "support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using PerceptionTest::HelperResult;
using PerceptionTest::X11Harness;

namespace PerceptionTest {

QJsonObject dataOf(const HelperResult& result)
{
    // A missing "data" gives an empty object, so chained lookups on a failed reply yield defaults.
    return result.reply.value(QStringLiteral("data")).toObject();
}

QImage imageOf(const HelperResult& result, QByteArray* mime)
{
    const QString url = dataOf(result).value(QStringLiteral("image")).toString();
    // The data URL splits at its comma into the type and the base64 bytes. With no image the text
    // is empty and the result is a null image, which callers can test for.
    const qsizetype comma = url.indexOf(u',');
    if (mime)
        *mime = url.left(comma).toLatin1();
    return QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
}

void expectWellFormed(const HelperResult& result)
{
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.endsWith('\n'));
    // Together with the check above, this puts the only newline at the very end: one line, and
    // nothing after it.
    EXPECT_EQ(result.standardOutput.count('\n'), 1);
    EXPECT_TRUE(result.reply.value(QStringLiteral("ok")).isBool())
        << result.standardOutput.left(300).constData();
    EXPECT_TRUE(result.standardError.isEmpty()) << result.standardError.constData();
}

std::string answerOf(const HelperResult& result)
{
    const QString error = result.reply.value(QStringLiteral("error")).toString();
    return error.isEmpty() ? result.standardOutput.left(300).toStdString() : error.toStdString();
}

bool withheldForABusyMachine(const HelperResult& result, qint64 limitMs)
{
    if (result.elapsedMs < limitMs)
        return false;
    using Perception::HelperError;
    const QString error = result.reply.value(QStringLiteral("error")).toString();
    for (const HelperError& busy :
        { HelperError::displayNotAnswering(), HelperError::compositorNotDrawing(),
            HelperError::screenNotReadInTime(), HelperError::desktopTooBusy() })
        if (error == busy.message)
            return true;
    return false;
}

qsizetype countPixels(
    const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& counted)
{
    // The conversion makes every pixel 32 bits wide, which the cast to QRgb below relies on.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    // Parts of `rect` outside the image are left out. A null image therefore counts 0 for any
    // rectangle, so a test that expects 0 must also check that it got an image.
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
    // The top byte of an RGB32 pixel carries no colour, so it is set to ff to match the opaque
    // value of rgb().
    return countPixels(image, image.rect(),
        [rgb = colour.rgb()](QRgb pixel) { return (pixel | 0xff000000u) == rgb; });
}

qsizetype unpaintedPixels(const QImage& image, const QRect& rect)
{
    return countPixels(image, rect, [](QRgb pixel) { return (pixel & 0xffffff) != 0; });
}

qsizetype magentaPixels(const QImage& image)
{
    return countPixels(image, image.rect(),
        [](QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200; });
}

qsizetype magentaTintedPixels(const QImage& image)
{
    // Green must lie more than 40 below both red and blue. Magenta blended half and half with
    // white, about (255, 127, 255), counts; blended with green, about (127, 127, 127), it is grey
    // and does not.
    return countPixels(image, image.rect(), [](QRgb pixel) {
        return qRed(pixel) > 60 && qBlue(pixel) > 60 && qGreen(pixel) < qRed(pixel) - 40
            && qGreen(pixel) < qBlue(pixel) - 40;
    });
}

qsizetype pixelsOtherThanTheBand(const QImage& image, const QRect& rect)
{
    // Black (0, 0, 0) and the band's (255, 0, 0) are not counted, while a half-faded red such as
    // (128, 0, 0) is.
    return countPixels(image, rect, [](QRgb pixel) {
        return qGreen(pixel) > 40 || qBlue(pixel) > 40 || (qRed(pixel) > 40 && qRed(pixel) < 215);
    });
}

void saveScreenshot(const QImage& image, const char* name)
{
    // QImage::save() does not create missing folders.
    QDir().mkpath(QStringLiteral(VORIX_BUILD_DIR "/screenshots"));
    image.save(QStringLiteral(VORIX_BUILD_DIR "/screenshots/") + QLatin1String(name));
}

QStringList windowArguments(const QString& title, const QRect& frame, const QString& colour)
{
    // The order matters to the builders below: dialogArguments() replaces entry 0, and
    // popupArguments() also removes entry 1.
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

QStringList popupArguments(const QRect& frame, const QString& colour)
{
    QStringList arguments = windowArguments(QString(), frame, colour);
    arguments.removeAt(1); // a tool tip has no title
    arguments.first() = QStringLiteral("--popup");
    return arguments;
}

QByteArray regionRequest(const QRect& rect)
{
    // PNG keeps colours exact, so tests can compare single pixels. The arg() calls fill the
    // markers in the order x, y, width, height.
    return QStringLiteral(
        R"({"target":"region","region":{"x":%1,"y":%2,"w":%3,"h":%4},"format":"png","include_ax_tree":false})")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toUtf8();
}

std::optional<Vault> startVault(X11Harness& harness, const QString& title, const QRect& frame,
    QString* failure, const QStringList& more, const QString& app, const QString& colour)
{
    const qint64 pid = harness.startApplication(
        QStringList { QStringLiteral("--app"), app } + more + windowArguments(title, frame, colour),
        false, failure);
    // Listed while it is shown: one that blinks is looked for until it is.
    std::optional<quint32> window;
    if (pid > 0)
        VorixTest::pollUntil([&] { return (window = harness.windowOf(pid)).has_value(); }, 60000);
    if (!window) {
        // A reason already in `failure` is kept; this text is for an application that started but
        // whose window was not listed in time. `failure` must not be null.
        if (failure->isEmpty())
            *failure = QStringLiteral("the window manager does not list the vault's window");
        return std::nullopt;
    }
    // The frames are a snapshot: a vault that moves later must be asked for its frame again
    // through `window`.
    return Vault { *window, harness.frameOf(*window), harness.decoratedFrameOf(*window), pid };
}

std::vector<Compositor> everyCompositor()
{
    std::vector<Compositor> all;
    // Relies on the enumerators running from 0 without gaps, with Count last.
    for (int each = 0; each < int(Compositor::Count); ++each)
        all.push_back(Compositor(each));
    return all;
}

QStringList compositorCommand(Compositor compositor)
{
    // The empty configuration keeps picom from taking up settings of the account the tests run
    // under.
    const QStringList picom = { QStringLiteral("picom"), QStringLiteral("--backend"),
        QStringLiteral("xrender"), QStringLiteral("--config"), QStringLiteral("/dev/null") };
    // Without a default label, compilers that warn of unhandled enumerators point here when a
    // compositor is added.
    switch (compositor) {
    case Compositor::None:
    case Compositor::Count:
        return {};
    case Compositor::Xcompmgr:
        return { QStringLiteral("xcompmgr") };
    case Compositor::Picom:
    // Both run the same command; the window above the overlay is for the test to add.
    case Compositor::PicomOverlayBelowAWindow:
        return picom;
    case Compositor::PicomFading:
        return picom + QStringList { QStringLiteral("--fading") };
    case Compositor::PicomUnredirecting:
        return picom + QStringList { QStringLiteral("--unredir-if-possible") };
    }
    return {};
}

const char* compositorName(Compositor compositor)
{
    switch (compositor) {
    case Compositor::None:
        return "NoCompositor";
    case Compositor::Xcompmgr:
        return "Xcompmgr";
    case Compositor::Picom:
        return "Picom";
    case Compositor::PicomFading:
        return "PicomFading";
    case Compositor::PicomUnredirecting:
        return "PicomUnredirecting";
    case Compositor::PicomOverlayBelowAWindow:
        return "PicomOverlayBelowAWindow";
    case Compositor::Count:
        break;
    }
    return "";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Compositor.
void PrintTo(Compositor compositor, std::ostream* out) { *out << compositorName(compositor); }

} // namespace PerceptionTest

using namespace PerceptionTest;

X11Harness* PerceptionHelperX11::harness = nullptr;
VorixTest::PrivateXServer* PerceptionHelperX11::server = nullptr;
QString* PerceptionHelperX11::startFailure = nullptr;

// The failure text comes first because both starts write to it, and the server precedes the
// harness, which needs its display. If the server fails, `harness` stays null; if the harness
// fails, it is stopped but not deleted, and the text tells SetUp() of it.
void PerceptionHelperX11::startDesktop(QSize screen)
{
    startFailure = new QString;
    server = new VorixTest::PrivateXServer;
    if (!server->start(screen, startFailure))
        return;
    harness = new X11Harness;
    if (!harness->start(server->display(), startFailure))
        harness->stop();
}

// Takes things down in reverse order, so the harness goes while the server it was started on still
// exists. The pointers return to null because suites derived from this class share them.
void PerceptionHelperX11::TearDownTestSuite()
{
    delete harness;
    harness = nullptr;
    delete server;
    server = nullptr;
    delete startFailure;
    startFailure = nullptr;
}

void PerceptionHelperX11::SetUp()
{
    // A suite with its own SetUpTestSuite() must still call startDesktop(), or there is no failure
    // text to read here.
    ASSERT_TRUE(harness && startFailure->isEmpty()) << startFailure->toStdString();
}

void PerceptionHelperX11::TearDown()
{
    // GoogleTest runs TearDown() even when SetUp() failed, so the desktop may not be there.
    if (!harness || !startFailure->isEmpty())
        return;
    // Whatever a case started goes, and the fixture is the active window again.
    harness->stopOpacityFlips();
    harness->stopApplications();
    harness->stopCover();
    harness->stopCompositor();
    harness->setAssistiveTechnologies(true);
    // A test may have ended the window manager. It has to be back before the fixture's window is
    // looked up and activated below.
    if (!harness->windowManagerRunning()) {
        QString failure;
        EXPECT_TRUE(harness->startWindowManager(&failure)) << failure.toStdString();
    }
    if (const auto window = harness->windowOf(harness->fixturePid()))
        harness->activate(*window);
}

HelperResult PerceptionHelperX11::run(const QByteArray& request)
{
    return run(request, harness->helperEnvironment());
}

HelperResult PerceptionHelperX11::run(
    const QByteArray& request, const QProcessEnvironment& environment)
{
    HelperResult result = X11Harness::runHelper(request, environment);
    expectWellFormed(result);
    return result;
}

HelperResult PerceptionHelperX11::runPatiently(
    const QByteArray& request, QProcessEnvironment environment, int limitMs)
{
    // `environment` is a copy, so the caller's own keeps its limit; a limit already in the copy is
    // replaced.
    environment.insert(QStringLiteral("VORIX_PERCEPTION_TIME_LIMIT_MS"), QString::number(limitMs));
    // The callback does nothing, so the helper passes its checkpoints undisturbed.
    HelperResult result
        = X11Harness::runHeldHelper(request, environment, [](const QByteArray&, int) {});
    expectWellFormed(result);
    return result;
}

HelperResult PerceptionHelperX11::runPatiently(const QByteArray& request)
{
    return runPatiently(request, harness->helperEnvironment(), patientLimitMs);
}

QProcessEnvironment PerceptionHelperX11::withSensitive(const QByteArray& patterns)
{
    // The file name is fixed: a second call in the same folder overwrites the patterns that an
    // environment returned earlier points to.
    const QString config = VorixTest::temporaryFolder() + QStringLiteral("/sensitive-added.yaml");
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // `patterns` must be whole YAML list lines, such as "  - PerceptionVault\n", since they are
    // appended as they are under the key.
    file.write("bundle_id_blocklist:\n" + patterns);
    // Closing writes out what is buffered, before a helper run reads the file.
    file.close();
    QProcessEnvironment environment = harness->helperEnvironment();
    environment.insert(QStringLiteral("VORIX_PERCEPTION_CONFIG"), config);
    return environment;
}

// Reads the frame as [x, y, width, height]: [100, 50, 1000, 800] becomes QRect(100, 50, 1000,
// 800). Any missing step on the way to it leaves an empty array and so a null rectangle, which
// tests check with isEmpty().
QRect PerceptionHelperX11::fixtureFrame()
{
    const QJsonArray frame
        = dataOf(runPatiently(R"({"app_name":"PerceptionFixture","level":"ax_only"})"))
              .value(QStringLiteral("ax_tree"))
              .toObject()
              .value(QStringLiteral("frame"))
              .toArray();
    return frame.size() == 4
        ? QRect(frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt())
        : QRect();
}
