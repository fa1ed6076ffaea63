/*
 * Converts chat messages and their tool calls to and from JSON, hashes them, and derives the
 * reasoning text, attachments and interrupted flag that a message does not store as fields.
 * Enumerations travel as raw texts through the toRaw and FromRaw pairs. The small readValue and
 * writeValue overloads connect those pairs, tool calls and segments to the shared member rules, so
 * the toJson and fromJson methods are plain lists of keys. Reading fails by exception, while the
 * derived getters answer missing metadata with an absent, empty or false result.
 */
#include "ChatMessageDisplay.h"

#include "API/RecordHashing.h"
#include "API/Generated/DecodingError.h"
#include "API/Generated/WireCoding.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The order is the priority: metadataReasoning returns the first entry that is present and not
// blank, so a filled "reasoning_content" hides a filled "reasoning_summary".
const QString kReasoningKeys[] = { QStringLiteral("reasoning_content"),
    QStringLiteral("thinking_content"), QStringLiteral("reasoning_summary") };

} // namespace

QString toRaw(ChatRole role)
{
    switch (role) {
    case ChatRole::system:
        return QStringLiteral("system");
    case ChatRole::user:
        return QStringLiteral("user");
    case ChatRole::assistant:
        return QStringLiteral("assistant");
    case ChatRole::tool:
        return QStringLiteral("tool");
    }
    // Reached only when the value is none of the enumerators, for example after a cast from an
    // integer.
    return QStringLiteral("system");
}

// Unlike toRaw, this has no fallback: an unrecognised text gives no role, and the JSON reader
// below reports it instead of silently choosing one.
std::optional<ChatRole> chatRoleFromRaw(QStringView raw)
{
    if (raw == u"system")
        return ChatRole::system;
    if (raw == u"user")
        return ChatRole::user;
    if (raw == u"assistant")
        return ChatRole::assistant;
    if (raw == u"tool")
        return ChatRole::tool;
    return std::nullopt;
}

QString toRaw(StreamingPhase phase)
{
    switch (phase) {
    case StreamingPhase::idle:
        return QStringLiteral("idle");
    case StreamingPhase::thinking:
        return QStringLiteral("thinking");
    case StreamingPhase::streaming:
        return QStringLiteral("streaming");
    }
    return QStringLiteral("idle");
}

// Must accept every text that toRaw writes for a phase, or a message written by toJson could not
// be read back.
std::optional<StreamingPhase> streamingPhaseFromRaw(QStringView raw)
{
    if (raw == u"idle")
        return StreamingPhase::idle;
    if (raw == u"thinking")
        return StreamingPhase::thinking;
    if (raw == u"streaming")
        return StreamingPhase::streaming;
    return std::nullopt;
}

std::optional<QString> ChatMessageDisplay::reasoningText() const
{
    // Live text wins even when the metadata also holds reasoning. If it is only whitespace, such
    // as two spaces and a line break, the metadata decides. Live text is returned trimmed, whereas
    // metadata text keeps its surrounding whitespace.
    QString live = liveReasoning.trimmed();
    if (!live.isEmpty())
        return live;
    return metadataReasoning();
}

std::optional<QString> ChatMessageDisplay::metadataReasoning() const
{
    for (const QString& key : kReasoningKeys) {
        const auto it = metadata.constFind(key);
        if (it != metadata.cend() && !it->trimmed().isEmpty())
            return *it;
    }
    return std::nullopt;
}

QList<ChatMessageAttachment> ChatMessageDisplay::attachments() const
{
    const auto it = metadata.constFind(QStringLiteral("attachments"));
    // A missing key is passed on as an absent value, which parseList answers with an empty list,
    // just as it does for blank text.
    return ChatMessageAttachment::parseList(
        it == metadata.cend() ? std::nullopt : std::optional<QString>(*it));
}

