/*
 * Turns a symbol name into a tinted pixmap. The name is looked up in a table read once from the
 * resources, the SVG it points to is rendered at device resolution with the stroke and colour
 * asked for, and the result is cached under those inputs. paint() goes through pixmap() with the
 * painter's own pixel ratio. Call both from the GUI thread: they work with QPixmap, and the cache
 * has no lock.
 */
#include "VorixSymbols.h"

#include "Support/Logging.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace VorixSymbols {

namespace {

const QHash<QString, QString>& symbolTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        QFile file(QStringLiteral(":/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcUI) << "The symbol table is missing from the resources";
            return result;
        }
        // Each entry is a symbol name, a tab and an icon file's base name. An entry without the
        // second part loses its tab to the trim, splits into one field and is skipped; a repeated
        // name keeps its last entry.
        for (const QByteArray& rawLine : file.readAll().split('\n')) {
            const QByteArray line = rawLine.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 2)
                continue;
            result.insert(QString::fromUtf8(fields[0]),
                QStringLiteral(":/icons/") + QString::fromUtf8(fields[1]) + QStringLiteral(".svg"));
        }
        return result;
    }();
    return table;
}

QByteArray strokeWidth(Weight weight)
{
    switch (weight) {
    case Weight::regular:
        return QByteArrayLiteral("1.75");
    case Weight::medium:
        return QByteArrayLiteral("2");
    case Weight::semibold:
        return QByteArrayLiteral("2.25");
    case Weight::bold:
        return QByteArrayLiteral("2.5");
    }
    return QByteArrayLiteral("2");
}

QImage render(const QString& path, int devicePixels, const QColor& color, Weight weight)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The weight is applied by editing the SVG text before it is parsed, and only this exact
    // attribute spelling matches; an icon written otherwise looks the same at every weight.
    QByteArray svg = file.readAll();
    // Outline icons carry one stroke width on their root element; filled icons have none.
    svg.replace(QByteArrayLiteral("stroke-width=\"2\""),
        QByteArrayLiteral("stroke-width=\"") + strokeWidth(weight) + '"');
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, devicePixels, devicePixels));
    // Tint: keep the drawn shape's coverage, replace its colour (the colour's own opacity too).
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

void logUnknownOnce(const QString& name)
{
    static QSet<QString> logged;
    if (!logged.contains(name)) {
        logged.insert(name);
        qCWarning(lcUI) << "No icon for the symbol" << name;
    }
}

} // namespace

// A 13 pixel font gives 15.6, so a box of 16.
int boxSize(int fontPixelSize) { return int(std::lround(fontPixelSize * 1.2)); }

QStringList names()
{
    QStringList result = symbolTable().keys();
    result.sort();
    return result;
}

QString resourcePath(const QString& name) { return symbolTable().value(name); }

QPixmap pixmap(
    const QString& name, int pixelSize, const QColor& color, Weight weight, qreal devicePixelRatio)
{
    const QString path = resourcePath(name);
    if (path.isEmpty()) {
        logUnknownOnce(name);
        return {};
    }
    if (pixelSize <= 0)
        return {};
    // The key holds every input that changes the pixels, the colour's opacity included; an input
    // left out would let one variant be served for another.
    const QString key = name + u'|' + QString::number(pixelSize) + u'|'
        + QString::number(int(weight)) + u'|' + QString::number(color.rgba64(), 16) + u'|'
        + QString::number(devicePixelRatio);
    // Views draw their symbols on every paint: keep a few hundred small pixmaps.
    static QCache<QString, QPixmap> cache(512);
    if (const QPixmap* cached = cache.object(key))
        return *cached;
    // Rounded up so that a fractional ratio does not lose detail: 15 logical pixels at 1.25 are
    // 18.75, rendered as 19.
    const int devicePixels = int(std::ceil(pixelSize * devicePixelRatio));
    QPixmap result = QPixmap::fromImage(render(path, devicePixels, color, weight));
    result.setDevicePixelRatio(devicePixelRatio);
    // The cache owns this copy and may delete it when later entries push it out, so callers get a
    // pixmap by value. A failed render is stored as a null pixmap and is not tried again.
    cache.insert(key, new QPixmap(result));
    return result;
}

void paint(QPainter* painter, const QRectF& rect, const QString& name, int pixelSize,
    const QColor& color, Weight weight)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, pixelSize, color, weight, ratio);
    if (image.isNull())
        return;
    // The rectangle only supplies the centre and neither scales nor clips the symbol: at size 10
    // in a box 28 wide, drawing starts 9 from the left edge.
    const QRectF target(rect.center().x() - pixelSize / 2.0, rect.center().y() - pixelSize / 2.0,
        pixelSize, pixelSize);
    painter->drawPixmap(target, image, QRectF(image.rect()));
}

} // namespace VorixSymbols
