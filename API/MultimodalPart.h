#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace Vorix {

// One piece of a user message: text, or an image given by URL (in practice a data URL). Every
// request body that carries parts writes them in the one JSON form of `toJson`.
struct MultimodalPart
{
    QString type;
    std::optional<QString> text;
    std::optional<QString> imageURL;

    static MultimodalPart textPart(const QString& text);
    static MultimodalPart imageURLPart(const QString& url);

    // {"type": ..., "text": ...?, "image_url": {"url": ...}?}; absent members are left out.
    QJsonObject toJson() const;

    bool operator==(const MultimodalPart&) const = default;
};

// The "parts" array of a request body, in the caller's order.
QJsonArray multimodalPartsToJson(const QList<MultimodalPart>& parts);

} // namespace Vorix
