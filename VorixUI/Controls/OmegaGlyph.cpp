#include "OmegaGlyph.h"

#include "Support/Logging.h"

#include <QFile>
#include <QRegularExpression>
#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>

namespace OmegaGlyph {

namespace {

// Reads the absolute M, L, C and Z commands the mark is written with.
QPainterPath parsePathData(const QString& data)
{
    QPainterPath result;
    static const QRegularExpression token(QStringLiteral("[MLCZ]|-?[0-9]*\\.?[0-9]+"));
    QStringList tokens;
    for (auto it = token.globalMatch(data); it.hasNext();)
        tokens.append(it.next().captured());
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
            ok = false;
        }
        if (!ok) {
            qCWarning(lcUI) << "The brand mark's outline is malformed";
            return {};
        }
    }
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
    transform.translate(ox, oy);
    transform.scale(scale, scale);
    QPainterPath result = transform.map(designPath());
    result.setFillRule(Qt::WindingFill);
    return result;
}

} // namespace OmegaGlyph
