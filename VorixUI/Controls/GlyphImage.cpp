/*
 * Draws a short text into a transparent image and keeps it for later requests in a mutex-guarded
 * QCache, which drops the least recently used entries when full. A request builds its key, looks
 * it up under the lock, draws with the lock released, then locks and looks again before inserting.
 */
#include "GlyphImage.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <charconv>
#include <cmath>

namespace GlyphImage {

namespace {

struct Cache
{
    QMutex mutex;
    QCache<QString, QImage> images { cacheLimit };
};

Cache& cache()
{
    // Constructed on the first call; C++ makes that initialisation thread-safe.
    static Cache instance;
    return instance;
}

QString shortestDecimal(double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 18 becomes "18.0" and 13.5 stays as it is; exponent forms, infinities and NaN get no suffix.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QImage draw(const QString& text, double pointSize, double devicePixelRatio)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    // The font takes whole points: 13.6 draws like 14.0, though the two have separate cache keys.
    QFont font = VorixFont::system(std::max(1, int(std::lround(pointSize))));
    const QFontMetricsF metrics(font);
    const double width = std::max(1.0, std::ceil(metrics.horizontalAdvance(trimmed)));
    const double height = std::max(1.0, std::ceil(metrics.height()));
    // The bitmap is in device pixels: 20 by 23 at ratio 1.5 gives 30 by 35. With the ratio set on
    // the image, the painter below works in logical pixels.
    QImage image(int(std::ceil(width * devicePixelRatio)),
        int(std::ceil(height * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    // Emoji draw in their own colours; other characters in the interface's text colour, which
    // reads on the dark menus these images sit in.
    painter.setPen(VorixTheme::color(VorixTheme::ColorRole::text));
    // The point given is the baseline's left end, so the ascent puts the top of the line at 0.
    painter.drawText(QPointF(0, metrics.ascent()), trimmed);
    painter.end();
    return image;
}

} // namespace

QString cacheKey(const QString& text, double pointSize, double devicePixelRatio)
{
    QString size = shortestDecimal(pointSize);
    if (devicePixelRatio != 1.0)
        size += u'@' + shortestDecimal(devicePixelRatio);
    return size + u'|' + text;
}

QImage glyphImage(const QString& text, double pointSize, double devicePixelRatio)
{
    const QString key = cacheKey(text, pointSize, devicePixelRatio);
    Cache& c = cache();
    {
        // The cache owns the pointed-to image and may delete it on an insertion, so it is copied
        // while the lock is held.
        const QMutexLocker lock(&c.mutex);
        if (const QImage* cached = c.images.object(key))
            return *cached;
    }
    const QImage image = draw(text, pointSize, devicePixelRatio);
    const QMutexLocker lock(&c.mutex);
    if (const QImage* cached = c.images.object(key))
        return *cached; // another thread drew it meanwhile
    // The cache takes ownership of the new QImage, at the default cost of 1, so its limit counts
    // images.
    c.images.insert(key, new QImage(image));
    return image;
}

int cachedCount()
{
    Cache& c = cache();
    const QMutexLocker lock(&c.mutex);
    return int(c.images.count());
}

} // namespace GlyphImage
