/*
 * Converts the segments of an assistant reply between their variant form and flat JSON objects,
 * and hashes them. Two families of readers serve two sources: fromJson reverses toJson and throws
 * on a bad value, while decode and decodeContentBlocks read wire blocks and default or drop what
 * they can't use. The two forms differ for tool uses: the stored one carries the arguments as text
 * under "arguments_json", the wire one as a JSON value under "arguments". Feeding the result of
 * toJson to decode would therefore lose the arguments.
 */
#include "AssistantSegment.h"

#include "RecordHashing.h"

#include "Support/JsonHelpers.h"

#include <QJsonArray>

namespace {

const QString kType = QStringLiteral("type");
const QString kText = QStringLiteral("text");
const QString kSignature = QStringLiteral("signature");
const QString kProviderFormat = QStringLiteral("provider_format");
const QString kToolUseId = QStringLiteral("tool_use_id");
const QString kName = QStringLiteral("name");
const QString kArgumentsJSON = QStringLiteral("arguments_json");
const QString kArgumentsRaw = QStringLiteral("arguments_raw");
const QString kArguments = QStringLiteral("arguments");

const QString kTextType = QStringLiteral("text");
const QString kThinkingType = QStringLiteral("thinking");
const QString kToolUseType = QStringLiteral("tool_use");
const QString kGenericFormat = QStringLiteral("generic");

// Strict readers. JSON null counts as absent, as a missing key does.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Absence is tolerated, a wrong kind is not: a "signature" of null yields nothing, while a
    // "signature" of 5 throws typeMismatch.
    if (!value.isString()) {
        throw SegmentDecodingError(SegmentDecodingError::Kind::typeMismatch, key,
            QStringLiteral("Expected to decode String for key \"%1\" but found %2 instead.")
                .arg(key, Vorix::Json::kindName(value)));
    }
    return value.toString();
}

// Builds on optionalString, so a null value is reported as keyNotFound and a number as
// typeMismatch. An empty string counts as present and passes.
QString requiredString(const QJsonObject& object, const QString& key)
{
    std::optional<QString> value = optionalString(object, key);
    if (!value) {
        throw SegmentDecodingError(SegmentDecodingError::Kind::keyNotFound, key,
            QStringLiteral("No value associated with key \"%1\".").arg(key));
    }
    return *value;
}

// Tolerant reader: anything but a string counts as absent.
std::optional<QString> stringIfText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Compact JSON with sorted keys and "/" escaped as "\/". A slash can only occur inside a string in
// JSON text, where "\/" is a valid escape of it, so the replacement never changes the value.
QString compactEscapedSlashes(const QJsonValue& value)
{
    // Scalars, null and a missing key all give an empty string instead of JSON text, which keeps
    // "no arguments" apart from an empty object.
    if (!value.isObject() && !value.isArray())
        return QString();
    QString text = QString::fromUtf8(Vorix::Json::serialize(value));
    // The value {"path":"a/b"} ends up as the text {"path":"a\/b"}. Segments are compared and
    // hashed by this text, so both the key order and the escaping matter for equality.
    text.replace(QLatin1Char('/'), QStringLiteral("\\/"));
    return text;
}

// Leaves the key out when there is no value instead of writing null. A present but empty string is
// still written, so the two states stay distinct after reading back.
void insertOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

SegmentDecodingError::SegmentDecodingError(Kind kind, QString key, QString description)
    : VorixError(std::move(description))
    , m_kind(kind)
    , m_key(std::move(key))
{
}

QJsonObject TextSegment::toJson() const { return QJsonObject { { kText, text } }; }

TextSegment TextSegment::fromJson(const QJsonObject& object)
{
    return TextSegment { requiredString(object, kText) };
}

QJsonObject ThinkingSegment::toJson() const
{
    QJsonObject object { { kText, text }, { kProviderFormat, providerFormat } };
    insertOptional(object, kSignature, signature);
    return object;
}

// Stricter than the thinking branch of AssistantSegment::fromJson: a missing "provider_format"
// throws here instead of falling back to "generic". The signature is the one key that may be
// absent.
ThinkingSegment ThinkingSegment::fromJson(const QJsonObject& object)
{
    ThinkingSegment segment;
    segment.text = requiredString(object, kText);
    segment.signature = optionalString(object, kSignature);
    segment.providerFormat = requiredString(object, kProviderFormat);
    return segment;
}

QJsonObject ToolUseSegment::toJson() const
{
    QJsonObject object { { kToolUseId, toolUseId }, { kName, name },
        { kArgumentsJSON, argumentsJSON } };
    insertOptional(object, kArgumentsRaw, argumentsRaw);
    return object;
}

// Of the four keys only "arguments_raw" may be absent. The arguments text is taken over as it
// stands and is not parsed, so malformed JSON in it goes unnoticed here.
ToolUseSegment ToolUseSegment::fromJson(const QJsonObject& object)
{
    ToolUseSegment segment;
    segment.toolUseId = requiredString(object, kToolUseId);
    segment.name = requiredString(object, kName);
    segment.argumentsJSON = requiredString(object, kArgumentsJSON);
    segment.argumentsRaw = optionalString(object, kArgumentsRaw);
    return segment;
}

