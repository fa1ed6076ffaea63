/*
 * Checks symbol lookup and drawing from the outside: a name maps to an icon resource path, and is
 * rendered as a tinted pixmap for a given size, weight and device pixel ratio, or painted straight
 * onto a canvas. Drawing is judged by its pixels, through a helper that counts the well-covered
 * ones and those off the tint. One test walks the library's own list of names and another a fixed
 * list, so the two catch different gaps.
 */
#include "VorixUI/Theme/VorixSymbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Counts pixels with any coverage and checks each is drawn in the tint.
struct Coverage
{
    int covered = 0;
    int offTint = 0;
};

Coverage coverage(const QPixmap& pixmap, QRgb tint)
{
    Coverage result;
    // ARGB32 stores colours not multiplied by alpha, so an edge pixel of alpha 220 can still be
    // compared with the tint directly.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Faint edge pixels are left out: a colour recovered from a low alpha carries large
            // rounding errors and could miss the tolerance of 3 per channel below.
            if (qAlpha(pixel) < 200)
                continue;
            ++result.covered;
            if (qAbs(qRed(pixel) - qRed(tint)) > 3 || qAbs(qGreen(pixel) - qGreen(tint)) > 3
                || qAbs(qBlue(pixel) - qBlue(tint)) > 3)
                ++result.offTint;
        }
    }
    return result;
}

} // namespace

TEST(VorixSymbols, EveryMappedSymbolHasAFileAndDrawsSomething)
{
    const QStringList names = VorixSymbols::names();
    // Without this an empty list would skip the loop and pass.
    ASSERT_GE(names.size(), 100);
    // The three channels (25, 113, 255) differ widely, so swapped channels would show up as
    // off-tint pixels.
    const QColor tint(0x19, 0x71, 0xff);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = VorixSymbols::resourcePath(name);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // ".fill" names draw filled icons, except where the icon set has no filled form.
        const QStringList outlineOnly { QStringLiteral("bolt.slash.fill"),
            QStringLiteral("circle.hexagongrid.fill"),
            QStringLiteral("wrench.and.screwdriver.fill") };
        // The names in outlineOnly take neither branch, so for them only the existence of the file
        // and the drawing are checked.
        if (name.endsWith(QStringLiteral(".fill")) && !outlineOnly.contains(name)) {
            EXPECT_TRUE(path.startsWith(QStringLiteral(":/icons/filled/"))) << path.toStdString();
        } else if (!name.endsWith(QStringLiteral(".fill"))) {
            EXPECT_TRUE(path.startsWith(QStringLiteral(":/icons/outline/"))) << path.toStdString();
        }
        const QPixmap pixmap = VorixSymbols::pixmap(name, 24, tint);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(24, 24));
        const Coverage c = coverage(pixmap, tint.rgb());
        // A blank pixmap of the right size would pass the checks above; this one needs real
        // strokes.
        EXPECT_GT(c.covered, 8);
        EXPECT_EQ(c.offTint, 0);
    }
}

TEST(VorixSymbols, NamesTheViewsUseAreMapped)
{
    // A sample across the areas: shell, chat, sidebar, right panel, settings, login, devices.
    for (const char* name :
        { "xmark", "sidebar.left", "sidebar.right", "chevron.down", "magnifyingglass", "gearshape",
            "bubble.left.and.bubble.right", "chart.bar", "internaldrive", "rectangle.grid.2x2",
            "wrench.and.screwdriver", "info.circle", "cube", "display", "person", "globe", "heart",
            "square.grid.2x2", "exclamationmark.triangle.fill", "checkmark.circle.fill",
            "circle.hexagongrid.fill", "eye.slash", "lock.shield", "server.rack", "envelope",
            "hourglass.tophalf.filled", "clock.badge.exclamationmark", "desktopcomputer", "pc",
            "iphone", "ipad", "face.smiling", "pawprint.fill", "fork.knife", "gamecontroller.fill",
            "tray.full", "hand.thumbsup", "questionmark.bubble", "creditcard.fill",
            "line.3.horizontal.decrease.circle.fill", "bolt.slash.fill", "archivebox",
            "arrow.uturn.backward", "moon.zzz.fill", "checkmark.shield.fill" }) {
        // The list is kept apart from names(), so a mapping that is dropped fails here, while the
        // loop over names() would just get shorter.
        EXPECT_FALSE(VorixSymbols::resourcePath(QString::fromLatin1(name)).isEmpty()) << name;
    }
}

TEST(VorixSymbols, UnknownNameDrawsNothing)
{
    EXPECT_TRUE(VorixSymbols::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(VorixSymbols::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::white).isNull());
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared for the zero check below to
    // mean anything.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    VorixSymbols::paint(
        &painter, QRectF(0, 0, 20, 20), QStringLiteral("no.such.symbol"), 16, Qt::white);
    // Painting has to be finished before the image is read.
    painter.end();
    EXPECT_EQ(canvas.pixel(10, 10), 0u);
}

TEST(VorixSymbols, RendersAtTheDevicePixelRatioAndWeight)
{
    // A 16 point symbol at ratio 2.0 gives 16 * 2 = 32 device pixels a side, which is what size()
    // reports.
    const QPixmap sharp = VorixSymbols::pixmap(
        QStringLiteral("xmark"), 16, Qt::white, VorixSymbols::Weight::regular, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const Coverage thin = coverage(
        VorixSymbols::pixmap(QStringLiteral("xmark"), 48, Qt::white, VorixSymbols::Weight::regular),
        qRgb(255, 255, 255));
    const Coverage bold = coverage(
        VorixSymbols::pixmap(QStringLiteral("xmark"), 48, Qt::white, VorixSymbols::Weight::bold),
        qRgb(255, 255, 255));
    // Both counts come from the same symbol at the same size, so they would be equal if the weight
    // were ignored.
    EXPECT_GT(bold.covered, thin.covered);
    EXPECT_EQ(VorixSymbols::boxSize(14), 17);
}
