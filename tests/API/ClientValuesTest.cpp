// The small values of the raw client: its error, message parts and the JSON-to-text rendering.
#include "API/MessageJSONStringifier.h"
#include "API/MultimodalPart.h"
#include "API/VorixAPIError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;

// Equality takes in both the kind of error and its text: the first pair shares the text "x" and
// differs in kind, the last shares the kind and differs in text.
TEST(VorixAPIError, EqualityNeedsSameCaseAndText)
{
    const auto url = VorixAPIError::invalidServerURL(QStringLiteral("x"));
    const auto auth = VorixAPIError::unexpectedAuthResponse(QStringLiteral("x"));
    EXPECT_FALSE(url == auth);
    EXPECT_TRUE(auth == VorixAPIError::unexpectedAuthResponse(QStringLiteral("x")));
    EXPECT_FALSE(auth == VorixAPIError::unexpectedAuthResponse(QStringLiteral("y")));
    EXPECT_EQ(auth.description(), QStringLiteral("x"));
    EXPECT_TRUE(auth.shouldSurfaceToUser());
}

TEST(MultimodalPart, JsonFormAndEquality)
{
    // Qt writes the keys of a JSON object in sorted order, so the expected strings below list them
    // alphabetically, whatever order toJson() sets them in.
    const auto toText = [](const MultimodalPart& part) {
        return QString::fromUtf8(QJsonDocument(part.toJson()).toJson(QJsonDocument::Compact));
    };
    EXPECT_EQ(toText(MultimodalPart::textPart(QStringLiteral("hi"))),
        QStringLiteral(R"({"text":"hi","type":"text"})"));
    EXPECT_EQ(toText(MultimodalPart::imageURLPart(QStringLiteral("data:image/png;base64,AA=="))),
        QStringLiteral(R"({"image_url":{"url":"data:image/png;base64,AA=="},"type":"image_url"})"));
    // A field that holds nothing is left out of the object altogether, not written as null or as
    // an empty string.
    EXPECT_EQ(toText({ QStringLiteral("text"), std::nullopt, std::nullopt }),
        QStringLiteral(R"({"type":"text"})"));
    // The type does not decide which fields are written: an unknown type "x" with both fields set
    // gets both, the URL wrapped in an object of its own.
    EXPECT_EQ(toText({ QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("u") }),
        QStringLiteral(R"({"image_url":{"url":"u"},"text":"a","type":"x"})"));

    // An absent text and an empty one are different values: the optional in `empty` is engaged
    // though its string is null, and the comparison must keep the two apart.
    const MultimodalPart absent { QStringLiteral("text"), std::nullopt, std::nullopt };
    const MultimodalPart empty { QStringLiteral("text"), QString(), std::nullopt };
    EXPECT_FALSE(absent == empty);
    EXPECT_EQ(MultimodalPart::textPart(QStringLiteral("a")),
        MultimodalPart::textPart(QStringLiteral("a")));

    const QJsonArray parts = multimodalPartsToJson({ MultimodalPart::textPart(QStringLiteral("1")),
        MultimodalPart::imageURLPart(QStringLiteral("2")) });
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(
        parts[1].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image_url"));
}

TEST(MessageJSONStringifier, RendersEachKind)
{
    // Each case is a JSON document holding one member "v".
    const struct
    {
        // The pairs set a string by itself, rendered bare, against a string inside an array or
        // object, which keeps its quotes. 9007199254740993 is 2^53 + 1, which a double cannot
        // hold, so the integer must not pass through one.
        const char* json;
        const char* expected;
    } cases[] = {
        { R"({"v":null})", "" },
        { R"({"v":""})", "" },
        { R"({"v":"{\"a\":1}"})", R"({"a":1})" },
        { R"({"v":"plain \"quoted\""})", R"(plain "quoted")" },
        { R"({"v":true})", "true" },
        { R"({"v":false})", "false" },
        { R"({"v":0})", "0" },
        { R"({"v":1})", "1" },
        { R"({"v":1.0})", "1" },
        { R"({"v":-3})", "-3" },
        { R"({"v":2.5})", "2.5" },
        { R"({"v":3.25})", "3.25" },
        { R"({"v":9007199254740993})", "9007199254740993" },
        { R"({"v":[]})", "[]" },
        { R"({"v":{}})", "{}" },
        { R"({"v":["x"]})", R"(["x"])" },
        { R"({"v":{"b":{"c":[1,null,true,"s\/"]}}})", R"({"b":{"c":[1,null,true,"s/"]}})" },
    };
    for (const auto& testCase : cases) {
        const QJsonObject object = QJsonDocument::fromJson(testCase.json).object();
        EXPECT_EQ(MessageJSONStringifier::stringify(object.value(QStringLiteral("v"))),
            QString::fromUtf8(testCase.expected))
            << testCase.json;
    }
    // Undefined is what QJsonObject::value() gives for a missing key, so a member that is not
    // there renders as empty text, as null does.
    EXPECT_EQ(MessageJSONStringifier::stringify(QJsonValue(QJsonValue::Undefined)), QString());
}
