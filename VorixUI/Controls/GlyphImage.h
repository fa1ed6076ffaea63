#pragma once

#include <QImage>
#include <QString>

// Small images of short texts, as a rule one emoji, at a size in logical pixels, for menus that
// show emoji as images. Images are kept in one process-wide cache of at most 64 entries (older
// entries may be dropped and are drawn again when asked for); the cache is safe from any thread.
namespace GlyphImage {

// The cache key: the size in its shortest decimal form with a fractional part for whole numbers,
// "|", then the text exactly as passed ("18.0|😀"). A device pixel ratio other than 1 adds
// "@<ratio>" after the size.
QString cacheKey(const QString& text, double pointSize, double devicePixelRatio = 1.0);

// The image of the text, trimmed of white space at both ends, in the interface font at the size:
// the measured text size rounded up, at least 1 by 1. Emoji keep their own colours. A text of
// white space only gives a blank 1 by 1 image. A repeated request returns the cached image (the
// same QImage::cacheKey()) while its entry lives.
QImage glyphImage(const QString& text, double pointSize, double devicePixelRatio = 1.0);

// How many entries the cache holds now, and its limit.
int cachedCount();
inline constexpr int cacheLimit = 64;

} // namespace GlyphImage
