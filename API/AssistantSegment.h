#pragma once

#include "Support/VorixError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// Plain answer text of an assistant reply.
struct TextSegment
{
    QString text;

    QJsonObject toJson() const;
    // Strict: "text" must be present and a string. Throws SegmentDecodingError.
    static TextSegment fromJson(const QJsonObject& object);

    bool operator==(const TextSegment&) const = default;
};

// The model's reasoning, possibly signed by the provider.
struct ThinkingSegment
{
    QString text;
    std::optional<QString> signature;
    QString providerFormat = QStringLiteral("generic");

    QJsonObject toJson() const;
    static ThinkingSegment fromJson(const QJsonObject& object);

    bool operator==(const ThinkingSegment&) const = default;
};

// One tool use of the reply, with its arguments as JSON text.
struct ToolUseSegment
{
    QString toolUseId;
    QString name;
    QString argumentsJSON;
    std::optional<QString> argumentsRaw;

    QJsonObject toJson() const;
    static ToolUseSegment fromJson(const QJsonObject& object);

    bool operator==(const ToolUseSegment&) const = default;
};

// A strict segment decode failed: a required key is missing, a value has the wrong JSON kind, or
// the discriminator names no known segment.
class SegmentDecodingError : public Vorix::VorixError
{
public:
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };

    SegmentDecodingError(Kind kind, QString key, QString description);

    Kind kind() const { return m_kind; }
    const QString& key() const { return m_key; }

private:
    Kind m_kind;
    QString m_key;
};

// One segment of an assistant reply: text, thinking or a tool use, in the order the reply
// produced them. The JSON form is one flat object typed by "type" with the payload's keys beside
// it.
struct AssistantSegment
{
    enum class Kind { text = 0, thinking = 1, toolUse = 2 };

    std::variant<TextSegment, ThinkingSegment, ToolUseSegment> value;

    AssistantSegment() = default;
    AssistantSegment(TextSegment segment)
        : value(std::move(segment))
    {
    }
    AssistantSegment(ThinkingSegment segment)
        : value(std::move(segment))
    {
    }
    AssistantSegment(ToolUseSegment segment)
        : value(std::move(segment))
    {
    }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    // "text", "thinking" or "tool_use".
    QString discriminator() const;

    const TextSegment* asText() const { return std::get_if<TextSegment>(&value); }
    const ThinkingSegment* asThinking() const { return std::get_if<ThinkingSegment>(&value); }
    const ToolUseSegment* asToolUse() const { return std::get_if<ToolUseSegment>(&value); }

    QJsonObject toJson() const;
    // Decodes the flat form; missing payload keys take their defaults, a wrong kind or an unknown
    // "type" throws SegmentDecodingError.
    static AssistantSegment fromJson(const QJsonObject& object);

    // Tolerant reading of one "content_blocks" element: never throws, a member of the wrong kind
    // counts as absent, an unknown or missing "type" gives nothing.
    static std::optional<AssistantSegment> decode(const QJsonObject& object);
    // Nothing unless the value is an array; otherwise the segments of its object elements (the
    // list may be empty, which callers keep apart from no list).
    static std::optional<QList<AssistantSegment>> decodeContentBlocks(const QJsonValue& value);

    bool operator==(const AssistantSegment&) const = default;
};

size_t qHash(const TextSegment& segment, size_t seed = 0);
size_t qHash(const ThinkingSegment& segment, size_t seed = 0);
size_t qHash(const ToolUseSegment& segment, size_t seed = 0);
size_t qHash(const AssistantSegment& segment, size_t seed = 0);
