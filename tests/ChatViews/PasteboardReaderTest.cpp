// The image reader behind paste and drop: which candidate wins, what the output looks like, and
// the files it accepts or skips.
#include "Support/AnswerLimit.h"
#include "VorixUI/Chat/ChatImageData.h"
#include "VorixUI/Chat/PasteboardReader.h"

#include "support/Screenshot.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace PasteboardReader;

namespace {

// Returns the bytes of a plain image as QImageWriter encodes it in the named format. The
// transformation is handed to the writer, not applied to the pixels here: JPEG stores it as an
// orientation mark, so a 400x200 image keeps its stored size and only says it should be shown
// turned.
QByteArray encoded(QSize size, const char* format,
    QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    // The top-left quarter is marked, so a turned image can be told apart.
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x)
            image.setPixelColor(x, y, Qt::blue);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so `bytes` is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transform);
    writer.write(image);
    return bytes;
}

// Puts the bytes into the tests' temporary folder and returns the full path. The file is closed
// when `file` goes out of scope, so its content is on disk before a caller reads it; a second
// write under the same name replaces the first.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(VorixTest::temporaryFolder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Measures the picture inside the data URL, so the tests check what was really encoded. A URL that
// does not decode gives a null image of size 0x0, which fails the comparison.
QSize decodedSize(const DecodedAttachment& attachment)
{
    return ChatImageData::decode(attachment.dataURL, {}).size();
}

// A clipboard as the platform offers it: encoded bytes of one image type, and an image object
// that is decoded from them when asked for (counted).
class PlatformClipboard : public QMimeData
{
public:
    PlatformClipboard(QString mime, QByteArray bytes)
        : m_mime(std::move(mime))
        , m_bytes(std::move(bytes))
    {
    }
    // Goes up each time the image object is asked for through retrieveData. Asking QMimeData
    // whether it has an image only looks at formats() and leaves the count alone.
    int imageObjectReads = 0;
    QStringList formats() const override
    {
        // Both types are offered at once, so the reader has a real choice between the bytes and
        // the image object.
        return { m_mime, QStringLiteral("application/x-qt-image") };
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override
    {
        if (type == QLatin1String("application/x-qt-image")) {
            // retrieveData is const in QMimeData, so the cast is what lets it count. The clipboard
            // the test makes is not const, so changing it is allowed.
            ++const_cast<PlatformClipboard*>(this)->imageObjectReads;
            return QImage::fromData(m_bytes);
        }
        return type == m_mime ? QVariant(m_bytes) : QMimeData::retrieveData(type, metaType);
    }

private:
    QString m_mime;
    QByteArray m_bytes;
};

} // namespace

