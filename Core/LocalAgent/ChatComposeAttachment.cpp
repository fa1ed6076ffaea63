/*
 * Converts composer attachments to JSON objects and back, and their kinds to text and back.
 * Reading goes field by field through two helpers and throws at the first problem, so a caller
 * gets either a complete attachment or an exception. Unset optional fields are left out when
 * writing and come back unset when reading.
 */
#include "ChatComposeAttachment.h"

#include "Support/JsonHelpers.h"

namespace {

// An absent key and an explicit null both count as missing, while an empty string is accepted.
QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw AttachmentDecodingError(QStringLiteral("attachment: missing key \"%1\"").arg(key));
    if (!value.isString()) {
        throw AttachmentDecodingError(QStringLiteral("attachment: \"%1\" is %2, not a string")
                                          .arg(key, Vorix::Json::kindName(value)));
    }
    return value.toString();
}

// Only an absent or null key gives no value; a value of another type, such as a number, throws
// instead of being dropped.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        throw AttachmentDecodingError(QStringLiteral("attachment: \"%1\" is %2, not a string")
                                          .arg(key, Vorix::Json::kindName(value)));
    }
    return value.toString();
}

} // namespace

QString toRaw(ChatComposeAttachment::Kind kind)
{
    switch (kind) {
    case ChatComposeAttachment::Kind::perceptionCapture:
        return QStringLiteral("perceptionCapture");
    case ChatComposeAttachment::Kind::pastedImage:
        return QStringLiteral("pastedImage");
    case ChatComposeAttachment::Kind::droppedImage:
        return QStringLiteral("droppedImage");
    }
    return QStringLiteral("pastedImage");
}

std::optional<ChatComposeAttachment::Kind> chatComposeAttachmentKindFromRaw(QStringView raw)
{
    // Compares with the text toRaw writes, so both directions share one spelling. A new kind must
    // be added to this list as well, or its stored text is rejected on reading.
    for (auto kind :
        { ChatComposeAttachment::Kind::perceptionCapture, ChatComposeAttachment::Kind::pastedImage,
            ChatComposeAttachment::Kind::droppedImage }) {
        if (toRaw(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QJsonObject ChatComposeAttachment::toJson() const
{
    // QUuid writes its hex digits in lower case, hence the conversion to the stored upper-case
    // form.
    QJsonObject object { { QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("kind"), toRaw(kind) }, { QStringLiteral("imageDataURL"), imageDataURL } };
    if (levelUsed)
        object.insert(QStringLiteral("levelUsed"), *levelUsed);
    if (appBundleId)
        object.insert(QStringLiteral("appBundleId"), *appBundleId);
    return object;
}

ChatComposeAttachment ChatComposeAttachment::fromJson(const QJsonObject& object)
{
    ChatComposeAttachment attachment;
    const QString idText = requiredString(object, QStringLiteral("id"));
    // Only the 36-character form: QUuid also accepts braces, which the stored form never has.
    attachment.id = idText.size() == 36 ? QUuid::fromString(idText) : QUuid();
    // A null id is also what failed parsing gives, so it is accepted only when the text itself
    // spells out the null UUID.
    if (attachment.id.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000"))
        throw AttachmentDecodingError(QStringLiteral("attachment: \"id\" is not a UUID"));
    const QString kindText = requiredString(object, QStringLiteral("kind"));
    const std::optional<Kind> kind = chatComposeAttachmentKindFromRaw(kindText);
    if (!kind)
        throw AttachmentDecodingError(
            QStringLiteral("attachment: unknown kind \"%1\"").arg(kindText));
    attachment.kind = *kind;
    attachment.imageDataURL = requiredString(object, QStringLiteral("imageDataURL"));
    attachment.levelUsed = optionalString(object, QStringLiteral("levelUsed"));
    attachment.appBundleId = optionalString(object, QStringLiteral("appBundleId"));
    return attachment;
}
