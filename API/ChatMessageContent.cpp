/*
 * Sorts message content into a string, a list of blocks or an unsupported shape, and hashes the
 * result. The factory functions set the kind together with the one payload that belongs to it and
 * leave the other empty. Arrays from the wire pass through decodeWireBlocks first, which keeps
 * only usable elements.
 */
#include "ChatMessageContent.h"

#include "RecordHashing.h"

#include "Support/JsonHelpers.h"

#include <QJsonArray>
#include <QJsonObject>

std::optional<QList<ContentBlock>> ContentBlock::decodeWireBlocks(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QString typeKey = QStringLiteral("type");
    const QString textKey = QStringLiteral("text");
    const QJsonArray array = value.toArray();
    QList<ContentBlock> blocks;
    blocks.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QJsonValue type = object.value(typeKey);
        if (object.isEmpty() || !type.isString())
            continue;
        // A missing or non-string "text" does not drop the block. It stays in the list with no
        // text, and rawJSON still carries the whole object, including members not read here.
        const QJsonValue text = object.value(textKey);
        // QJsonObject keeps its members sorted, so the compact form is already in key order.
        blocks.append(ContentBlock { type.toString(),
            text.isString() ? std::optional<QString>(text.toString()) : std::nullopt,
            QString::fromUtf8(Vorix::Json::serialize(object)) });
    }
    return blocks;
}

ChatMessageContent ChatMessageContent::string(QString text)
{
    return ChatMessageContent { Kind::string, std::move(text), {} };
}

ChatMessageContent ChatMessageContent::blocks(QList<ContentBlock> blocks)
{
    return ChatMessageContent { Kind::blocks, QString(), std::move(blocks) };
}

ChatMessageContent ChatMessageContent::unsupported(QString reason)
{
    // The reason shares the text field with the string payload, so the kind must be checked before
    // the text is shown.
    return ChatMessageContent { Kind::unsupported, std::move(reason), {} };
}

size_t qHash(const ContentBlock& block, size_t seed)
{
    seed = RecordHashing::feed(seed, block.type);
    seed = RecordHashing::feed(seed, block.text);
    return RecordHashing::feed(seed, block.rawJSON);
}

size_t qHash(const ChatMessageContent& content, size_t seed)
{
    seed = RecordHashing::combine(seed, size_t(content.kind));
    switch (content.kind) {
    case ChatMessageContent::Kind::string:
    case ChatMessageContent::Kind::unsupported:
        // Both kinds keep their payload in text; the kind mixed in above sets a string apart from
        // a reason with the same words.
        return RecordHashing::feed(seed, content.text);
    case ChatMessageContent::Kind::blocks:
        // The count goes in first, then each block's hash becomes the seed of the next, which
        // makes the order of the blocks count.
        seed = RecordHashing::combine(seed, size_t(content.contentBlocks.size()));
        for (const ContentBlock& block : content.contentBlocks)
            seed = qHash(block, seed);
        return seed;
    }
    return seed;
}
