#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One element of an array-shaped message content.
struct ContentBlock
{
    QString type;
    std::optional<QString> text;
    // The element as compact JSON with its members sorted by key.
    QString rawJSON;

    // Nothing unless the value is an array; otherwise its usable elements (objects with at least
    // one member and a string "type"), in order. An array without any gives an empty list.
    static std::optional<QList<ContentBlock>> decodeWireBlocks(const QJsonValue& value);

    bool operator==(const ContentBlock&) const = default;
};

// What shape a message row's "content" member had: a string, an array of blocks, or something
// the client cannot show (with the reason, "missing_content_field" or "unsupported_content_shape").
struct ChatMessageContent
{
    enum class Kind { string, blocks, unsupported };

    Kind kind = Kind::string;
    // The string payload, or the reason of an unsupported content.
    QString text;
    QList<ContentBlock> contentBlocks;

    static ChatMessageContent string(QString text);
    static ChatMessageContent blocks(QList<ContentBlock> blocks);
    static ChatMessageContent unsupported(QString reason);

    const QString& reason() const { return text; }

    bool operator==(const ChatMessageContent&) const = default;
};

size_t qHash(const ContentBlock& block, size_t seed = 0);
size_t qHash(const ChatMessageContent& content, size_t seed = 0);
