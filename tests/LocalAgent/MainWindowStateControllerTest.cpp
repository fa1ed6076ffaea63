/*
 * Checks how a window frame is fitted to a screen, kept in a defaults store and put back on new
 * windows. The first two tests work on plain rectangles and stored values, while the last shows
 * real windows and so needs a QGuiApplication with a screen. There, a frame recorded before
 * attachWindow is applied to the qualifying windows once they are shown, and a later move of such
 * a window flows back into the same store.
 */
#include "Core/LocalAgent/MainWindowStateController.h"

#include "EventLoopWait.h"

#include "Support/UserDefaults.h"
#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <QWindow>

#include <gtest/gtest.h>

namespace MWS = MainWindowStateController;

using VorixTest::waitFor;

namespace {

// The store writes to an ini file in the test support's temporary folder, so recording a frame
// leaves the user's own settings alone.
std::unique_ptr<Vorix::UserDefaults> scratchDefaults()
{
    return std::make_unique<Vorix::UserDefaults>(
        VorixTest::temporaryFolder() + QStringLiteral("/defaults.ini"));
}

} // namespace

TEST(MainWindowStateController, FitsFramesIntoTheVisibleArea)
{
    // A 1440 × 900 screen whose top 25 points are a panel.
    const QRectF visible(0, 25, 1440, 875);
    // A frame larger than the area is cut to its size, and one that sticks out is moved inside.
    // The height 2000 becomes 875, and y goes from 300 to 25, since 300 + 875 would pass the
    // bottom edge at 900. On the right, x = 3000 becomes 1440 - 800 = 640.
    const struct
    {
        const char* name;
        QRectF frame;
        QRectF fitted;
    } rows[] = {
        { "inside stays", { 100, 100, 800, 600 }, { 100, 100, 800, 600 } },
        { "wholly to the right", { 3000, 100, 800, 600 }, { 640, 100, 800, 600 } },
        { "taller than the screen", { 10, 300, 800, 2000 }, { 10, 25, 800, 875 } },
        { "above and left", { -500, -40, 800, 600 }, { 0, 25, 800, 600 } },
        { "below", { 10, 800, 800, 600 }, { 10, 300, 800, 600 } },
        { "default frame", MWS::recordedDefault().frame({ 0, 0, 1440, 900 }), visible },
    };
    for (const auto& row : rows)
        EXPECT_EQ(MWS::fittedFrame(visible, row.frame), row.fitted) << row.name;
    // With no visible area there is nothing to fit into, so the frame comes back unchanged.
    EXPECT_EQ(MWS::fittedFrame(std::optional<QRectF>(), QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    // The default frame can lie outside the screen it is computed for: this screen ends at x = 100
    // + 1920 = 2020, yet the frame starts at 2316. It takes fittedFrame to bring such a frame into
    // view.
    EXPECT_EQ(MWS::recordedDefault().frame({ 100, 50, 1920, 1080 }), QRectF(2316, 80, 1624, 2130));
}

TEST(MainWindowStateController, ReadsOnlyUsableRecords)
{
    const auto defaults = scratchDefaults();
    const QString key = QLatin1String(MWS::defaultsKey);
    // A record is taken whole or not at all. A size of 320 × 240 is still accepted while a width
    // of 319 is not. Integers and doubles both count as numbers and y may be negative, but the
    // text "0" is not converted.
    const struct
    {
        const char* name;
        QVariant stored;
        std::optional<QRectF> frame;
    } rows[] = {
        { "none", QVariant(), std::nullopt },
        { "doubles", QVariantMap { { "x", 1.5 }, { "y", 2.0 }, { "w", 800.0 }, { "h", 600.0 } },
            QRectF(1.5, 2, 800, 600) },
        { "integers", QVariantMap { { "x", 1 }, { "y", -2 }, { "w", 320 }, { "h", 240 } },
            QRectF(1, -2, 320, 240) },
        { "too narrow", QVariantMap { { "x", 0 }, { "y", 0 }, { "w", 319 }, { "h", 800 } },
            std::nullopt },
        { "partial", QVariantMap { { "x", 0 }, { "y", 0 }, { "w", 800 } }, std::nullopt },
        { "text", QVariantMap { { "x", "0" }, { "y", 0 }, { "w", 800 }, { "h", 600 } },
            std::nullopt },
        { "not a map", QVariant(QStringLiteral("0,0,800,600")), std::nullopt },
    };
    // The rows share one key, so each pass replaces or removes what the row before it left.
    for (const auto& row : rows) {
        if (row.stored.isValid())
            defaults->setValue(key, row.stored);
        else
            defaults->remove(key);
        EXPECT_EQ(MWS::storedFrame(*defaults), row.frame) << row.name;
    }
    // The last row left a string under the key, so this also shows that recording replaces an
    // unusable value.
    MWS::recordFrame(*defaults, QRectF(10, 20, 900, 700));
    EXPECT_EQ(MWS::storedFrame(*defaults), QRectF(10, 20, 900, 700));
    MWS::clearStoredFrame(*defaults);
    EXPECT_EQ(MWS::storedFrame(*defaults), std::nullopt);
}

TEST(MainWindowStateController, RestoresAndRecordsQualifyingWindows)
{
    const auto defaults = scratchDefaults();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // Positions are relative to the available area, so a panel or a screen that does not start at
    // the origin leaves the expected frame reachable.
    const QRect available = screen->availableGeometry();
    MWS::recordFrame(*defaults, QRectF(available.x() + 40, available.y() + 30, 400, 300));
    MWS::attachWindow(*defaults);
    MWS::attachWindow(*defaults); // one observer only

    // At 330 × 250 the dialog is above the smallest size a record may have, so it is its window
    // type that rules it out.
    QWindow dialog;
    dialog.setFlags(Qt::Dialog);
    dialog.setGeometry(5, 5, 330, 250);
    QWindow fixed;
    // Equal minimum and maximum sizes make a window that cannot be resized, and that does not
    // qualify.
    fixed.setMinimumSize(QSize(500, 400));
    fixed.setMaximumSize(QSize(500, 400));
    QWindow first;
    first.resize(640, 480);
    QWindow second;
    EXPECT_FALSE(MWS::isQualifyingWindow(&dialog));
    EXPECT_FALSE(MWS::isQualifyingWindow(&fixed));
    EXPECT_TRUE(MWS::isQualifyingWindow(&first));

    for (QWindow* window : { &dialog, &fixed, &first, &second })
        window->show();
    const QRect expected(available.x() + 40, available.y() + 30, 400, 300);
    // The window system may apply a geometry some time after show(), so the test polls for it.
    // EXPECT is used here rather than ASSERT, so a failure still reaches detachAll at the end.
    EXPECT_TRUE(waitFor([&] { return first.geometry() == expected; }))
        << first.geometry().x() << "," << first.geometry().y() << " " << first.geometry().width()
        << "x" << first.geometry().height();
    EXPECT_TRUE(waitFor([&] { return second.geometry() == expected; }));
    EXPECT_NE(fixed.geometry().size(), expected.size());

    // A move or resize of a restored window is stored; the dialog's are not.
    first.setGeometry(available.x() + 10, available.y() + 20, 500, 350);
    EXPECT_TRUE(waitFor([&] {
        return MWS::storedFrame(*defaults)
            == QRectF(available.x() + 10, available.y() + 20, 500, 350);
    }));
    // A size of 700 × 500 would make a usable record, so a stored width that is still 500 shows
    // the dialog was ignored. Pending events are handled first, or a wrong record could arrive
    // after the check.
    dialog.setGeometry(available.x() + 1, available.y() + 1, 700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(MWS::storedFrame(*defaults)->width(), 500);
    // Detaches while the windows and the defaults still exist, since all of them are locals of
    // this test.
    MWS::detachAll();
}