// The kind is the index of the variant's active alternative, so the order of the alternatives and
// the numbers of the Kind enum must change together. Changing only one would write segments under
// the wrong "type".
QString AssistantSegment::discriminator() const
{
    switch (kind()) {
    case Kind::text:
        return kTextType;
    case Kind::thinking:
        return kThinkingType;
    case Kind::toolUse:
        return kToolUseType;
    }
    return kTextType;
}

QJsonObject AssistantSegment::toJson() const
{
    QJsonObject object = std::visit([](const auto& segment) { return segment.toJson(); }, value);
    // The discriminator joins the payload's keys in the same object and is inserted last. A
    // payload must therefore not use "type" as a key of its own, since this insert would replace
    // its value.
    object.insert(kType, discriminator());
    return object;
}

AssistantSegment AssistantSegment::fromJson(const QJsonObject& object)
{
    const QString type = requiredString(object, kType);
    if (type == kTextType)
        return TextSegment { optionalString(object, kText).value_or(QString()) };
    // The fields are read one by one instead of through ThinkingSegment::fromJson, because that
    // reader would throw on a missing key where this one takes a default. A present value of the
    // wrong kind still throws, as optionalString sees to it.
    if (type == kThinkingType) {
        ThinkingSegment segment;
        segment.text = optionalString(object, kText).value_or(QString());
        segment.signature = optionalString(object, kSignature);
        segment.providerFormat = optionalString(object, kProviderFormat).value_or(kGenericFormat);
        return segment;
    }
    if (type == kToolUseType) {
        ToolUseSegment segment;
        segment.toolUseId = optionalString(object, kToolUseId).value_or(QString());
        segment.name = optionalString(object, kName).value_or(QString());
        segment.argumentsJSON = optionalString(object, kArgumentsJSON).value_or(QString());
        segment.argumentsRaw = optionalString(object, kArgumentsRaw);
        return segment;
    }
    throw SegmentDecodingError(SegmentDecodingError::Kind::dataCorrupted, kType,
        QStringLiteral("Unknown AssistantSegment type ") + type);
}

std::optional<AssistantSegment> AssistantSegment::decode(const QJsonObject& object)
{
    // Uses stringIfText throughout, where fromJson uses the throwing readers. A numeric "type" is
    // treated like a missing one and gives no segment.
    const std::optional<QString> type = stringIfText(object, kType);
    if (!type)
        return std::nullopt;
    if (*type == kTextType)
        return AssistantSegment(TextSegment { stringIfText(object, kText).value_or(QString()) });
    if (*type == kThinkingType) {
        ThinkingSegment segment;
        segment.text = stringIfText(object, kText).value_or(QString());
        segment.signature = stringIfText(object, kSignature);
        segment.providerFormat = stringIfText(object, kProviderFormat).value_or(kGenericFormat);
        return AssistantSegment(std::move(segment));
    }
    if (*type == kToolUseType) {
        // The wire sends the arguments as a JSON value; "arguments_json" is the stored form only.
        ToolUseSegment segment;
        segment.toolUseId = stringIfText(object, kToolUseId).value_or(QString());
        segment.name = stringIfText(object, kName).value_or(QString());
        // Only an object or an array is kept. If "arguments" holds a string, argumentsJSON stays
        // empty, even when that string contains valid JSON.
        segment.argumentsJSON = compactEscapedSlashes(object.value(kArguments));
        segment.argumentsRaw = stringIfText(object, kArgumentsRaw);
        return AssistantSegment(std::move(segment));
    }
    return std::nullopt;
}

std::optional<QList<AssistantSegment>> AssistantSegment::decodeContentBlocks(
    const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<AssistantSegment> segments;
    segments.reserve(array.size());
    // Skipped elements leave no gap: an array of a text block, the number 7 and a block of unknown
    // type gives a list of one. Positions in the result therefore need not match positions in the
    // array.
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        if (std::optional<AssistantSegment> segment = decode(element.toObject()))
            segments.append(std::move(*segment));
    }
    return segments;
}

size_t qHash(const TextSegment& segment, size_t seed)
{
    return RecordHashing::feed(seed, segment.text);
}

// Feeds the same fields that the defaulted equality compares. A field added to the struct should
// be added here too; one left out of equality must stay out of the hash, or equal segments could
// hash differently.
size_t qHash(const ThinkingSegment& segment, size_t seed)
{
    seed = RecordHashing::feed(seed, segment.text);
    seed = RecordHashing::feed(seed, segment.signature);
    return RecordHashing::feed(seed, segment.providerFormat);
}

size_t qHash(const ToolUseSegment& segment, size_t seed)
{
    seed = RecordHashing::feed(seed, segment.toolUseId);
    seed = RecordHashing::feed(seed, segment.name);
    seed = RecordHashing::feed(seed, segment.argumentsJSON);
    return RecordHashing::feed(seed, segment.argumentsRaw);
}

size_t qHash(const AssistantSegment& segment, size_t seed)
{
    // The alternative's index enters the hash before the payload, so that segments of different
    // kinds with similar contents start from different seeds.
    seed = RecordHashing::combine(seed, size_t(segment.value.index()));
    return std::visit([seed](const auto& payload) { return qHash(payload, seed); }, segment.value);
}
