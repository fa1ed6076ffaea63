#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

// Named symbols ("xmark", "chevron.down", "exclamationmark.triangle.fill"), drawn from the bundled
// Tabler icons: outline icons for plain names, filled icons for ".fill" names where Tabler has
// one. The table from name to icon is resources/icons/symbols.tsv. Icons are rendered at a pixel
// size, tinted with one colour and cached by name, size, weight, colour and device pixel ratio.
// An unknown name draws nothing and is logged once.
namespace VorixSymbols {

// The stroke weight of outline icons, matched to the weight of the text beside them.
enum class Weight { regular, medium, semibold, bold };

// The icon box for a symbol set "in a font of `fontPixelSize`": symbols stand a little taller
// than the letters of the same size.
int boxSize(int fontPixelSize);

// Every symbol name the table maps, sorted.
QStringList names();

// The resource path of the icon drawn for a name (":/icons/outline/x.svg"); empty when unknown.
QString resourcePath(const QString& name);

// The symbol in a square of `pixelSize` logical pixels at the device pixel ratio, tinted with
// `color`. A null pixmap for an unknown name.
QPixmap pixmap(const QString& name, int pixelSize, const QColor& color,
    Weight weight = Weight::regular, qreal devicePixelRatio = 1.0);

// Draws the symbol centred in `rect`, in a square of `pixelSize`, at the painter's device pixel
// ratio.
void paint(QPainter* painter, const QRectF& rect, const QString& name, int pixelSize,
    const QColor& color, Weight weight = Weight::regular);

} // namespace VorixSymbols
