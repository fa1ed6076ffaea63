/*
 * Turns the outline stored as SVG path data into a QPainterPath and fits it into rectangles. The
 * resource is read once, on the first request: its path element's data is split into tokens, and
 * the tokens are replayed as painter commands. Each later request only scales and moves the cached
 * outline. A resource that can't be read gives an empty path and a logged warning, so callers draw
 * nothing.
 */
#include "OmegaGlyph.h"

#include "Support/Logging.h"

#include <QFile>
#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>

namespace OmegaGlyph {

namespace {

// The path data's tokens: the command letters M, L, C and Z, and numbers (an optional minus,
// digits with an optional fraction); anything else separates them. Scanned by hand: a regular
// expression would be compiled for it at the first paint of the window.
QStringList pathTokens(QStringView data)
{
    // Numbers need no separator between them: "M10-5.5" gives "M", "10" and "-5.5", since a minus
    // can only begin a number.
    QStringList tokens;
    const auto digitAt
        = [&](qsizetype at) { return at < data.size() && data[at] >= u'0' && data[at] <= u'9'; };
    qsizetype at = 0;
    while (at < data.size()) {
        const QChar c = data[at];
        if (c == u'M' || c == u'L' || c == u'C' || c == u'Z') {
            tokens.append(QString(c));
            ++at;
            continue;
        }
        qsizetype end = at + (c == u'-' ? 1 : 0);
        while (digitAt(end))
            ++end;
        const bool whole = end > at + (c == u'-' ? 1 : 0);
        if (end < data.size() && data[end] == u'.' && digitAt(end + 1)) {
            // Steps over the point and the digit just checked. A point with no digit after it is
            // left out, so "5." gives "5".
            end += 2;
            while (digitAt(end))
                ++end;
        } else if (!whole) {
            // Neither a command nor a number: moving on by one character keeps the scan from
            // standing still.
            ++at;
            continue;
        }
        tokens.append(data.sliced(at, end - at).toString());
        at = end;
    }
    return tokens;
}

// Reads the absolute M, L, C and Z commands the mark is written with.
QPainterPath parsePathData(const QString& data)
{
    QPainterPath result;
    const QStringList tokens = pathTokens(data);
    qsizetype i = 0;
    auto number = [&](bool* ok) {
        if (i >= tokens.size()) {
            *ok = false;
            return 0.0;
        }
        return tokens[i++].toDouble(ok);
    };
    while (i < tokens.size()) {
        const QString command = tokens[i++];
        bool ok = true;
        if (command == u"M") {
            // Declarators run from left to right, so x takes the earlier token; as arguments of
            // one call their order would be unspecified.
            const double x = number(&ok), y = number(&ok);
            result.moveTo(x, y);
        } else if (command == u"L") {
            const double x = number(&ok), y = number(&ok);
            result.lineTo(x, y);
        } else if (command == u"C") {
            const double x1 = number(&ok), y1 = number(&ok), x2 = number(&ok), y2 = number(&ok),
                         x = number(&ok), y = number(&ok);
            result.cubicTo(x1, y1, x2, y2, x, y);
        } else if (command == u"Z") {
            result.closeSubpath();
        } else {
            // A number lands here when a command is due, so every segment needs its own letter: "L
            // 1 2 3 4" is rejected at the 3.
            ok = false;
        }
        if (!ok) {
            qCWarning(lcUI) << "The brand mark's outline is malformed";
            return {};
        }
    }
    // QPainterPath starts with the odd-even rule, which can leave holes where subpaths overlap.
    result.setFillRule(Qt::WindingFill);
    return result;
}

QPainterPath loadDesignPath()
{
    QFile file(QStringLiteral(":/brand/omega.svg"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUI) << "The brand mark is missing from the resources";
        return {};
    }
    QXmlStreamReader xml(&file);
    // readNextStartElement also returns false at a closing tag, so the search ends only at the
    // document's end or at an error.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == u"path")
            return parsePathData(xml.attributes().value(QLatin1String("d")).toString());
        if (xml.hasError())
            break;
        if (!xml.isStartElement())
            xml.readNext();
    }
    qCWarning(lcUI) << "The brand mark has no outline";
    return {};
}

} // namespace

const QPainterPath& designPath()
{
    // A failed load is cached too: the path stays empty and the warning isn't repeated at every
    // paint.
    static const QPainterPath path = loadDesignPath();
    return path;
}

QPainterPath path(const QRectF& rect)
{
    const double side = std::min(rect.width(), rect.height());
    const double scale = side / designSide;
    const double ox = rect.left() + (rect.width() - designSide * scale) / 2;
    const double oy = rect.top() + (rect.height() - designSide * scale) / 2;
    QTransform transform;
    // QTransform applies the later call first, so points are scaled and then moved. For a rect of
    // 260 by 130 at the origin the scale is 0.1 and ox is 65, which puts design point (1300, 1300)
    // at (195, 130).
    transform.translate(ox, oy);
    transform.scale(scale, scale);
    QPainterPath result = transform.map(designPath());
    result.setFillRule(Qt::WindingFill);
    return result;
}

} // namespace OmegaGlyph