bool ChatMessageDisplay::isInterrupted() const
{
    // A missing key means not interrupted, and so does a text such as "yes" or "0".
    const auto it = metadata.constFind(QStringLiteral("interrupted"));
    if (it == metadata.cend())
        return false;
    const QString value = it->toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// Takes the running seed and returns the next one, so the message hash below can chain it over a
// list of calls.
size_t qHash(const ToolCallDisplay& call, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, call.id);
    seed = feed(seed, call.name);
    seed = feed(seed, call.status);
    seed = feed(seed, call.summary);
    seed = feed(seed, call.argsSummary);
    return feed(seed, call.argsJSON);
}

// Feeds every field that the defaulted equality compares. A field added to the struct belongs here
// too; without it, messages that differ only in that field would get the same hash.
size_t qHash(const ChatMessageDisplay& message, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, message.id);
    seed = combine(seed, size_t(message.role));
    seed = feed(seed, message.body);
    seed = feed(seed, message.modelName);
    seed = feed(seed, message.createdAt);
    // The length goes in before the elements, so the hash reflects where the list ends and the
    // next field begins.
    seed = combine(seed, size_t(message.toolCalls.size()));
    for (const ToolCallDisplay& call : message.toolCalls)
        seed = qHash(call, seed);
    seed = feed(seed, message.isStreaming);
    seed = feed(seed, message.isHidden);
    seed = feed(seed, message.metadata);
    seed = combine(seed, size_t(message.streamingPhase));
    seed = feed(seed, message.streamingToolLabel);
    seed = feed(seed, message.streamingProgressLabel);
    seed = feed(seed, message.liveReasoning);
    seed = feed(seed, message.assistantTurnID);
    // The presence mark keeps absent and empty segments apart: absent feeds only 0, while an empty
    // list feeds 1 and then a length of 0.
    seed = combine(seed, message.segments ? 1 : 0);
    if (message.segments) {
        seed = combine(seed, size_t(message.segments->size()));
        for (const AssistantSegment& segment : *message.segments)
            seed = qHash(segment, seed);
    }
    return feed(seed, message.requestID);
}

// JSON form ----------------------------------------------------------------------------------

// The coders the shared member rules reach by argument-dependent lookup.
static void readValue(const QJsonValue& json, ChatRole& out)
{
    QString raw;
    VorixAPI::Wire::readValue(json, raw);
    const std::optional<ChatRole> role = chatRoleFromRaw(raw);
    // The dereference below needs a role, so failUnknownCase has to leave this function by
    // throwing.
    if (!role)
        VorixAPI::Wire::failUnknownCase("ChatRole", raw);
    out = *role;
}

// The text becomes a JSON string in the same spelling that the reader above accepts.
static QJsonValue writeValue(ChatRole role) { return toRaw(role); }

static void readValue(const QJsonValue& json, StreamingPhase& out)
{
    QString raw;
    VorixAPI::Wire::readValue(json, raw);
    const std::optional<StreamingPhase> phase = streamingPhaseFromRaw(raw);
    // As with the role, an unknown text must end the read here because the phase is dereferenced
    // next.
    if (!phase)
        VorixAPI::Wire::failUnknownCase("StreamingPhase", raw);
    out = *phase;
}

static QJsonValue writeValue(StreamingPhase phase) { return toRaw(phase); }

// Gives the shared rules a way to read each entry of a message's `toolCalls`; a failure inside one
// call passes through as an exception.
static void readValue(const QJsonValue& json, ToolCallDisplay& out)
{
    out = ToolCallDisplay::fromJson(json);
}

static QJsonValue writeValue(const ToolCallDisplay& call) { return call.toJson(); }

// A segment's own reader names the failing key inside the segment; here it becomes the same
// decoding error as every other member's.
static void readValue(const QJsonValue& json, AssistantSegment& out)
{
    using VorixAPI::DecodingError;
    const QJsonObject object = VorixAPI::Wire::openObject(json);
    try {
        out = AssistantSegment::fromJson(object);
    } catch (const SegmentDecodingError& error) {
        // Missing keys and wrong types keep their meaning; every other kind of segment error is
        // reported as corrupted data.
        const DecodingError::Kind kind = error.kind() == SegmentDecodingError::Kind::keyNotFound
            ? DecodingError::Kind::keyNotFound
            : error.kind() == SegmentDecodingError::Kind::typeMismatch
            ? DecodingError::Kind::typeMismatch
            : DecodingError::Kind::dataCorrupted;
        DecodingError decoding(kind, QString::fromUtf8(error.what()));
        // The segment's key is added to the error only when there is one, so an error about the
        // segment as a whole does not gain an empty step in its path.
        throw error.key().isEmpty() ? decoding : decoding.underKey(error.key());
    }
}

