/*
 * Holds the two ways of reading a segment from JSON against each other: fromJson throws an error
 * that names its kind and key, while decode gives nullopt or fills in defaults. Encoding is tested
 * as the reverse of fromJson, and decodeContentBlocks as the reading of a whole list. Most cases
 * are JSON texts turned into objects by one helper and compared by segment equality, so the last
 * test checks that equality and hashing agree.
 */
#include "API/AssistantSegment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or is not an object, gives an empty object. A slip in a case therefore
// looks like a missing "type" and not like a parse error.
QJsonObject segmentObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(AssistantSegment, StrictDecodingFailsWithTheDecoderErrors)
{
    const struct
    {
        // The kinds differ by what is wrong with the key: absent, of another JSON type, or a
        // string that names no segment. Names are case-sensitive, so "Text" is as unknown as
        // "image".
        const char* json;
        SegmentDecodingError::Kind kind;
        const char* key;
    } cases[] = {
        { R"({"text":"x"})", SegmentDecodingError::Kind::keyNotFound, "type" },
        { R"({"type":3})", SegmentDecodingError::Kind::typeMismatch, "type" },
        { R"({"type":"image"})", SegmentDecodingError::Kind::dataCorrupted, "type" },
        { R"({"type":"Text"})", SegmentDecodingError::Kind::dataCorrupted, "type" },
        { R"({"type":"tool_use","tool_use_id":7})", SegmentDecodingError::Kind::typeMismatch,
            "tool_use_id" },
        { R"({"type":"thinking","signature":false})", SegmentDecodingError::Kind::typeMismatch,
            "signature" },
    };
    for (const auto& c : cases) {
        try {
            AssistantSegment::fromJson(segmentObject(c.json));
            // Reached only when nothing was thrown, so a decode that wrongly succeeds does not
            // pass.
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const SegmentDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json;
            EXPECT_EQ(error.key(), QString::fromLatin1(c.key)) << c.json;
        }
    }
    // The table above already requires this input to throw, so only the wording is checked here.
    try {
        AssistantSegment::fromJson(segmentObject(R"({"type":"image"})"));
    } catch (const SegmentDecodingError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Unknown AssistantSegment type image"));
    }
}

TEST(AssistantSegment, FlatFormFillsMissingPayloadFields)
{
    EXPECT_EQ(AssistantSegment::fromJson(segmentObject(R"({"type":"text"})")),
        AssistantSegment(TextSegment {}));
    // The record on its own is strict about its required key.
    EXPECT_THROW(TextSegment::fromJson(segmentObject(R"({"type":"text"})")), SegmentDecodingError);
    // The text alone does not satisfy the record, although the flat form below accepts it and
    // fills in the rest.
    EXPECT_THROW(ThinkingSegment::fromJson(segmentObject(R"({"text":"x"})")), SegmentDecodingError);

    const AssistantSegment thinking
        = AssistantSegment::fromJson(segmentObject(R"({"type":"thinking","text":"x"})"));
    ASSERT_NE(thinking.asThinking(), nullptr);
    EXPECT_EQ(thinking.asThinking()->signature, std::nullopt);
    EXPECT_EQ(thinking.asThinking()->providerFormat, QStringLiteral("generic"));
    // An absent signature is left out of the output and not written as null.
    EXPECT_FALSE(thinking.toJson().contains(QStringLiteral("signature")));

    // null counts as absent.
    const AssistantSegment toolUse = AssistantSegment::fromJson(
        segmentObject(R"({"type":"tool_use","name":null,"arguments_raw":null})"));
    // Null falls back to the default even in strict reading, whereas a number in such a field
    // throws, as tool_use_id 7 does above.
    EXPECT_EQ(toolUse, AssistantSegment(ToolUseSegment {}));
}

TEST(AssistantSegment, EncodingThenDecodingGivesAnEqualSegment)
{
    // The optional fields occur both set and unset, since losing that difference would break
    // equality. The raw arguments "{" are not valid JSON and have to come back as plain text.
    const QList<AssistantSegment> segments = {
        TextSegment { QStringLiteral("hello / world") },
        ThinkingSegment { QStringLiteral("hmm"), std::nullopt, QStringLiteral("generic") },
        ThinkingSegment {
            QStringLiteral("hmm"), QStringLiteral("sig"), QStringLiteral("anthropic") },
        ToolUseSegment {
            QStringLiteral("t1"), QStringLiteral("fs.read"), QStringLiteral("{}"), std::nullopt },
        ToolUseSegment {
            QStringLiteral("t2"), QStringLiteral("x"), QString(), QStringLiteral("{") },
    };
    for (const AssistantSegment& segment : segments) {
        const QJsonObject json = segment.toJson();
        EXPECT_EQ(json.value(QStringLiteral("type")).toString(), segment.discriminator());
        EXPECT_EQ(AssistantSegment::fromJson(json), segment) << qPrintable(segment.discriminator());
        EXPECT_EQ(qHash(AssistantSegment::fromJson(json)), qHash(segment));
    }
    // Flat, not nested.
    EXPECT_EQ(segments[3].toJson(),
        segmentObject(
            R"({"type":"tool_use","tool_use_id":"t1","name":"fs.read","arguments_json":"{}"})"));
}