TEST(PasteboardReader, OutputIsABoundedJpegDataURL)
{
    const std::optional<DecodedAttachment> big
        = normalize(encoded({ 4000, 3000 }, "png"), QStringLiteral("public.png"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->mime, QStringLiteral("image/jpeg"));
    EXPECT_TRUE(big->dataURL.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    EXPECT_FALSE(big->dataURL.contains(u'\n'));
    // byteSize is the size of the decoded JPEG, not of the base64 text, which is about a third
    // longer.
    EXPECT_EQ(big->byteSize, ChatImageData::payload(big->dataURL)->size());
    // The longer side comes down to 2048 and the shape is kept: 2048 / 4000 = 0.512, and 3000 *
    // 0.512 = 1536.
    EXPECT_EQ(decodedSize(*big), QSize(2048, 1536));
    // The source stays the type that came in, though the output is JPEG.
    EXPECT_EQ(big->sourceUTI, QStringLiteral("public.png"));

    // A photo marked as turned comes out upright.
    const std::optional<DecodedAttachment> turned = normalize(
        encoded({ 400, 200 }, "jpeg", QImageIOHandler::TransformationRotate90), "public.jpeg");
    ASSERT_TRUE(turned);
    EXPECT_EQ(decodedSize(*turned), QSize(200, 400));

    // A transparent image is put on white, not on black.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const std::optional<DecodedAttachment> flat = normalize(clear, QStringLiteral("x"));
    ASSERT_TRUE(flat);
    // Qt::transparent is black with no alpha and JPEG has no alpha, so merely dropping it would
    // give a grey near 0. White gives 255, and 240 leaves room for JPEG loss.
    EXPECT_GT(qGray(ChatImageData::decode(flat->dataURL, {}).pixel(5, 5)), 240);

    EXPECT_FALSE(normalize(QByteArray("not an image"), QStringLiteral("public.png")));
    EXPECT_FALSE(normalize(QByteArray(), QStringLiteral("public.png")));
}

TEST(PasteboardReader, ClipboardCandidatesComeInOrderAndTheFirstThatDecodesWins)
{
    const QString png = writeFile(QStringLiteral("shot.png"), encoded({ 30, 20 }, "png"));
    // The name says image but the bytes do not, so being accepted by name can be told from being
    // decoded.
    const QString heic = writeFile(QStringLiteral("PHOTO.HEIC"), QByteArray("heic bytes"));
    const QString text = writeFile(QStringLiteral("notes.txt"), QByteArray("hello"));
    // This is a real PNG, so when the paste gives no result it is the missing extension that
    // decides, not the content.
    const QString bare = writeFile(QStringLiteral("noextension"), encoded({ 30, 20 }, "png"));
    const QString missing = QDir(VorixTest::temporaryFolder()).filePath(QStringLiteral("gone.png"));

    struct Case
    {
        const char* name;
        std::function<void(QMimeData&)> fill;
        const char* expectedSource; // nullptr: no result
    };
    const Case cases[] = {
        { "PNG and TIFF data: PNG first",
            [](QMimeData& d) {
                // TIFF is set first on purpose: PNG must win by the reader's own order, not by the
                // order the data was added.
                d.setData(QStringLiteral("image/tiff"), encoded({ 8, 8 }, "tiff"));
                d.setData(QStringLiteral("image/png"), encoded({ 8, 8 }, "png"));
            },
            "public.png" },
        { "corrupt PNG next to TIFF: TIFF",
            [](QMimeData& d) {
                d.setData(QStringLiteral("image/png"), QByteArray("broken"));
                d.setData(QStringLiteral("image/tiff"), encoded({ 8, 8 }, "tiff"));
            },
            "public.tiff" },
        { "unreadable file, then a PNG file",
            [&](QMimeData& d) {
                // The missing file has an image extension too, and only the second file exists, so
                // a result proves the reader went on after the first one failed.
                d.setUrls({ QUrl::fromLocalFile(missing), QUrl::fromLocalFile(png) });
            },
            "public.file-url" },
        { "text file only", [&](QMimeData& d) { d.setUrls({ QUrl::fromLocalFile(text) }); },
            nullptr },
        { "file without extension is skipped when pasted",
            [&](QMimeData& d) { d.setUrls({ QUrl::fromLocalFile(bare) }); }, nullptr },
        { "text only", [](QMimeData& d) { d.setText(QStringLiteral("hello")); }, nullptr },
        { "an image object",
            [](QMimeData& d) {
                QImage image(12, 12, QImage::Format_RGB32);
                image.fill(Qt::green);
                d.setImageData(image);
            },
            "ns-image-fallback" },
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        const std::optional<DecodedAttachment> result = decodeFirstNow(clipboardCandidates(&data));
        if (c.expectedSource) {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(result->sourceUTI, QString::fromLatin1(c.expectedSource)) << c.name;
        } else {
            EXPECT_FALSE(result) << c.name;
        }
    }

    // Upper-case extensions are read lower-cased: the HEIC file is tried (and fails to decode).
    QMimeData heicData;
    heicData.setUrls({ QUrl::fromLocalFile(heic) });
    // The size is asserted first because first() needs a list that is not empty.
    ASSERT_EQ(clipboardCandidates(&heicData).size(), 1);
    EXPECT_EQ(clipboardCandidates(&heicData).first().filePath, heic);
}

TEST(PasteboardReader, APastedImageIsNeverDecodedWhileTheClipboardIsRead)
{
    // The image object is decoded on the spot by the platform: with the PNG bytes at hand it is
    // not asked for, and an image of another type is taken as its bytes, for the worker thread.
    const struct
    {
        const char* mime;
        const char* format;
        const char* expectedSource;
    } cases[] = {
        { "image/png", "png", "public.png" },
        { "image/bmp", "bmp", "ns-image-fallback" },
    };
    for (const auto& c : cases) {
        PlatformClipboard clipboard(QString::fromLatin1(c.mime), encoded({ 16, 12 }, c.format));
        const QList<Candidate> candidates = clipboardCandidates(&clipboard);
        // Checked before decodeFirstNow runs, so the count covers only the reading of the
        // clipboard.
        EXPECT_EQ(clipboard.imageObjectReads, 0) << c.mime;
        ASSERT_EQ(candidates.size(), 1) << c.mime;
        EXPECT_FALSE(candidates.front().bytes.isEmpty()) << c.mime;
        const std::optional<DecodedAttachment> result = decodeFirstNow(candidates);
        ASSERT_TRUE(result) << c.mime;
        // The BMP carries the same source name as a pasted image object, though it was taken as
        // bytes.
        EXPECT_EQ(result->sourceUTI, QString::fromLatin1(c.expectedSource)) << c.mime;
    }
}

TEST(PasteboardReader, DropsMakeOneItemPerFileAndDecodeOffTheGuiThread)
{
    const QString bare = writeFile(QStringLiteral("dropped"), encoded({ 30, 20 }, "png"));
    const QString pdf = writeFile(QStringLiteral("paper.pdf"), QByteArray("%PDF"));
    const QString jpg = writeFile(QStringLiteral("a.jpg"), encoded({ 30, 20 }, "jpeg"));

    QMimeData files;
    files.setUrls(
        { QUrl::fromLocalFile(bare), QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(jpg) });
    const QList<QList<Candidate>> items = dropItems(&files);
    // The pdf is refused by its extension; the file without one is left to the decoder.
    ASSERT_EQ(items.size(), 2);
    // decodeFirst is a coroutine; waitFor runs an event loop until it finishes, so work handed
    // back to this thread can still complete.
    const std::optional<DecodedAttachment> first = QCoro::waitFor(decodeFirst(items[0]));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sourceUTI, QStringLiteral("public.file-url"));

    QMimeData other;
    // A paste takes image bytes of a type such as BMP through its fallback; a drop of WebP bytes
    // without a file gives nothing.
    other.setData(QStringLiteral("image/webp"), encoded({ 8, 8 }, "webp"));
    EXPECT_TRUE(dropItems(&other).isEmpty()) << "no image object fallback for drops";
    EXPECT_FALSE(dropHasImages(&other));
}

TEST(ChatImageData, DataURLPayloadIsStrictBase64)
{
    EXPECT_FALSE(ChatImageData::payload(QStringLiteral("no comma at all")));
    EXPECT_FALSE(ChatImageData::payload(QStringLiteral("data:image/png;base64,AAA$")));
    // Each half is valid base64 by itself, so it is the line break that is refused.
    EXPECT_FALSE(ChatImageData::payload(QStringLiteral("data:image/png;base64,AAAA\nAAAA")));
    // Neither a real type nor a base64 mark is needed before the comma: QUJD is decoded to ABC all
    // the same.
    EXPECT_EQ(*ChatImageData::payload(QStringLiteral("data:x,QUJD")), QByteArray("ABC"));
    EXPECT_TRUE(ChatImageData::decode(QStringLiteral("data:x,QUJD"), {}).isNull());
    // An image past its cap is not decoded at all; one just under it is.
    const qint64 cap = Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::image);
    // The cap counts encoded characters, not decoded bytes: with a cap of 1000, 1004 characters
    // would decode to only 753 bytes and are still refused. Moving by 4 adds or removes one whole
    // base64 group.
    EXPECT_FALSE(ChatImageData::payload(QStringLiteral("data:x,") + QString(cap + 4, u'A')));
    EXPECT_TRUE(ChatImageData::payload(QStringLiteral("data:x,") + QString(cap - 4, u'A')));
}
