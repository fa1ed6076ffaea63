#include "ChatImageData.h"

#include "Support/AnswerLimit.h"

#include <QBuffer>
#include <QImageReader>

namespace ChatImageData {

namespace {
// Decoding a picture of more than this many megabytes is refused instead of attempted.
constexpr int allocationLimitMegabytes = 256;
} // namespace

std::optional<QByteArray> payload(const QString& dataURL)
{
    const qsizetype comma = dataURL.indexOf(u',');
    // Past an image's cap the picture is not decoded at all: it shows as one that failed.
    if (comma < 0 || dataURL.size() - comma > Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::image))
        return std::nullopt;
    const QByteArray text = QStringView(dataURL).mid(comma + 1).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QImage decode(const QString& dataURL, QSize bound)
{
    const std::optional<QByteArray> bytes = payload(dataURL);
    if (!bytes)
        return {};
    QByteArray data = *bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    QSize size = reader.size();
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (size.isValid() && bound.isValid()) {
        // The scaled size applies before the rotation, so bound the stored orientation.
        const QSize storedBound = turned ? bound.transposed() : bound;
        if (size.width() > storedBound.width() || size.height() > storedBound.height())
            reader.setScaledSize(size.scaled(storedBound, Qt::KeepAspectRatio));
    }
    return reader.read();
}

} // namespace ChatImageData