TEST(AssistantSegment, TolerantDecodeReadsWireBlocks)
{
    const struct
    {
        // Only a missing, non-string or unknown type gives nullopt. Once the type is known, a bad
        // field takes its default: text 5 becomes empty, signature 3 becomes none and a null
        // provider_format becomes "generic".
        const char* json;
        std::optional<AssistantSegment> expected;
    } cases[] = {
        { R"({"text":"x"})", std::nullopt },
        { R"({"type":7})", std::nullopt },
        { R"({"type":"image"})", std::nullopt },
        { R"({"type":"text","text":5})", AssistantSegment(TextSegment {}) },
        { R"({"type":"thinking","text":"t","signature":3,"provider_format":null})",
            AssistantSegment(
                ThinkingSegment { QStringLiteral("t"), std::nullopt, QStringLiteral("generic") }) },
        { R"({"type":"tool_use","tool_use_id":7})", AssistantSegment(ToolUseSegment {}) },
        { R"({"type":"tool_use","arguments":{"b":1,"a":[2,3]}})",
            AssistantSegment(ToolUseSegment {
                QString(), QString(), QStringLiteral(R"({"a":[2,3],"b":1})"), std::nullopt }) },
        { R"({"type":"tool_use","arguments":"plain","arguments_json":"{\"x\":1}"})",
            AssistantSegment(ToolUseSegment {}) },
        { R"({"type":"tool_use","tool_use_id":"u","name":"n","arguments":{"path":"/tmp/a"},"arguments_raw":"r"})",
            AssistantSegment(ToolUseSegment { QStringLiteral("u"), QStringLiteral("n"),
                QStringLiteral(R"({"path":"\/tmp\/a"})"), QStringLiteral("r") }) },
    };
    // Object arguments are turned into compact text with sorted keys, so b before a comes out as a
    // before b, and slashes are escaped. Arguments given as a string leave the text empty, even
    // with arguments_json beside them.
    for (const auto& c : cases)
        EXPECT_EQ(AssistantSegment::decode(segmentObject(c.json)), c.expected) << c.json;
}

TEST(AssistantSegment, ContentBlocksKeepNoListApartFromAnEmptyList)
{
    EXPECT_EQ(
        AssistantSegment::decodeContentBlocks(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(AssistantSegment::decodeContentBlocks(QJsonValue(QStringLiteral("x"))), std::nullopt);
    const auto empty = AssistantSegment::decodeContentBlocks(QJsonArray());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());

    // The number and the string are no objects and "none" is no known type. They are dropped one
    // by one, without giving up the list.
    const QJsonArray mixed
        = QJsonDocument::fromJson(R"([1, {"type":"text","text":"a"}, {"type":"none"}, "s"])")
              .array();
    const auto segments = AssistantSegment::decodeContentBlocks(mixed);
    ASSERT_TRUE(segments.has_value());
    EXPECT_EQ(*segments, QList<AssistantSegment> { TextSegment { QStringLiteral("a") } });
}

TEST(AssistantSegment, HashAgreesWithEquality)
{
    const AssistantSegment a
        = ThinkingSegment { QStringLiteral("x"), std::nullopt, QStringLiteral("generic") };
    // An empty signature is still a signature: this optional holds a value, so it differs from
    // nullopt although both have no text.
    const AssistantSegment b
        = ThinkingSegment { QStringLiteral("x"), QString(), QStringLiteral("generic") };
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(AssistantSegment(a)));
    // Same payload text, different case.
    EXPECT_NE(AssistantSegment(TextSegment { QStringLiteral("x") }),
        AssistantSegment(
            ThinkingSegment { QStringLiteral("x"), std::nullopt, QStringLiteral("generic") }));
    QSet<AssistantSegment> set { a, b, a };
    // The second copy of a is recognised as a duplicate while b stays separate, so three entries
    // leave two.
    EXPECT_EQ(set.size(), 2);
}
