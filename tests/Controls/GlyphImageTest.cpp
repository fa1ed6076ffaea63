/*
 * Checks how glyph images are keyed, drawn and cached, from the text of the key to the bound on
 * the number of entries. The cache is shared by the tests in the process, so they compare images
 * and limits, not exact entry counts.
 */
#include "VorixUI/Controls/GlyphImage.h"

#include <gtest/gtest.h>

TEST(GlyphImage, CacheKeyWritesTheShortestSizeWithAFraction)
{
    const struct
    {
        double size;
        const char* text;
        const char* key;
    } cases[] = {
        { 18, "😀", "18.0|😀" },
        { 20, "😀", "20.0|😀" },
        { 12.5, "a", "12.5|a" },
        { 0.1, "a", "0.1|a" },
        { 18, " 😀 ", "18.0| 😀 " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            GlyphImage::cacheKey(QString::fromUtf8(c.text), c.size), QString::fromUtf8(c.key));
    // A ratio passed as third argument is written after the size; the calls above leave it out and
    // get no such part.
    EXPECT_EQ(GlyphImage::cacheKey(QStringLiteral("a"), 18, 2), QStringLiteral("18.0@2.0|a"));
}

TEST(GlyphImage, ImagesAreDrawnOncePerKey)
{
    const QString emoji = QString::fromUtf8("😀");
    const QImage at18 = GlyphImage::glyphImage(emoji, 18);
    const QImage at20 = GlyphImage::glyphImage(emoji, 20);
    ASSERT_FALSE(at18.isNull());
    EXPECT_NE(at18.size(), at20.size());
    // The second request returns the cached image itself.
    EXPECT_EQ(GlyphImage::glyphImage(emoji, 18).cacheKey(), at18.cacheKey());

    // Spaces around the emoji: drawn like the bare emoji, cached under their own key.
    const QImage padded = GlyphImage::glyphImage(QStringLiteral(" ") + emoji + u' ', 18);
    EXPECT_EQ(padded.size(), at18.size());
    EXPECT_NE(padded.cacheKey(), at18.cacheKey());

    const QImage blank = GlyphImage::glyphImage(QStringLiteral("   "), 18);
    // Blank or empty text gives one transparent pixel, not a null image.
    EXPECT_EQ(blank.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(blank.pixel(0, 0)), 0);
    EXPECT_EQ(GlyphImage::glyphImage(QString(), 18).size(), QSize(1, 1));
}

TEST(GlyphImage, CacheStaysWithinItsLimit)
{
    const QImage first = GlyphImage::glyphImage(QStringLiteral("x"), 31);
    // A hundred different texts make a hundred keys, which pushes on the limit.
    for (int i = 0; i < 100; ++i)
        GlyphImage::glyphImage(QString::number(i), 15);
    EXPECT_LE(GlyphImage::cachedCount(), GlyphImage::cacheLimit);
    // A dropped glyph is drawn again with the same result.
    const QImage again = GlyphImage::glyphImage(QStringLiteral("x"), 31);
    // This compares pixels, not identity, so it holds whether or not the first image was dropped.
    EXPECT_EQ(again, first);
}
