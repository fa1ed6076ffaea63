/*
 * Builds message parts and writes them as JSON. The two factories set the type together with its
 * one matching member, and toJson writes whichever members are present, without looking at the
 * type.
 */
#include "MultimodalPart.h"

#include <QJsonArray>

namespace Vorix {

MultimodalPart MultimodalPart::textPart(const QString& text)
{
    return { QStringLiteral("text"), text, std::nullopt };
}

MultimodalPart MultimodalPart::imageURLPart(const QString& url)
{
    return { QStringLiteral("image_url"), std::nullopt, url };
}

QJsonObject MultimodalPart::toJson() const
{
    QJsonObject object { { QStringLiteral("type"), type } };
    // Presence is tested, not content: an empty text is still written.
    if (text)
        object.insert(QStringLiteral("text"), *text);
    if (imageURL)
        object.insert(
            QStringLiteral("image_url"), QJsonObject { { QStringLiteral("url"), *imageURL } });
    return object;
}

QJsonArray multimodalPartsToJson(const QList<MultimodalPart>& parts)
{
    QJsonArray array;
    for (const MultimodalPart& part : parts)
        array.append(part.toJson());
    return array;
}

} // namespace Vorix
