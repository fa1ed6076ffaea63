/*
 * Checks the brand glyph as geometry, the brand mark as pixels, and the version lookup through
 * small files written for the purpose. The glyph tests read the elements of the painter path,
 * first in design coordinates and then scaled into rectangles of various shapes. The mark is
 * rendered into an image in memory, so exact pixels can be compared without a window on screen.
 * The tests share no state and can run in any order.
 */
#include "VorixUI/Controls/OmegaGlyph.h"
#include "VorixUI/Controls/VorixBrandMark.h"
#include "VorixUI/Theme/VorixBrand.h"

#include "support/Screenshot.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Counts subpaths by their opening moves, and cubic curves. Qt stores a cubic as one
// CurveToElement followed by two data elements, which are not counted, so each curve adds exactly
// 1.
struct ElementCounts
{
    int moves = 0;
    int curves = 0;
};

ElementCounts countElements(const QPainterPath& path)
{
    ElementCounts counts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            ++counts.moves;
        else if (e.type == QPainterPath::CurveToElement)
            ++counts.curves;
    }
    return counts;
}

} // namespace

TEST(OmegaGlyph, OutlineHasFourSubpathsInsideTheDesignSquare)
{
    const QPainterPath& design = OmegaGlyph::designPath();
    ASSERT_FALSE(design.isEmpty());
    const ElementCounts counts = countElements(design);
    EXPECT_EQ(counts.moves, 4);
    EXPECT_EQ(counts.curves, 40);
    EXPECT_EQ(design.fillRule(), Qt::WindingFill);

    // Control points included.
    const QRectF bounds = design.controlPointRect();
    // The control points of a curve enclose it, so limits that hold for them hold for the drawn
    // outline too.
    EXPECT_GE(bounds.left(), 238.2);
    EXPECT_LE(bounds.right(), 1052.0);
    EXPECT_GE(bounds.top(), 287.4);
    EXPECT_LE(bounds.bottom(), 1009.0);

    // In path order: a reordered outline fails here even if its shape is the same.
    const QPointF starts[] = { { 596.537, 298.868 }, { 703.815, 363.440 }, { 965.649, 966.030 },
        { 965.641, 966.029 } };
    int subpath = 0;
    for (int i = 0; i < design.elementCount(); ++i) {
        const QPainterPath::Element e = design.elementAt(i);
        if (e.type != QPainterPath::MoveToElement)
            continue;
        // Stops the test before a fifth subpath could read past the end of the array.
        ASSERT_LT(subpath, 4);
        EXPECT_NEAR(e.x, starts[subpath].x(), 1e-3);
        EXPECT_NEAR(e.y, starts[subpath].y(), 1e-3);
        ++subpath;
    }
}

TEST(OmegaGlyph, ScalesToTheLargestCentredSquare)
{
    // A 130-pixel mark: the glyph starts at (59.6537, 29.8868) from the square's corner.
    const QPainterPath in130 = OmegaGlyph::path(QRectF(0, 0, 130, 130));
    // The design square is 1300 units wide, so the scale is 130 / 1300 = 0.1 and 596.537 becomes
    // 59.6537.
    EXPECT_NEAR(in130.elementAt(0).x, 59.6537, 1e-4);
    EXPECT_NEAR(in130.elementAt(0).y, 29.8868, 1e-4);

    // Wide rectangle: side 100, shifted 50 to the right; tall: shifted 50 down.
    const QPainterPath wide = OmegaGlyph::path(QRectF(0, 0, 200, 100));
    // Side 100 gives a scale of 100 / 1300 = 1 / 13, and centring adds (200 - 100) / 2 = 50: x is
    // about 50 + 45.887 = 95.887.
    EXPECT_NEAR(wide.elementAt(0).x, 50 + 596.537 / 13, 1e-4);
    EXPECT_NEAR(wide.elementAt(0).y, 298.868 / 13, 1e-4);
    const QPainterPath tall = OmegaGlyph::path(QRectF(0, 0, 100, 200));
    EXPECT_NEAR(tall.elementAt(0).x, 596.537 / 13, 1e-4);
    EXPECT_NEAR(tall.elementAt(0).y, 50 + 298.868 / 13, 1e-4);
}

TEST(VorixBrandMark, DrawsInTheLargestSquareWithItsCornerRadius)
{
    // The shorter side sets the square, 60, and the spare width is split evenly: (100 - 60) / 2 =
    // 20 on the left.
    EXPECT_EQ(VorixBrandMark::markRect(QRectF(0, 0, 100, 60)), QRectF(20, 0, 60, 60));
    EXPECT_DOUBLE_EQ(VorixBrandMark::cornerRadius(130), 20);

    // Without background only the white glyph is drawn: the corners stay empty, and both sizes
    // draw the same picture.
    auto render = [](VorixBrandMark::Size size, bool background) {
        VorixBrandMark mark(size, background);
        mark.resize(130, 130);
        QImage image(130, 130, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialized memory, so without this fill the checks for empty
        // pixels would mean nothing.
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise cover the
        // transparent pixels.
        mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage bare = render(VorixBrandMark::Size::sidebar, false);
    // Top centre, above the glyph, whose outline starts no higher than about 28 pixels down at
    // this size. This pixel thus shows the background alone.
    EXPECT_EQ(qAlpha(bare.pixel(65, 5)), 0);
    EXPECT_EQ(bare, render(VorixBrandMark::Size::loginHero, false));
    const QImage boxed = render(VorixBrandMark::Size::sidebar, true);
    // qRgb sets full alpha, so this demands opaque black and not just a dark pixel.
    EXPECT_EQ(boxed.pixel(65, 5), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(boxed.pixel(0, 0)), 0); // outside the rounded corner

    VorixBrandMark hero(VorixBrandMark::Size::loginHero, true);
    hero.setFixedSize(520, 520);
    VorixTest::saveScreenshot(&hero, QStringLiteral("brand-mark"));
}

TEST(VorixBrand, AppVersionComesFromTheBundleInformation)
{
    const QString folder = VorixTest::temporaryFolder();
    const struct
    {
        const char* content; // nullptr: no file
        // A number in place of text, a missing key, unreadable JSON and an absent file all have to
        // give the same fallback, 0.0.0.
        const char* version;
    } cases[] = {
        { R"({"CFBundleShortVersionString": "2.4.1"})", "2.4.1" },
        { R"({"CFBundleShortVersionString": ""})", "" },
        { R"({"CFBundleShortVersionString": 3})", "0.0.0" },
        { R"({"CFBundleName": "Vorix"})", "0.0.0" },
        { R"({})", "0.0.0" },
        { "not json", "0.0.0" },
        { nullptr, "0.0.0" },
    };
    int index = 0;
    for (const auto& c : cases) {
        // A separate name for each case, from bundle0 to bundle6, so the case without a file
        // cannot pick up one written earlier.
        const QString path = folder + QStringLiteral("/bundle%1.json").arg(index++);
        if (c.content) {
            // The file lives only in this block: its destructor flushes and closes it, so the
            // content is on disk before appVersionFrom reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(VorixBrand::appVersionFrom(path), QString::fromLatin1(c.version))
            << (c.content ? c.content : "(no file)");
    }
}
