#pragma once

#include "Support/VorixError.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// One image waiting in the chat composer, or sent with a message: a screen capture, a pasted
// image or a dropped image. Its JSON form is stored with a session's unsent state.
struct ChatComposeAttachment
{
    enum class Kind { perceptionCapture, pastedImage, droppedImage };

    QUuid id;
    Kind kind = Kind::pastedImage;
    // "data:<mime>;base64,<payload>".
    QString imageDataURL;
    // Captures only: the level the helper used and the captured application's identifier.
    std::optional<QString> levelUsed;
    std::optional<QString> appBundleId;

    // "id" (upper-case UUID text), "kind", "imageDataURL", and the optional keys only when set.
    QJsonObject toJson() const;
    // Throws AttachmentDecodingError for a missing required key, an unknown kind or an id that
    // is not a UUID. Null optional keys mean none.
    static ChatComposeAttachment fromJson(const QJsonObject& object);

    bool operator==(const ChatComposeAttachment&) const = default;
};

QString toRaw(ChatComposeAttachment::Kind kind);
std::optional<ChatComposeAttachment::Kind> chatComposeAttachmentKindFromRaw(QStringView raw);

class AttachmentDecodingError : public Vorix::VorixError
{
public:
    using VorixError::VorixError;
};