static QJsonValue writeValue(const AssistantSegment& segment) { return segment.toJson(); }

// These keys must stay the same as those in fromJson below, since each one is required there.
QJsonObject ToolCallDisplay::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "id"_L1, id);
    writeRequired(object, "name"_L1, name);
    writeRequired(object, "status"_L1, status);
    writeRequired(object, "summary"_L1, summary);
    writeRequired(object, "argsSummary"_L1, argsSummary);
    writeRequired(object, "argsJSON"_L1, argsJSON);
    return object;
}

// The first member that cannot be read ends the call by exception, so a caller never receives a
// partly filled tool call.
ToolCallDisplay ToolCallDisplay::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    ToolCallDisplay call;
    readRequired(object, "id"_L1, call.id);
    readRequired(object, "name"_L1, call.name);
    readRequired(object, "status"_L1, call.status);
    readRequired(object, "summary"_L1, call.summary);
    readRequired(object, "argsSummary"_L1, call.argsSummary);
    readRequired(object, "argsJSON"_L1, call.argsJSON);
    return call;
}

// Each key is written as required or optional exactly as fromJson reads it. Changing one side
// alone would either make written messages unreadable or quietly lose a field.
QJsonObject ChatMessageDisplay::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "id"_L1, id);
    writeRequired(object, "role"_L1, role);
    writeRequired(object, "body"_L1, body);
    writeOptional(object, "modelName"_L1, modelName);
    writeRequired(object, "createdAt"_L1, createdAt);
    writeRequired(object, "toolCalls"_L1, toolCalls);
    writeRequired(object, "isStreaming"_L1, isStreaming);
    writeRequired(object, "isHidden"_L1, isHidden);
    writeRequired(object, "metadata"_L1, metadata);
    writeRequired(object, "streamingPhase"_L1, streamingPhase);
    writeOptional(object, "streamingToolLabel"_L1, streamingToolLabel);
    writeOptional(object, "streamingProgressLabel"_L1, streamingProgressLabel);
    writeRequired(object, "liveReasoning"_L1, liveReasoning);
    writeOptional(object, "assistantTurnID"_L1, assistantTurnID);
    // Optional so that absent segments leave no key; an empty list has to remain a written value
    // for the two to stay apart after a round trip.
    writeOptional(object, "segments"_L1, segments);
    writeOptional(object, "requestID"_L1, requestID);
    return object;
}

// The defaults in the struct do not stand in for missing required keys: an object without
// "isHidden" or "liveReasoning" fails, although both fields have a usable initial value. Only the
// fields held as optionals may be missing, and unknown role or phase texts fail as well.
ChatMessageDisplay ChatMessageDisplay::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    ChatMessageDisplay message;
    readRequired(object, "id"_L1, message.id);
    readRequired(object, "role"_L1, message.role);
    readRequired(object, "body"_L1, message.body);
    readOptional(object, "modelName"_L1, message.modelName);
    readRequired(object, "createdAt"_L1, message.createdAt);
    readRequired(object, "toolCalls"_L1, message.toolCalls);
    readRequired(object, "isStreaming"_L1, message.isStreaming);
    readRequired(object, "isHidden"_L1, message.isHidden);
    readRequired(object, "metadata"_L1, message.metadata);
    readRequired(object, "streamingPhase"_L1, message.streamingPhase);
    readOptional(object, "streamingToolLabel"_L1, message.streamingToolLabel);
    readOptional(object, "streamingProgressLabel"_L1, message.streamingProgressLabel);
    readRequired(object, "liveReasoning"_L1, message.liveReasoning);
    readOptional(object, "assistantTurnID"_L1, message.assistantTurnID);
    readOptional(object, "segments"_L1, message.segments);
    readOptional(object, "requestID"_L1, message.requestID);
    return message;
}
