#include "Helpers/PerceptionHelper/HelperError.h"
#include "Helpers/PerceptionHelper/ScreenCapture.h"

#include "FakeBackends.h"

#include <QImage>

#include <functional>

#include <gtest/gtest.h>

using namespace Perception;
using PerceptionTest::FakeDesktop;

namespace {

QImage decode(const QString& dataURL, QByteArray* mime = nullptr)
{
    const qsizetype comma = dataURL.indexOf(u',');
    if (mime)
        *mime = dataURL.left(comma).toLatin1();
    return QImage::fromData(QByteArray::fromBase64(dataURL.mid(comma + 1).toLatin1()));
}

std::optional<CaptureImageError::Kind> failureOf(FakeDesktop& desktop, Target target,
    const std::optional<ResolvedTargetApp>& app = std::nullopt,
    const std::optional<Region>& region = std::nullopt)
{
    try {
        captureScreenImage(desktop, target, app, region, 0, QStringLiteral("png"), 0.85);
    } catch (const CaptureImageError& error) {
        return error.kind();
    }
    return std::nullopt;
}

const ResolvedTargetApp app { 77, QStringLiteral("org.example.App"), QStringLiteral("Example"),
    true };

// Windows that kept moving while `capture` ran: it was withheld, as `kind` says.
void expectWithheld(const std::function<void()>& capture, CaptureImageError::Kind kind)
{
    try {
        capture();
        ADD_FAILURE() << "an image was returned while windows kept moving";
    } catch (const CaptureImageError& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(error.reply().code, QStringLiteral("capture_withheld"));
    }
}

// A desktop with a small display, whose images are quick to encode and look at.
void makeSmall(FakeDesktop& desktop)
{
    desktop.displayList = { { 0, QRect(0, 0, 1200, 1200), 1 } };
}

// The windows of the process `pid` as the sensitive ones: its application is on the block list.
SensitiveWindows vaultOf(qint64 pid)
{
    SensitiveAppsConfig config;
    config.bundleIdBlocklist = { QStringLiteral("org.example.Vault") };
    return SensitiveWindows(config,
        { RunningApplication {
            pid, QStringLiteral("org.example.Vault"), QStringLiteral("Vault"), true } });
}

// An editor and a password manager's window (process `pid`) on a small desktop; with `moving`,
// each reading of the windows finds the password manager at the other of two places.
void showEditorAndVault(FakeDesktop& desktop, qint64 pid, bool moving)
{
    const WindowInfo editor { 1, 99, QRect(0, 0, 200, 200), true, true };
    const WindowInfo vault { 2, pid, QRect(300, 300, 200, 200), true, true };
    WindowInfo moved = vault;
    moved.frame.translate(300, 0);
    makeSmall(desktop);
    desktop.windowList = { editor, vault };
    if (moving)
        for (int i = 0; i < 40; ++i)
            desktop.laterWindowLists.append({ editor, i % 2 ? moved : vault });
}

// A region capture of the small desktop with the windows of process `pid` sensitive.
CapturedImage captureTheRegion(FakeDesktop& desktop, qint64 pid)
{
    return captureScreenImage(desktop, Target::Region, std::nullopt, Region { 0, 0, 1000, 1000 }, 0,
        QStringLiteral("png"), 0.85, vaultOf(pid));
}

} // namespace

