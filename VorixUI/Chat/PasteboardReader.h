#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// Turns an image the user pastes or drops into the payload of a composer attachment: a JPEG of at
// most 2048 pixels on its longer side, quality 0.85, as a Base64 data URL. The received bytes are
// never passed on as they came, whatever their format.
//
// Reading is split in two. On the GUI thread the clipboard or the drop is only looked at: the
// candidate images are copied out in the order they are tried (PNG, JPEG, TIFF data, then image
// files, then any image the platform can read). Decoding, scaling and encoding run on a worker
// thread; file contents are read there too.
namespace PasteboardReader {

inline constexpr int maxPixelSize = 2048;
inline constexpr int jpegQuality = 85;
// Image files above this size are refused instead of read.
inline constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

struct DecodedAttachment
{
    enum class Kind { image, pdf };

    Kind kind = Kind::image;
    // "data:image/jpeg;base64," and the Base64 text of the JPEG, without line breaks.
    QString dataURL;
    QString mime;
    // Bytes of the JPEG before Base64.
    qint64 byteSize = 0;
    // "public.png", "public.jpeg", "public.tiff", "public.file-url" or "ns-image-fallback".
    QString sourceUTI;

    bool operator==(const DecodedAttachment&) const = default;
};

// One image to try: bytes already copied out, a file to read, or an image object.
struct Candidate
{
    QByteArray bytes;
    QString filePath;
    QImage image;
    QString sourceUTI;
};

// The ten lower-case file extensions accepted for image files.
const QStringList& imageExtensions();

// Decodes, turns upright, scales to at most 2048 pixels and re-encodes as JPEG. Any thread.
// Always decodes the full image, never a small thumbnail embedded in the file.
std::optional<DecodedAttachment> normalize(const QByteArray& bytes, const QString& sourceUTI);
std::optional<DecodedAttachment> normalize(const QImage& image, const QString& sourceUTI);

// The clipboard's candidates, in order: PNG, JPEG and TIFF data; files whose extension is an
// image extension (a file without one is skipped); the platform's image object.
QList<Candidate> clipboardCandidates(const QMimeData* data);

// A drop's items, each a list of candidates tried in order: the image data of the drop (when it
// carries no files), then one item per local file whose extension is empty or an image
// extension.
QList<QList<Candidate>> dropItems(const QMimeData* data);

// True when a drop carries anything dropItems would try.
bool dropHasImages(const QMimeData* data);

// The first candidate that normalises, decided on the calling thread.
std::optional<DecodedAttachment> decodeFirstNow(const QList<Candidate>& candidates);

// As decodeFirstNow, on a worker thread.
QCoro::Task<std::optional<DecodedAttachment>> decodeFirst(QList<Candidate> candidates);

} // namespace PasteboardReader
