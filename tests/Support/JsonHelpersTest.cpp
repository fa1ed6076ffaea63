/*
 * Checks the JSON helpers on short texts with known results. Parsing accepts a bare scalar as well
 * as a container at the top level, follows QJsonDocument on nesting depth, and fills an error
 * string when it refuses a text. The integer, serializing and array checks then look at values,
 * many of them parsed from literals and dereferenced at once, so they depend on the parser
 * working.
 */
#include "Support/JsonHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;

TEST(JsonHelpers, ParsesTopLevelScalarsAndContainers)
{
    const struct
    {
        const char *text;
        QJsonValue expected;
    } cases[] = {
        {"3", QJsonValue(3)},
        {"null", QJsonValue(QJsonValue::Null)},
        {"\"x\"", QJsonValue(QStringLiteral("x"))},
        {"true", QJsonValue(true)},
        {" {\"a\": 1} ", QJsonValue(QJsonObject{{QStringLiteral("a"), 1}})},
        {"[1,2]", QJsonValue(QJsonArray{1, 2})},
    };
    for (const auto &c : cases) {
        const auto value = Json::parse(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

// Read exactly as Qt reads a document, up to the deepest nesting Qt accepts and no further.
TEST(JsonHelpers, ReadsDocumentsAsDeepAsQtDoes)
{
    // Depths on both sides of Qt's nesting limit. Qt's own parser supplies the expected outcome
    // for each, so the test holds no limit of its own.
    for (const int depth : {1000, 1024, 1025, 1100}) {
        const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
        QJsonParseError qtError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &qtError);
        const auto value = Json::parse(text);
        ASSERT_EQ(value.has_value(), qtError.error == QJsonParseError::NoError) << depth;
        if (value) {
            EXPECT_EQ(*value, QJsonValue(document.array())) << depth;
        }
    }
}

TEST(JsonHelpers, RefusesMalformedText)
{
    // "1,2" is here because a parser that reached scalars by wrapping the text in brackets would
    // take it for a list of two.
    for (const char *text : {"", "1,2", "{", "[1,]", "nul", "1 2", "]["}) {
        QString error;
        EXPECT_FALSE(Json::parse(text, &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(JsonHelpers, TellsIntegerLiteralsFromDoubles)
{
    // The value decides, not the spelling: "3.0" counts as an integer, while 1e300 is whole but
    // far outside 64 bits.
    const struct
    {
        const char *text;
        bool integer;
    } cases[] = {{"3", true}, {"-7", true}, {"3.0", true}, {"0.5", false}, {"1e300", false},
                 {"9007199254740993", true}};
    for (const auto &c : cases) {
        const auto value = Json::parse(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(Json::isIntegerLiteral(*value), c.integer) << c.text;
    }
    // This is 2^53 + 1, which a double cannot hold: a detour through one would give
    // 9007199254740992.
    EXPECT_EQ(Json::toInt64(*Json::parse("9007199254740993")), 9007199254740993LL);
    EXPECT_FALSE(Json::toInt64(*Json::parse("2.5")).has_value());
    EXPECT_FALSE(Json::isIntegerLiteral(QJsonValue(QStringLiteral("3"))));
}

TEST(JsonHelpers, SerializesScalarsCompactly)
{
    EXPECT_EQ(Json::serialize(QJsonValue(3)), "3");
    EXPECT_EQ(Json::serialize(QJsonValue(QStringLiteral("a\"b"))), "\"a\\\"b\"");
    EXPECT_EQ(Json::serialize(QJsonValue(QJsonValue::Null)), "null");
    EXPECT_EQ(Json::serialize(QJsonObject{{QStringLiteral("k"), true}}), "{\"k\":true}");
}

TEST(JsonHelpers, ReadsArraysOfObjectsWhole)
{
    const struct
    {
        const char *text;
        std::optional<qsizetype> count;
    } cases[] = {
        { R"([{"a":1},{}])", 2 },
        { "[]", 0 },
        // One element of another kind spoils the list rather than being skipped.
        { R"([{"a":1},null])", std::nullopt },
        { R"([[{}]])", std::nullopt },
        { R"({"a":1})", std::nullopt },
        { "null", std::nullopt },
    };
    for (const auto &c : cases) {
        const std::optional<QList<QJsonObject>> objects = Json::objects(*Json::parse(c.text));
        // An empty list compares as 0 and a refused one as nullopt, so the two cannot pass for
        // each other.
        EXPECT_EQ(objects ? std::optional(objects->size()) : std::nullopt, c.count) << c.text;
    }
    EXPECT_EQ(Json::objects(*Json::parse(R"([{"a":1}])")).value().first().value("a").toInt(), 1);
}
