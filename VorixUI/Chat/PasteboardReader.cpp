#include "PasteboardReader.h"

#include "Support/BackgroundWork.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace PasteboardReader {

namespace {

// Decoding a picture that needs more than this much memory is refused.
constexpr int allocationLimitMegabytes = 512;

struct DataType
{
    const char* mime;
    const char* sourceUTI;
};
constexpr DataType dataTypes[] = {
    { "image/png", "public.png" },
    { "image/jpeg", "public.jpeg" },
    { "image/tiff", "public.tiff" },
};

std::optional<DecodedAttachment> encode(QImage image, const QString& sourceUTI)
{
    if (image.isNull())
        return std::nullopt;
    if (image.width() > maxPixelSize || image.height() > maxPixelSize)
        image = image.scaled(
            QSize(maxPixelSize, maxPixelSize), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: transparent pixels are put on white rather than turning black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    DecodedAttachment result;
    result.dataURL
        = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
    result.mime = QStringLiteral("image/jpeg");
    result.byteSize = jpeg.size();
    result.sourceUTI = sourceUTI;
    return result;
}

bool hasImageExtension(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return !extension.isEmpty() && imageExtensions().contains(extension);
}

QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (!data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

QList<Candidate> imageData(const QMimeData* data)
{
    QList<Candidate> candidates;
    for (const DataType& type : dataTypes) {
        const QString mime = QString::fromLatin1(type.mime);
        if (!data->hasFormat(mime))
            continue;
        const QByteArray bytes = data->data(mime);
        if (!bytes.isEmpty())
            candidates.append({ bytes, {}, {}, QString::fromLatin1(type.sourceUTI) });
    }
    return candidates;
}

// The image object as bytes of any other image type the data offers, or as the picture an
// in-process source stored; nothing that needs decoding here.
QList<Candidate> imageObject(const QMimeData* data)
{
    const QString fallback = QStringLiteral("ns-image-fallback");
    QList<Candidate> candidates;
    const QStringList formats = data->formats();
    for (const QString& format : formats) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            candidates.append({ bytes, {}, {}, fallback });
    }
    if (candidates.isEmpty() && formats.contains(QLatin1String("application/x-qt-image"))) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            candidates.append({ {}, {}, image, fallback });
    }
    return candidates;
}

} // namespace

const QStringList& imageExtensions()
{
    static const QStringList extensions { QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tif"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("gif"),
        QStringLiteral("bmp"), QStringLiteral("webp") };
    return extensions;
}

std::optional<DecodedAttachment> normalize(const QByteArray& bytes, const QString& sourceUTI)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize)) {
        // Decode straight at the reduced size (JPEG scales while decoding); the bound holds for
        // the turned image too, since turning keeps the longer side.
        reader.setScaledSize(size.scaled(QSize(maxPixelSize, maxPixelSize), Qt::KeepAspectRatio));
    }
    return encode(reader.read(), sourceUTI);
}

std::optional<DecodedAttachment> normalize(const QImage& image, const QString& sourceUTI)
{
    return encode(image, sourceUTI);
}

QList<Candidate> clipboardCandidates(const QMimeData* data)
{
    if (!data)
        return {};
    QList<Candidate> candidates = imageData(data);
    for (const QString& file : localFiles(data))
        if (hasImageExtension(file))
            candidates.append({ {}, file, {}, QStringLiteral("public.file-url") });
    // The platform's image object comes last. Asking for it decodes the picture here, on the
    // GUI thread, from the same bytes the candidates above already hold, so it is asked for only
    // when there are none: then its encoded bytes are taken, and only an image object made in
    // this process (already a picture) is taken as one.
    const bool hasImageBytes = std::any_of(candidates.cbegin(), candidates.cend(),
        [](const Candidate& candidate) { return !candidate.bytes.isEmpty(); });
    if (!hasImageBytes && data->hasImage())
        candidates.append(imageObject(data));
    return candidates;
}

QList<QList<Candidate>> dropItems(const QMimeData* data)
{
    QList<QList<Candidate>> items;
    if (!data)
        return items;
    const QStringList files = localFiles(data);
    if (files.isEmpty()) {
        QList<Candidate> candidates = imageData(data);
        if (!candidates.isEmpty())
            items.append(candidates);
    }
    for (const QString& file : files) {
        const QString extension = QFileInfo(file).suffix().toLower();
        // A dropped file without an extension is left to the decoder.
        if (extension.isEmpty() || imageExtensions().contains(extension))
            items.append({ Candidate { {}, file, {}, QStringLiteral("public.file-url") } });
    }
    return items;
}

bool dropHasImages(const QMimeData* data) { return !dropItems(data).isEmpty(); }

std::optional<DecodedAttachment> decodeFirstNow(const QList<Candidate>& candidates)
{
    for (const Candidate& candidate : candidates) {
        std::optional<DecodedAttachment> result;
        if (!candidate.image.isNull()) {
            result = normalize(candidate.image, candidate.sourceUTI);
        } else if (!candidate.filePath.isEmpty()) {
            QFile file(candidate.filePath);
            if (file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
                continue;
            result = normalize(file.readAll(), candidate.sourceUTI);
        } else {
            result = normalize(candidate.bytes, candidate.sourceUTI);
        }
        if (result)
            return result;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<DecodedAttachment>> decodeFirst(QList<Candidate> candidates)
{
    // A named local: g++ 12 can destroy a temporary inside a co_await expression twice.
    QFuture<std::optional<DecodedAttachment>> decoded
        = Vorix::runInBackground<std::optional<DecodedAttachment>>(
            [candidates = std::move(candidates)] { return decodeFirstNow(candidates); });
    co_return co_await decoded;
}

} // namespace PasteboardReader
