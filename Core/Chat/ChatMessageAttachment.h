#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// An attachment recorded in a stored message's metadata. Its identity is the kind's raw value, a
// colon and the blob hash.
struct ChatMessageAttachment
{
    enum class Kind { image, unknown };

    Kind kind = Kind::unknown;
    // Never empty.
    QString blobSHA256;
    QString mime = QStringLiteral("application/octet-stream");
    qint64 byteSize = 0;

    QString identity() const;

    // Reads the "attachments" metadata value: a JSON array of objects. Anything else, or text that
    // is not JSON, gives no attachments; objects without a "blob_sha256" text are skipped.
    static QList<ChatMessageAttachment> parseList(const std::optional<QString>& value);

    bool operator==(const ChatMessageAttachment&) const = default;
};

QString toRaw(ChatMessageAttachment::Kind kind);
std::optional<ChatMessageAttachment::Kind> chatMessageAttachmentKindFromRaw(QStringView raw);

size_t qHash(const ChatMessageAttachment& attachment, size_t seed = 0);
