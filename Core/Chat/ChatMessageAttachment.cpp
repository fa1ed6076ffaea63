/*
 * Turns JSON text into attachment records and gives each record a text identity and a hash.
 * Parsing reports no errors to the caller: unusable text gives an empty list, and an object
 * without a hash simply drops out. The kind names that toRaw writes are the ones
 * chatMessageAttachmentKindFromRaw accepts, and they form the first part of an identity.
 */
#include "ChatMessageAttachment.h"

#include "API/RawJsonReading.h"
#include "API/RecordHashing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString ChatMessageAttachment::identity() const
{
    // An image with hash "ab12" gives "image:ab12". The mime type and size take no part, so two
    // attachments can share an identity and still compare unequal.
    return toRaw(kind) + QLatin1Char(':') + blobSHA256;
}

QList<ChatMessageAttachment> ChatMessageAttachment::parseList(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    // Checked in a pass of its own, so one stray element rejects the whole list: an object
    // followed by 3 gives nothing, not one attachment.
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return {};
    }

    QList<ChatMessageAttachment> attachments;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const std::optional<QString> hash
            = RawJsonReading::text(object, QStringLiteral("blob_sha256"));
        if (!hash || hash->isEmpty())
            continue;
        ChatMessageAttachment attachment;
        // A missing or non-text "type" reads as an empty string and so becomes unknown; the
        // attachment is kept.
        attachment.kind = object.value(QStringLiteral("type")).toString() == QLatin1String("image")
            ? Kind::image
            : Kind::unknown;
        attachment.blobSHA256 = *hash;
        if (std::optional<QString> mime = RawJsonReading::text(object, QStringLiteral("mime")))
            attachment.mime = *mime;
        attachment.byteSize
            = RawJsonReading::integer(object, QStringLiteral("byte_size")).value_or(0);
        attachments.append(std::move(attachment));
    }
    return attachments;
}

QString toRaw(ChatMessageAttachment::Kind kind)
{
    return kind == ChatMessageAttachment::Kind::image ? QStringLiteral("image")
                                                      : QStringLiteral("unknown");
}

std::optional<ChatMessageAttachment::Kind> chatMessageAttachmentKindFromRaw(QStringView raw)
{
    if (raw == u"image")
        return ChatMessageAttachment::Kind::image;
    if (raw == u"unknown")
        return ChatMessageAttachment::Kind::unknown;
    return std::nullopt;
}

size_t qHash(const ChatMessageAttachment& attachment, size_t seed)
{
    using namespace RecordHashing;
    seed = combine(seed, size_t(attachment.kind));
    seed = feed(seed, attachment.blobSHA256);
    seed = feed(seed, attachment.mime);
    return feed(seed, attachment.byteSize);
}