TEST(PerceptionScreenCapture, ScaledSizes)
{
    struct Case
    {
        QSize size;
        qint64 longEdge;
        QSize expected;
    };
    const Case cases[] = {
        { { 3000, 2000 }, 800, { 800, 533 } },
        { { 2000, 3000 }, 800, { 533, 800 } },
        { { 799, 600 }, 800, { 799, 600 } },
        { { 800, 600 }, 800, { 800, 600 } },
        { { 3000, 2000 }, 0, { 3000, 2000 } },
        { { 3000, 2000 }, -5, { 3000, 2000 } },
        { { 4000, 4000 }, 4096, { 4000, 4000 } },
        // No side shrinks below one pixel, even for the smallest long edge.
        { { 1, 5000 }, 800, { 1, 800 } },
        { { 3000, 2000 }, 1, { 1, 1 } },
        { { 799, 600 }, 1, { 1, 1 } },
        { { 3000, 2000 }, 2, { 2, 1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledSize(c.size, c.longEdge), c.expected)
            << c.size.width() << "x" << c.size.height();

    QImage thin(1, 5000, QImage::Format_RGB32);
    thin.fill(Qt::black);
    EXPECT_EQ(scaleToLongEdge(thin, 800).size(), QSize(1, 800));
    EXPECT_EQ(scaleToLongEdge(thin, 1).size(), QSize(1, 1));
}

// A large screen is first averaged down by a whole factor, cheaply, to no less than twice the
// target, and then scaled smoothly: the same picture as scaling it smoothly all the way.
TEST(PerceptionScreenCapture, LargeImagesAreAveragedDownFirst)
{
    // Each output pixel is the mean of its block; the last column and row take what is left.
    QImage small(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            small.setPixel(x, y, qRgb(x * 40, y * 100, 200));
    const QImage reduced = boxReduced(small, 2);
    ASSERT_EQ(reduced.size(), QSize(3, 2));
    EXPECT_EQ(reduced.pixelColor(0, 0), QColor(20, 50, 200));
    EXPECT_EQ(reduced.pixelColor(2, 0), QColor(160, 50, 200));
    EXPECT_EQ(reduced.pixelColor(1, 1), QColor(100, 200, 200));
    EXPECT_EQ(boxReduced(small, 1), small);

    QImage screen(5000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            line[x] = (x / 250 + y / 250) % 2 ? qRgb(250, 20, 20) : qRgb(10, 30, 240);
    }
    const QImage scaled = scaleToLongEdge(screen, 800);
    const QImage reference
        = screen.scaled(QSize(800, 480), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(scaled.size(), reference.size());
    // Away from the edges between squares the two agree; at the edges they blend alike.
    const auto nearEdge = [](int at) {
        const int source = at * 5000 / 800 % 250;
        return source < 20 || source > 230;
    };
    qint64 total = 0;
    int largestInside = 0;
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb a = scaled.pixel(x, y), b = reference.pixel(x, y);
            const int difference = std::max({ std::abs(qRed(a) - qRed(b)),
                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
            total += difference;
            if (!nearEdge(x) && !nearEdge(y))
                largestInside = std::max(largestInside, difference);
        }
    EXPECT_LE(largestInside, 2);
    EXPECT_LE(double(total) / (scaled.width() * scaled.height()), 3.0);
    EXPECT_EQ(scaled.pixelColor(20, 20), QColor(10, 30, 240));
    EXPECT_EQ(scaled.pixelColor(60, 20), QColor(250, 20, 20));
}

TEST(PerceptionScreenCapture, EncodesPngAndJpegDataURLs)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray mime;

    const auto png = encodeDataURL(image, QStringLiteral("png"), 0.85);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith(QStringLiteral("data:image/png;base64,iVBORw0KGgo")));
    EXPECT_FALSE(png->contains(u'\n'));
    EXPECT_EQ(decode(*png).pixelColor(5, 5), QColor(255, 0, 0));

    for (const char* format : { "jpeg", "webp", "JPEG", "" }) {
        const auto jpeg = encodeDataURL(image, QString::fromLatin1(format), 0.7);
        ASSERT_TRUE(jpeg) << format;
        const QImage decoded = decode(*jpeg, &mime);
        EXPECT_EQ(mime, QByteArray("data:image/jpeg;base64")) << format;
        EXPECT_EQ(decoded.size(), QSize(40, 30));
        EXPECT_GT(decoded.pixelColor(5, 5).red(), 240);
    }
    // The quality applies to exactly "jpeg": a lower quality gives fewer bytes.
    QImage noisy(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
    EXPECT_LT(encodeDataURL(noisy, QStringLiteral("jpeg"), 0.1)->size(),
        encodeDataURL(noisy, QStringLiteral("jpeg"), 0.95)->size());
    EXPECT_EQ(encodeDataURL(noisy, QStringLiteral("other"), 0.1)->size(),
        encodeDataURL(noisy, QStringLiteral("other"), 0.95)->size());
}

TEST(PerceptionScreenCapture, ScreenAndRegion)
{
    FakeDesktop desktop;
    QByteArray mime;
    const QString screen = captureScreenImage(
        desktop, Target::Screen, std::nullopt, std::nullopt, 800, QStringLiteral("jpeg"), 0.7)
                               .dataURL;
    EXPECT_EQ(decode(screen, &mime).size(), QSize(800, 533));
    EXPECT_EQ(mime, QByteArray("data:image/jpeg;base64"));

    const QString region = captureScreenImage(desktop, Target::Region, std::nullopt,
        Region { 2900, -50, 300, 200 }, 0, QStringLiteral("png"), 0.85)
                               .dataURL;
    EXPECT_EQ(desktop.grabbedRect, QRect(2900, 0, 100, 150));
    EXPECT_EQ(decode(region).size(), QSize(100, 150));

    EXPECT_EQ(failureOf(desktop, Target::Region), CaptureImageError::Kind::InvalidRegion);
    for (const Region bad :
        { Region { 0, 0, 0, 10 }, Region { 0, 0, 10, -1 }, Region { 5000, 5000, 10, 10 } })
        EXPECT_EQ(failureOf(desktop, Target::Region, std::nullopt, bad),
            CaptureImageError::Kind::InvalidRegion);
    try {
        captureScreenImage(desktop, Target::Region, std::nullopt, Region { 0, 0, 0, 10 }, 0,
            QStringLiteral("png"), 0.85);
        ADD_FAILURE() << "an empty region was captured";
    } catch (const CaptureImageError& error) {
        const HelperError reply = error.reply();
        EXPECT_EQ(reply.code, QStringLiteral("capture_failed"));
        EXPECT_TRUE(reply.message.contains(QStringLiteral("region is invalid")));
        EXPECT_TRUE(reply.message.contains(QStringLiteral("0 x 10")));
        EXPECT_FALSE(reply.message.contains(QStringLiteral("transient")));
    }

    desktop.grabFails = true;
    EXPECT_EQ(failureOf(desktop, Target::Screen), CaptureImageError::Kind::CaptureFailed);
    desktop.grabFails = false;
    desktop.displayList.clear();
    EXPECT_EQ(failureOf(desktop, Target::Screen), CaptureImageError::Kind::NoPrimaryDisplay);
    desktop.availability = CaptureAvailability::WaylandOnly;
    EXPECT_EQ(failureOf(desktop, Target::Screen), CaptureImageError::Kind::CaptureFailedOnWayland);
}

TEST(PerceptionScreenCapture, ChoosesTheApplicationsWindow)
{
    FakeDesktop desktop;
    auto chosen = [&] {
        captureScreenImage(desktop, Target::App, app, std::nullopt, 0, QStringLiteral("png"), 0.85);
        return desktop.grabbedWindow;
    };
    desktop.windowList = {
        { 1, 99, QRect(0, 0, 2000, 2000), true, true },
        { 2, 77, QRect(0, 0, 300, 300), true, true },
        { 3, 77, QRect(0, 0, 400, 400), true, false }, // a panel
        { 4, 77, QRect(0, 0, 500, 500), false, true }, // minimised
        { 5, 77, QRect(0, 0, 200, 450), true, true }, // the same area as window 2
    };
    EXPECT_EQ(chosen(), 2u);

    // All on-screen windows smaller than 100 x 100: the largest of them all, even a minimised one.
    desktop.windowList = {
        { 6, 77, QRect(0, 0, 90, 90), true, true },
        { 7, 77, QRect(0, 0, 99, 500), true, true },
    };
    EXPECT_EQ(chosen(), 7u);
    desktop.windowList.append({ 8, 77, QRect(0, 0, 99, 900), false, true });
    EXPECT_EQ(failureOf(desktop, Target::App, app), CaptureImageError::Kind::TargetWindowMinimized);

    // The active window comes first, whatever its size, while it is on screen.
    desktop.windowList = {
        { 2, 77, QRect(0, 0, 300, 300), true, true },
        { 9, 77, QRect(0, 0, 120, 120), true, true, true },
    };
    EXPECT_EQ(chosen(), 9u);
    desktop.windowList[1].onScreen = false;
    EXPECT_EQ(chosen(), 2u);

    desktop.windowList = { { 1, 99, QRect(0, 0, 2000, 2000), true, true } };
    EXPECT_EQ(failureOf(desktop, Target::App, app), CaptureImageError::Kind::TargetAppHasNoWindow);
    EXPECT_EQ(failureOf(desktop, Target::App), CaptureImageError::Kind::TargetAppHasNoWindow);
}

TEST(PerceptionScreenCapture, FocusedElementTakesTheFrontmostWindow)
{
    FakeDesktop desktop;
    desktop.windowList = {
        { 1, 99, QRect(0, 0, 2000, 2000), true, true },
        { 2, 77, QRect(10, 10, 640, 480), false, true },
        { 3, 77, QRect(10, 10, 320, 240), true, true },
    };
    captureScreenImage(desktop, Target::FocusedElement, std::nullopt, std::nullopt, 0,
        QStringLiteral("png"), 0.85);
    EXPECT_EQ(desktop.grabbedWindow, 0u)
        << "without a frontmost application the display is captured";
    desktop.frontmost = app;
    captureScreenImage(desktop, Target::FocusedElement, std::nullopt, std::nullopt, 0,
        QStringLiteral("png"), 0.85);
    EXPECT_EQ(desktop.grabbedWindow, 3u);
}

// Every visible part of a sensitive application's window, title bar included, is painted over in
// screen and region captures, wherever it lies in the stacking order.
TEST(PerceptionScreenCapture, SensitiveWindowsArePaintedOver)
{
    FakeDesktop desktop;
    constexpr qint64 vaultPid = 55;
    desktop.windowList = {
        { 1, 99, QRect(0, 0, 500, 500), true, true, true }, // in front, active
        { 2, vaultPid, QRect(300, 300, 800, 600), true, true, false, QStringLiteral("Vault"),
            QRect(300, 280, 800, 620) },
        { 3, vaultPid, QRect(2000, 1500, 300, 300), false, true }, // minimised
    };
    auto capture = [&](Target target, const std::optional<Region>& region,
                       const QList<qint64>& owners) {
        return captureScreenImage(desktop, target, std::nullopt, region, 0, QStringLiteral("png"),
            0.85, owners.isEmpty() ? SensitiveWindows() : vaultOf(owners.first()));
    };
    const QColor paint(Qt::black);
    CapturedImage captured = capture(Target::Screen, std::nullopt, { vaultPid });
    EXPECT_TRUE(captured.sensitiveAreasPainted);
    QImage image = decode(captured.dataURL);
    EXPECT_EQ(image.pixelColor(600, 290), paint) << "its title bar";
    EXPECT_EQ(image.pixelColor(1000, 800), paint);
    EXPECT_EQ(image.pixelColor(400, 400), desktop.colour) << "the window in front stays";
    EXPECT_EQ(image.pixelColor(2100, 1600), desktop.colour) << "a minimised window is not there";
    EXPECT_EQ(image.pixelColor(1200, 800), desktop.colour);

    captured = capture(Target::Region, Region { 1000, 800, 200, 200 }, { vaultPid });
    image = decode(captured.dataURL);
    EXPECT_TRUE(captured.sensitiveAreasPainted);
    EXPECT_EQ(image.pixelColor(0, 0), paint);
    EXPECT_EQ(image.pixelColor(150, 150), desktop.colour);

    captured = capture(Target::Region, Region { 1500, 1000, 100, 100 }, { vaultPid });
    EXPECT_FALSE(captured.sensitiveAreasPainted) << "nothing of the vault in the region";
    captured = capture(Target::Screen, std::nullopt, {});
    EXPECT_FALSE(captured.sensitiveAreasPainted);
    EXPECT_EQ(decode(captured.dataURL).pixelColor(1000, 800), desktop.colour);

    EXPECT_EQ(visibleAreaOf(desktop.windowList, vaultOf(vaultPid)),
        QRegion(QRect(300, 280, 800, 620)).subtracted(QRegion(QRect(0, 0, 500, 500))));
}

// A window in front hides a sensitive one only where it is opaque: through a translucent window
// or one with an alpha channel the sensitive window shows, so it is painted over there too.
TEST(PerceptionScreenCapture, OnlyOpaqueWindowsHideSensitiveOnes)
{
    constexpr qint64 vaultPid = 55;
    const WindowInfo vault { 2, vaultPid, QRect(300, 300, 800, 600), true, true };
    for (const bool opaque : { true, false }) {
        FakeDesktop desktop;
        WindowInfo cover { 1, 99, QRect(0, 0, 500, 500), true, true, true };
        cover.opaque = opaque;
        desktop.windowList = { cover, vault };
        const CapturedImage captured = captureScreenImage(desktop, Target::Screen, std::nullopt,
            std::nullopt, 0, QStringLiteral("png"), 0.85, vaultOf(vaultPid));
        const QImage image = decode(captured.dataURL);
        EXPECT_EQ(image.pixelColor(400, 400), opaque ? desktop.colour : QColor(Qt::black))
            << "under the cover, opaque " << opaque;
        EXPECT_EQ(image.pixelColor(100, 100), desktop.colour) << "beside the vault";
        EXPECT_EQ(image.pixelColor(1000, 800), QColor(Qt::black));
        const QRegion expected
            = opaque ? QRegion(vault.frame).subtracted(QRegion(cover.frame)) : QRegion(vault.frame);
        EXPECT_EQ(visibleAreaOf(desktop.windowList, vaultOf(vaultPid)), expected);
    }
}

// A sensitive window that moves or is restacked between the reading of the windows and the grab
// is grabbed again, and painted over at every place it was seen; one that never stands still
// withholds the image.
TEST(PerceptionScreenCapture, SensitiveWindowMovingDuringTheCapture)
{
    constexpr qint64 vaultPid = 55;
    const WindowInfo other { 1, 99, QRect(0, 0, 200, 200), true, true };
    const WindowInfo atFirst { 2, vaultPid, QRect(300, 300, 400, 300), true, true };
    WindowInfo movedTo = atFirst;
    movedTo.frame = QRect(1500, 1000, 400, 300);
    const QList<WindowInfo> first { other, atFirst };
    const QList<WindowInfo> moved { other, movedTo };
    const QList<WindowInfo> raised { movedTo, other };
    const auto capture = [](FakeDesktop& desktop) {
        return captureScreenImage(desktop, Target::Screen, std::nullopt, std::nullopt, 0,
            QStringLiteral("png"), 0.85, vaultOf(vaultPid));
    };

    {
        FakeDesktop desktop;
        desktop.windowList = first;
        desktop.laterWindowLists = { first, moved, moved };
        const QImage image = decode(capture(desktop).dataURL);
        EXPECT_EQ(desktop.grabs, 2) << "grabbed again once it stood still";
        EXPECT_EQ(image.pixelColor(500, 400), QColor(Qt::black)) << "where it was";
        EXPECT_EQ(image.pixelColor(1700, 1100), QColor(Qt::black)) << "where it went";
        EXPECT_EQ(image.pixelColor(2500, 1800), desktop.colour);
    }
    {
        // Moved away and back between two readings: the same places, but a change was seen.
        FakeDesktop desktop;
        desktop.windowList = first;
        desktop.laterWindowLists = { first, first, first };
        desktop.laterChangeCounts = { 0, 2, 2 };
        capture(desktop);
        EXPECT_EQ(desktop.grabs, 2);
    }
    {
        // A window behind all sensitive ones may move freely.
        FakeDesktop desktop;
        WindowInfo behind = other;
        behind.frame.moveTo(2000, 100);
        desktop.windowList = raised;
        desktop.laterWindowLists = { raised, { movedTo, behind } };
        capture(desktop);
        EXPECT_EQ(desktop.grabs, 1);
    }
    {
        // Restacked in front of a window that hid part of it: grabbed again.
        FakeDesktop desktop;
        WindowInfo overlapping = other;
        overlapping.frame.moveTo(1400, 900);
        desktop.windowList = { overlapping, movedTo };
        desktop.laterWindowLists
            = { { overlapping, movedTo }, { movedTo, overlapping }, { movedTo, overlapping } };
        const QImage image = decode(capture(desktop).dataURL);
        EXPECT_EQ(desktop.grabs, 2);
        EXPECT_EQ(image.pixelColor(1510, 1010), QColor(Qt::black))
            << "where the window in front hid it at first";
    }
    {
        FakeDesktop desktop;
        desktop.windowList = first;
        for (int i = 0; i < 20; ++i)
            desktop.laterWindowLists.append(i % 2 ? moved : first);
        expectWithheld([&] { capture(desktop); }, CaptureImageError::Kind::SensitiveWindowMoving);
        EXPECT_GT(desktop.grabs, 1);
        EXPECT_LT(desktop.grabs, 10) << "a bounded number of attempts";
    }
    {
        // A change seen just now is waited out before the grab: the screen may still show the
        // window where it was.
        FakeDesktop desktop;
        desktop.windowList = first;
        desktop.lagMs = 40;
        desktop.msSinceChange = 0;
        capture(desktop);
        EXPECT_GE(desktop.changeAgeAtGrab, 40);
        EXPECT_EQ(desktop.grabs, 1);
        EXPECT_TRUE(desktop.watchedAreas.contains(QRect(300, 300, 400, 300)))
            << "only changes where the vault shows count";
    }
    {
        // Without sensitive windows, windows that move elsewhere neither hold the grab nor
        // withhold it: only what is mapped and unmapped over the captured area is looked at.
        FakeDesktop desktop;
        desktop.windowList = { other };
        desktop.lagMs = 1000;
        desktop.msSinceChange = 0;
        for (quint64 count = 1; count < 20; ++count)
            desktop.laterChangeCounts.append(count);
        capture(desktop);
        EXPECT_EQ(desktop.grabs, 1);
        EXPECT_EQ(desktop.lastGrabAtMs, 0) << "nothing waited for";
        for (const QRect& watched : std::as_const(desktop.watchedAreas))
            EXPECT_EQ(watched, QRect(0, 0, 3000, 2000));
    }
}

// A sensitive window that appears while the capture runs is judged as it appears, also one of
// an application that had no window when the capture began, and painted over.
TEST(PerceptionScreenCapture, SensitiveWindowMappedDuringTheCapture)
{
    constexpr qint64 editorPid = 99;
    constexpr qint64 latePid = 56;
    const WindowInfo editor { 1, editorPid, QRect(0, 0, 200, 200), true, true };
    WindowInfo vault { 7, latePid, QRect(300, 300, 400, 300), true, true };
    vault.ids = { QStringLiteral("vorix-fixture"), QStringLiteral("PerceptionVault") };
    // A second window of the same process whose own ids say nothing.
    WindowInfo vaultDialog { 8, latePid, QRect(1000, 1000, 100, 100), true, true };
    vaultDialog.ids = { QStringLiteral("vorix-fixture") };
    SensitiveAppsConfig config;
    config.bundleIdBlocklist = { QStringLiteral("PerceptionVault") };

    FakeDesktop desktop;
    desktop.windowList = { editor };
    desktop.laterWindowLists = { { editor }, { vault, vaultDialog, editor },
        { vault, vaultDialog, editor }, { vault, vaultDialog, editor } };
    const CapturedImage captured = captureScreenImage(desktop, Target::Screen, std::nullopt,
        std::nullopt, 0, QStringLiteral("png"), 0.85, SensitiveWindows(config));
    const QImage image = decode(captured.dataURL);
    EXPECT_EQ(desktop.grabs, 2);
    EXPECT_TRUE(captured.sensitiveAreasPainted);
    EXPECT_EQ(image.pixelColor(500, 400), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1050, 1050), QColor(Qt::black)) << "its process's other window";
    EXPECT_EQ(image.pixelColor(100, 100), desktop.colour);
}

// A sensitive window that is mapped and unmapped again between the two readings of an attempt
// is in neither reading but may be in the grab: the map and unmap events name it, and it is
// judged by them, also when no later reading lists it. Only a window that is sensitive, or that
// cannot be told, makes the grab be taken again.
TEST(PerceptionScreenCapture, WindowFlashedBetweenTheReadings)
{
    constexpr qint64 vaultPid = 56;
    const WindowInfo editor { 1, 99, QRect(0, 0, 200, 200), true, true };
    WindowInfo vault { 7, vaultPid, QRect(300, 300, 400, 300), true, true };
    vault.ids = { QStringLiteral("PerceptionVault") };
    // A later window of the same process, whose own ids say nothing.
    WindowInfo vaultDialog { 8, vaultPid, QRect(1000, 1000, 100, 100), true, true };
    SensitiveAppsConfig config;
    config.bundleIdBlocklist = { QStringLiteral("PerceptionVault") };
    struct Case
    {
        const char* what;
        // The window named by map and unmap events after each grab; nothing: gone before it
        // could be looked at.
        QList<std::optional<WindowInfo>> flashed;
        int grabs;
    };
    const Case cases[] = {
        { "a sensitive window", { vault }, 2 },
        { "a window gone before it could be told", { std::nullopt }, 2 },
        { "a window of another application", { editor }, 1 },
        { "a window of nobody that could be told", { WindowInfo { 9, 0, QRect(5, 5, 9, 9) } }, 2 },
    };
    for (const Case& c : cases) {
        FakeDesktop desktop;
        makeSmall(desktop);
        desktop.windowList = { editor };
        for (const auto& window : c.flashed)
            desktop.mappings.append({ 1, window });
        captureScreenImage(desktop, Target::Screen, std::nullopt, std::nullopt, 0,
            QStringLiteral("png"), 0.85, SensitiveWindows(config));
        EXPECT_EQ(desktop.grabs, c.grabs) << c.what;
    }

    // Judged by the event alone, the window makes its process sensitive: its other window,
    // listed later, is painted over.
    FakeDesktop desktop;
    makeSmall(desktop);
    desktop.windowList = { editor };
    desktop.laterWindowLists = { { editor }, { editor }, { vaultDialog, editor } };
    desktop.mappings = { { 1, vault } };
    const CapturedImage captured = captureScreenImage(desktop, Target::Screen, std::nullopt,
        std::nullopt, 0, QStringLiteral("png"), 0.85, SensitiveWindows(config));
    EXPECT_EQ(decode(captured.dataURL).pixelColor(1050, 1050), QColor(Qt::black));

    // Flashing again at every attempt: withheld.
    FakeDesktop restless;
    makeSmall(restless);
    restless.windowList = { editor };
    for (int grab = 1; grab < 20; ++grab)
        restless.mappings.append({ grab, vault });
    expectWithheld(
        [&] {
            captureScreenImage(restless, Target::Region, std::nullopt, Region { 0, 0, 900, 900 }, 0,
                QStringLiteral("png"), 0.85, SensitiveWindows(config));
        },
        CaptureImageError::Kind::SensitiveWindowMoving);
}

// A sensitive window that stopped being on screen may still show. Without a compositing manager
// the place it left shows its pixels until what lies beneath has redrawn itself: the grab waits
// that out (a window whose hiding came before the watching began counts from then). While one
// runs no time tells what the screen shows (it may fade the window out for as long as it likes,
// or be late): the window is painted over at its last known place however long ago it went, and
// one hidden so that no reading lists it at the place its unmapping named.
TEST(PerceptionScreenCapture, SensitiveWindowGoneFromTheScreen)
{
    constexpr qint64 vaultPid = 55;
    WindowInfo minimised { 2, vaultPid, QRect(300, 300, 400, 300), false, true };
    const WindowInfo editor { 1, 99, QRect(0, 0, 200, 200), true, true };
    struct Case
    {
        const char* what;
        QList<WindowInfo> windows;
        qint64 msSinceMapping;
        QList<FakeDesktop::Mapping> mappings;
        bool compositor;
        qint64 grabbedAtMs;
        bool painted;
        // Withdrawn before the capture began: neither shown nor managed.
        QList<WindowInfo> withdrawn = {};
    };
    const Case cases[] = {
        { "minimised as the capture began", { editor, minimised }, 0, {}, false, 100, false },
        { "minimised a while before", { editor, minimised }, 40, {}, false, 60, false },
        { "minimised long before", { editor, minimised }, 5000, {}, false, 0, false },
        { "hidden, so no reading lists it", { editor }, 5000, { { 0, minimised } }, false, 100,
            false },
        { "another application's window hidden", { editor }, 5000, { { 0, editor } }, false, 0,
            false },
        { "minimised as the capture began, composited", { editor, minimised }, 0, {}, true, 0,
            true },
        { "minimised long before, composited", { editor, minimised }, 5000, {}, true, 0, true },
        { "hidden, composited", { editor }, 5000,
            { { 0, minimised, std::nullopt, minimised.frame } }, true, 0, true },
        { "another application's window hidden, composited", { editor }, 5000,
            { { 0, editor, std::nullopt, editor.frame } }, true, 0, false },
        { "hidden before the capture began", { editor }, 5000, {}, false, 0, false, { minimised } },
        { "hidden before the capture began, composited", { editor }, 5000, {}, true, 0, true,
            { minimised } },
        { "another application's window hidden before, composited", { editor }, 5000, {}, true, 0,
            false, { WindowInfo { 3, 99, QRect(300, 300, 400, 300) } } },
    };
    for (const Case& c : cases) {
        FakeDesktop desktop;
        makeSmall(desktop);
        desktop.lagMs = 100;
        desktop.compositor = c.compositor;
        desktop.windowList = c.windows;
        desktop.msSinceMapping = c.msSinceMapping;
        desktop.mappings = c.mappings;
        desktop.withdrawnList = c.withdrawn;
        const CapturedImage captured = captureScreenImage(desktop, Target::Screen, std::nullopt,
            std::nullopt, 0, QStringLiteral("png"), 0.85, vaultOf(vaultPid));
        EXPECT_EQ(desktop.lastGrabAtMs, c.grabbedAtMs) << c.what;
        EXPECT_EQ(desktop.grabs, 1) << c.what;
        EXPECT_EQ(captured.sensitiveAreasPainted, c.painted) << c.what;
        const QImage image = decode(captured.dataURL);
        EXPECT_EQ(
            image.pixelColor(500, 400), c.painted ? QColor(Qt::black) : QColor(desktop.colour))
            << c.what;
        EXPECT_EQ(image.pixelColor(100, 100), desktop.colour) << c.what;
    }

    // Gone from the screen, but its frame still shows, sliding away as it is minimised: its
    // frame is painted over where it is.
    WindowInfo sliding = minimised;
    sliding.decoratedFrame = QRect(300, 700, 400, 30);
    sliding.frameShown = true;
    FakeDesktop desktop;
    makeSmall(desktop);
    desktop.windowList = { editor, sliding };
    const QImage image = decode(captureScreenImage(desktop, Target::Screen, std::nullopt,
        std::nullopt, 0, QStringLiteral("png"), 0.85, vaultOf(vaultPid))
                                    .dataURL);
    EXPECT_EQ(image.pixelColor(500, 715), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(500, 400), desktop.colour) << "where the window itself was";
}

// A capture that cannot be made safe ends within its time limit, slow readings and grabs and
// retries included, and says why: a sensitive window that keeps moving, or windows whose owner
// cannot be told that keep appearing over the captured area. Such windows elsewhere are no reason
// to withhold.
TEST(PerceptionScreenCapture, WithheldCapturesEndInTimeAndSayWhy)
{
    constexpr qint64 vaultPid = 55;
    // A popup that says nothing of its owner, flashed after every grab.
    const WindowInfo popup { 9, 0, QRect(850, 850, 60, 20), true, true };
    struct Case
    {
        const char* what;
        bool vaultMoving;
        std::optional<QRect> popupPlace;
        bool popupTold;
        int readingMs;
        int grabMs;
        std::optional<CaptureImageError::Kind> withheld;
    };
    using Kind = CaptureImageError::Kind;
    const Case cases[] = {
        { "a sensitive window moving, slow grabs", true, std::nullopt, true, 300, 1200,
            Kind::SensitiveWindowMoving },
        { "a sensitive window moving, slow readings", true, std::nullopt, true, 900, 100,
            Kind::SensitiveWindowMoving },
        { "owner-less popups over the area", false, QRect(850, 850, 60, 20), true, 200, 300,
            Kind::UnknownWindowsAppearing },
        { "popups gone before they could be told, over the area", false, QRect(850, 850, 60, 20),
            false, 200, 300, Kind::UnknownWindowsAppearing },
        { "popups somewhere that could not be told", false, std::nullopt, false, 200, 300,
            Kind::UnknownWindowsAppearing },
        { "owner-less popups far from the area", false, QRect(1100, 20, 60, 20), true, 200, 300,
            std::nullopt },
        { "popups gone before they could be told, far from the area", false,
            QRect(1100, 20, 60, 20), false, 200, 300, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop;
        showEditorAndVault(desktop, vaultPid, c.vaultMoving);
        desktop.readingMs = c.readingMs;
        desktop.grabMs = c.grabMs;
        if (c.popupPlace || !c.popupTold)
            for (int grab = 1; grab < 40; ++grab)
                desktop.mappings.append(
                    { grab, c.popupTold ? std::optional<WindowInfo>(popup) : std::nullopt,
                        std::nullopt, c.popupPlace });
        const auto capture = [&] { return captureTheRegion(desktop, vaultPid); };
        if (c.withheld) {
            expectWithheld(capture, *c.withheld);
            EXPECT_LE(desktop.nowMs, captureTimeLimitMs) << "ended past the capture's time limit";
        } else {
            EXPECT_NO_THROW(capture());
            EXPECT_EQ(desktop.grabs, 1);
        }
    }
    EXPECT_NE(HelperError::unknownWindowsAppearing().message,
        HelperError::sensitiveWindowMoving().message);
}

// A capture withheld because windows kept changing names the worst of them seen since it began:
// a sensitive window that kept appearing, also when windows whose owner cannot be told (a window
// manager's frames around it, gone before they could be looked at) came and went beside it or
// after it, and whichever of them stopped the capture at last. Each way a capture stops for the
// windows: waiting for the screen to catch up with them, a composited screen that may show one
// whose place is not known, and a grab that more of them followed.
TEST(PerceptionScreenCapture, AWithheldCaptureNamesTheWorstOfWhatKeptChanging)
{
    constexpr qint64 vaultPid = 55;
    const WindowInfo vault { 2, vaultPid, QRect(300, 300, 200, 200), true, true };
    using Mapping = FakeDesktop::Mapping;
    // A frame gone before it could be looked at, where it was not known either.
    const Mapping unknownFrame { 0, std::nullopt, std::nullopt, std::nullopt };
    const Mapping vaultShown { 0, vault, std::nullopt, vault.frame };
    struct Case
    {
        const char* what;
        bool compositor;
        // How long the first reading takes.
        int readingMs;
        QList<Mapping> mappings;
        bool grabbed;
    };
    QList<Mapping> framesAfterEveryGrab { vaultShown };
    for (int grab = 1; grab < 40; ++grab)
        framesAfterEveryGrab.append(
            { grab, std::nullopt, std::nullopt, QRect(290, 280, 220, 230) });
    const Case cases[] = {
        // Both seen by the first reading, which ends too late for the screen to catch up with
        // them.
        { "waiting for the screen", false, int(captureTimeLimitMs) - 50,
            { { 0, std::nullopt, std::nullopt, QRect(290, 280, 220, 230) }, vaultShown }, false },
        { "a composited screen, a frame whose place is not known", true, 0,
            { vaultShown, unknownFrame }, false },
        { "frames after every grab, the vault before the first", false, 0, framesAfterEveryGrab,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop;
        makeSmall(desktop);
        desktop.lagMs = 100;
        desktop.compositor = c.compositor;
        desktop.windowList = { vault };
        desktop.readingMs = c.readingMs;
        desktop.mappings = c.mappings;
        expectWithheld(
            [&] {
                captureScreenImage(desktop, Target::Region, std::nullopt,
                    Region { 0, 0, 1000, 1000 }, 0, QStringLiteral("png"), 0.85, vaultOf(vaultPid));
            },
            CaptureImageError::Kind::SensitiveWindowMoving);
        EXPECT_EQ(desktop.grabs > 0, c.grabbed);
    }
}

// The reading after a grab is part of the grab's work: a grab that ends past the capture's
// deadline is still read out, and with the windows still the image comes. A reading that its time
// cuts short says what kept the capture from an image: the sensitive window it was waiting for,
// else windows changing faster than they could be read, else a screen not read in time.
TEST(PerceptionScreenCapture, ACaptureCutShortSaysWhatHappened)
{
    constexpr qint64 vaultPid = 55;
    struct Case
    {
        const char* what;
        int grabMs;
        // The readings' times, the first before the first grab.
        QList<int> readingMs;
        bool amidChanges;
        bool vaultMoving;
        std::optional<CaptureImageError::Kind> withheld;
    };
    using Kind = CaptureImageError::Kind;
    const Case cases[] = {
        { "a grab ending past the deadline, the windows still", 3000, { 100, 100 }, false, false,
            std::nullopt },
        { "the reading after a grab past its own time", 100, { 100, 3000 }, false, false,
            Kind::ScreenNotReadInTime },
        { "the reading after a grab past its own time, amid the windows' changes", 100,
            { 100, 3000 }, true, false, Kind::DesktopTooBusy },
        { "a sensitive window moving, then a reading cut short", 100, { 100, 100, 3000 }, true,
            true, Kind::SensitiveWindowMoving },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop;
        showEditorAndVault(desktop, vaultPid, c.vaultMoving);
        desktop.grabMs = c.grabMs;
        desktop.laterReadingMs = c.readingMs;
        desktop.readingsAmidChanges = c.amidChanges;
        const auto capture = [&] { return captureTheRegion(desktop, vaultPid); };
        if (c.withheld)
            expectWithheld(capture, *c.withheld);
        else
            EXPECT_NO_THROW(capture());
        EXPECT_FALSE(desktop.deadline) << "the deadline is lifted when the capture ends";
    }
    EXPECT_NE(HelperError::screenNotReadInTime().message, HelperError::desktopTooBusy().message);
}

// Tool tips, menus and popups are shown past the window manager: a sensitive application's are
// painted over like its other windows, found by their process, window class, the window they
// belong to or their group; one whose owner cannot be told is painted over where it overlaps a
// sensitive window.
TEST(PerceptionScreenCapture, WindowsShownPastTheWindowManager)
{
    constexpr qint64 vaultPid = 55;
    constexpr quint64 vaultLeader = 70;
    WindowInfo vault { 2, vaultPid, QRect(300, 300, 400, 300), true, true };
    vault.leader = vaultLeader;
    WindowInfo editor { 1, 99, QRect(850, 850, 300, 300), true, true };
    editor.leader = 71;
    const auto popup = [](qint64 pid, QRect frame) {
        WindowInfo window { 20, pid, frame, true, false };
        window.bypassesManager = true;
        return window;
    };
    const QRect beside(300, 620, 200, 40);
    const QRect over(600, 550, 200, 100);
    struct Case
    {
        const char* what;
        WindowInfo popup;
        bool painted;
    };
    WindowInfo byClass = popup(0, beside);
    byClass.ids = { QStringLiteral("org.example.Vault") };
    WindowInfo byTransient = popup(0, beside);
    byTransient.transientFor = vault.id;
    WindowInfo byGroup = popup(0, beside);
    byGroup.leader = vaultLeader;
    WindowInfo editorsGroup = popup(0, over);
    editorsGroup.leader = editor.leader;
    WindowInfo editorsTransient = popup(0, over);
    editorsTransient.transientFor = editor.id;
    const Case cases[] = {
        { "the vault's, beside its window", popup(vaultPid, beside), true },
        { "with the vault's window class", byClass, true },
        { "transient for the vault's window", byTransient, true },
        { "of the vault's group", byGroup, true },
        { "nobody's, over the vault", popup(0, over), true },
        { "nobody's, beside the vault", popup(0, beside), false },
        { "the editor's, over the vault", popup(99, over), false },
        { "transient for the editor's window, over the vault", editorsTransient, false },
        { "of the editor's group, over the vault", editorsGroup, false },
    };
    for (const Case& c : cases) {
        FakeDesktop desktop;
        makeSmall(desktop);
        desktop.windowList = { c.popup, vault, editor };
        const CapturedImage captured = captureScreenImage(desktop, Target::Screen, std::nullopt,
            std::nullopt, 0, QStringLiteral("png"), 0.85, vaultOf(vaultPid));
        const QImage image = decode(captured.dataURL);
        const QPoint inPopup = c.popup.frame.bottomRight() - QPoint(5, 5);
        EXPECT_EQ(image.pixelColor(inPopup), c.painted ? QColor(Qt::black) : desktop.colour)
            << c.what;
        EXPECT_EQ(image.pixelColor(vault.frame.topLeft() + QPoint(5, 5)), QColor(Qt::black))
            << c.what;
    }

    // Shown alone, a popup of a sensitive window class is judged by its own ids.
    FakeDesktop alone;
    makeSmall(alone);
    alone.windowList = { byClass, editor };
    SensitiveAppsConfig config;
    config.bundleIdBlocklist = { QStringLiteral("org.example.Vault") };
    const QImage image = decode(captureScreenImage(alone, Target::Screen, std::nullopt,
        std::nullopt, 0, QStringLiteral("png"), 0.85, SensitiveWindows(config))
                                    .dataURL);
    EXPECT_EQ(image.pixelColor(beside.center()), QColor(Qt::black));

    // Never the window a capture of an application or its focused element looks at.
    FakeDesktop desktop;
    makeSmall(desktop);
    desktop.windowList
        = { popup(77, QRect(0, 0, 900, 900)), { 3, 77, QRect(50, 50, 300, 200), true, true } };
    desktop.frontmost = app;
    captureScreenImage(desktop, Target::App, app, std::nullopt, 0, QStringLiteral("png"), 0.85);
    EXPECT_EQ(desktop.grabbedWindow, 3u);
    captureScreenImage(desktop, Target::FocusedElement, std::nullopt, std::nullopt, 0,
        QStringLiteral("png"), 0.85);
    EXPECT_EQ(desktop.grabbedWindow, 3u);
}

// Regions are in the coordinates of the whole desktop: one on a monitor beside the primary one
// is captured there, not refused as outside the screen.
TEST(PerceptionScreenCapture, RegionOnAnotherMonitor)
{
    FakeDesktop desktop;
    desktop.displayList = { { 0, QRect(0, 0, 3000, 2000), 2 }, { 1, QRect(3000, 0, 1920, 1080), 1 },
        { 2, QRect(-1280, 500, 1280, 1024), 1 } };
    struct Case
    {
        Region region;
        QRect grabbed;
    };
    const Case cases[] = {
        { { 3500, 100, 200, 100 }, QRect(3500, 100, 200, 100) },
        { { 2900, 900, 300, 300 }, QRect(2900, 900, 300, 300) },
        { { 4800, 1000, 500, 500 }, QRect(4800, 1000, 120, 500) },
        { { -1300, 600, 100, 50 }, QRect(-1280, 600, 80, 50) },
    };
    for (const Case& c : cases) {
        const QImage image = decode(captureScreenImage(
            desktop, Target::Region, std::nullopt, c.region, 0, QStringLiteral("png"), 0.85)
                                        .dataURL);
        EXPECT_EQ(desktop.grabbedRect, c.grabbed) << c.region.x << "," << c.region.y;
        EXPECT_EQ(image.size(), c.grabbed.size());
    }
    EXPECT_EQ(failureOf(desktop, Target::Region, std::nullopt, Region { 5000, 0, 10, 10 }),
        CaptureImageError::Kind::InvalidRegion);
}

// A window's image holds nothing of what lies on top of it: every place another window covered
// while the capture ran is painted over, a grab during a move or restack is taken again, and
// windows that never settle withhold the image.
TEST(PerceptionScreenCapture, WindowCapturesDuringMovesAndRestacking)
{
    const QRect place(100, 100, 400, 300);
    const WindowInfo window { 3, 77, place, true, true, true };
    const auto capture = [&](FakeDesktop& desktop) {
        desktop.windowList = { window };
        desktop.frontmost = app;
        return captureScreenImage(
            desktop, Target::App, app, std::nullopt, 0, QStringLiteral("png"), 0.85);
    };
    const WindowCovering clear { place, QRegion() };
    const WindowCovering overLeft { place, QRegion(QRect(100, 100, 50, 50)) };
    const WindowCovering overRight { place, QRegion(QRect(450, 350, 50, 50)) };

    struct Case
    {
        const char* what;
        QList<WindowCovering> coverings;
        QList<quint64> changeCounts;
        int grabs;
        QList<QPoint> painted; // in the window
        QList<QPoint> kept;
    };
    const Case cases[] = {
        { "nothing on top", { clear, clear }, {}, 1, {}, { { 10, 10 }, { 390, 290 } } },
        { "a window on top that stays", { overLeft, overLeft }, {}, 1, { { 10, 10 } },
            { { 390, 290 } } },
        { "moved away during the grab", { overLeft, clear, clear }, {}, 2, { { 10, 10 } },
            { { 390, 290 } } },
        { "moved over it during the grab", { clear, overRight, overRight }, {}, 2, { { 390, 290 } },
            { { 10, 10 } } },
        { "over it and away again between the readings", { clear, clear, clear }, { 0, 1, 1, 1 }, 2,
            {}, { { 10, 10 } } },
        { "the window itself moved", { clear, { place.translated(5, 0), QRegion() }, clear, clear },
            {}, 3, {}, { { 10, 10 } } },
    };
    for (const Case& c : cases) {
        FakeDesktop desktop;
        desktop.laterCoverings = c.coverings;
        desktop.laterChangeCounts = c.changeCounts;
        const CapturedImage captured = capture(desktop);
        const QImage image = decode(captured.dataURL);
        EXPECT_EQ(desktop.grabs, c.grabs) << c.what;
        EXPECT_EQ(captured.coveredAreasPainted, !c.painted.isEmpty()) << c.what;
        for (const QPoint at : c.painted)
            EXPECT_EQ(image.pixelColor(at), QColor(Qt::black)) << c.what;
        for (const QPoint at : c.kept)
            EXPECT_EQ(image.pixelColor(at), desktop.colour) << c.what;
        EXPECT_EQ(desktop.watchedAreas.value(0), place) << c.what;
    }

    // Never still: withheld after a bounded number of grabs.
    FakeDesktop restless;
    for (int i = 0; i < 20; ++i)
        restless.laterCoverings.append(i % 2 ? overLeft : overRight);
    expectWithheld([&] { capture(restless); }, CaptureImageError::Kind::TargetWindowUnsettled);
    EXPECT_LT(restless.grabs, 10);

    // The window's own copy needs no painting and no second look.
    FakeDesktop composited;
    composited.ownCopies = true;
    composited.covered = QRegion(place);
    const QImage own = decode(capture(composited).dataURL);
    EXPECT_EQ(own.pixelColor(10, 10), composited.colour);
    EXPECT_TRUE(composited.watchedAreas.isEmpty());

    // All of it covered: no black image passes for the window.
    FakeDesktop buried;
    buried.covered = QRegion(place.adjusted(-10, -10, 10, 10));
    try {
        capture(buried);
        ADD_FAILURE() << "a fully covered window was captured";
    } catch (const CaptureImageError& error) {
        EXPECT_EQ(error.kind(), CaptureImageError::Kind::TargetWindowCovered);
    }
}

TEST(PerceptionScreenCapture, ContextBlock)
{
    FakeDesktop desktop;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1797148389657, Qt::UTC);
    QJsonObject context = captureContext(desktop, std::nullopt, now);
    EXPECT_EQ(context,
        (QJsonObject {
            { QStringLiteral("captured_at_utc"), QStringLiteral("2026-12-13T07:53:09.657Z") },
            { QStringLiteral("display_id"), 0 }, { QStringLiteral("scale_factor"), 2 } }));

    desktop.frontmost = ResolvedTargetApp { 5, QString(), QString(), true };
    context = captureContext(desktop, std::nullopt, now);
    EXPECT_EQ(context.value(QStringLiteral("app_bundle_id")).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(context.value(QStringLiteral("app_name")).toString(), QStringLiteral("unknown"));

    desktop.displayList.clear();
    context = captureContext(desktop, app, now);
    EXPECT_EQ(context.value(QStringLiteral("app_bundle_id")).toString(),
        QStringLiteral("org.example.App"));
    EXPECT_EQ(context.value(QStringLiteral("app_name")).toString(), QStringLiteral("Example"));
    EXPECT_FALSE(context.contains(QStringLiteral("display_id")));
    EXPECT_FALSE(context.contains(QStringLiteral("scale_factor")));
}

// A screen that shows nothing but black while a compositing manager runs (as it does while one
// starts, before its first frame) is no image of what is on it: withheld, and the reply says
// why. Without one, or drawn by the manager that was seen to draw the frame grabbed, black is
// what the screen holds.
TEST(PerceptionScreenCapture, AWhollyBlackScreenUnderACompositorIsWithheld)
{
    const struct
    {
        bool compositor;
        QColor colour;
        // The desktop can tell that what draws the screen now drew the frame grabbed.
        bool drawnAsGrabbed;
        std::optional<CaptureImageError::Kind> failure;
    } cases[] = {
        { true, Qt::black, false, CaptureImageError::Kind::BlankScreen },
        { true, QColor(0, 0, 1), false, std::nullopt },
        { true, Qt::black, true, std::nullopt },
        { false, Qt::black, false, std::nullopt },
    };
    for (const auto& c : cases) {
        FakeDesktop desktop;
        makeSmall(desktop);
        desktop.compositor = c.compositor;
        desktop.colour = c.colour;
        if (c.drawnAsGrabbed)
            desktop.blankPossible = false;
        for (const Target target : { Target::Screen, Target::Region }) {
            EXPECT_EQ(
                failureOf(desktop, target, std::nullopt, Region { 0, 0, 300, 200 }), c.failure)
                << c.compositor << " " << c.colour.name().toStdString();
        }
    }
    EXPECT_EQ(CaptureImageError(CaptureImageError::Kind::BlankScreen).reply().code,
        QStringLiteral("capture_withheld"));
}
