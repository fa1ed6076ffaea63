/*
 * Pins down how loosely typed JSON becomes optional values, lists, dates and numbers. Each test
 * parses a small literal, or passes plain text or a number, and compares the reader's result with
 * a fixed answer. Two families show up: strict readers that give nothing on a wrong type, and
 * lenient numeric ones that fall back to 0.
 */
#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Core/RightPanel/RightPanelRecordList.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

using namespace RightPanelJsonReading;

namespace {
QJsonObject readingObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

TEST(RightPanelJsonReading, TypedReads)
{
    const QJsonObject o = readingObject(R"({"t":"x","n":42,"nul":null,"f1":1,"f2":2,"fs":"true",
        "i":1800.0,"ih":1800.5,"is":"1800","b":true,"e":""})");
    EXPECT_EQ(text(o, "t"), QStringLiteral("x"));
    EXPECT_EQ(text(o, "n"), std::nullopt);
    EXPECT_EQ(text(o, "nul"), std::nullopt);
    // An empty string is present for text() but counts as missing for nonEmptyText().
    EXPECT_EQ(nonEmptyText(o, "e"), std::nullopt);
    EXPECT_EQ(text(o, "e"), QString());
    // Besides real booleans a flag accepts the number 1, but not 2 and not the word "true".
    EXPECT_EQ(flag(o, "f1"), true);
    EXPECT_EQ(flag(o, "f2"), std::nullopt);
    EXPECT_EQ(flag(o, "fs"), std::nullopt);
    // A whole number written as 1800.0 passes, 1800.5 is refused rather than rounded, and true
    // reads as 1.
    EXPECT_EQ(integer(o, "i"), 1800);
    EXPECT_EQ(integer(o, "ih"), std::nullopt);
    EXPECT_EQ(integer(o, "is"), std::nullopt);
    EXPECT_EQ(integer(o, "b"), 1);
}

TEST(RightPanelJsonReading, ObjectLists)
{
    const QJsonObject o = readingObject(R"({"none":[],"mixed":[{"a":1},2],"odd":{"a":1},
        "some":[{"id":"x"},{"id":7},{"id":"y"}]})");
    // An empty first list is an answer; a first list of another kind or shape is not.
    EXPECT_EQ(firstObjectList(o, "none", "some").value().size(), 0);
    // One non-object element disqualifies the whole list: "mixed" holds a 2, so the three elements
    // of "some" are used instead.
    EXPECT_EQ(firstObjectList(o, "mixed", "some").value().size(), 3);
    EXPECT_EQ(firstObjectList(o, "odd", "some").value().size(), 3);
    EXPECT_EQ(firstObjectList(o, "missing", "some").value().size(), 3);
    EXPECT_EQ(firstObjectList(o, "missing", "mixed"), std::nullopt);

    // The records keep their order; an object the reader refuses is left out.
    const auto id = [](const QJsonObject& element) { return text(element, "id"); };
    // The id 7 is not text, so the reader returns nothing for it and x and y remain.
    EXPECT_EQ(records<QString>(objectList(o, "some"), id),
        QList<QString>({ QStringLiteral("x"), QStringLiteral("y") }));
    EXPECT_TRUE(records<QString>(objectList(o, "mixed"), id).isEmpty());
}

TEST(RightPanelJsonReading, DateTimes)
{
    // A date needs the T separator, a time and a zone; without a zone the moment would be
    // ambiguous.
    const struct
    {
        const char* text;
        bool read;
    } cases[] = {
        { "2025-03-01T09:30:00Z", true },
        { "2025-03-01T09:30:00.250Z", true },
        { "2025-03-01T09:30:00+02:00", true },
        { "2025-03-01", false },
        { "2025-03-01T09:30:00", false },
        { "2025-03-01 09:30:00Z", false },
    };
    for (const auto& c : cases) {
        const QJsonObject o { { "d", QString::fromLatin1(c.text) } };
        EXPECT_EQ(dateTime(o, "d").has_value(), c.read) << c.text;
    }
    // Output is converted to UTC and keeps milliseconds: 10:30 at +02:00 becomes 08:30Z.
    EXPECT_EQ(
        timestampText(*dateTime(QJsonObject { { "d", "2025-03-01T10:30:00.250+02:00" } }, "d")),
        QStringLiteral("2025-03-01T08:30:00.250Z"));
}

TEST(RightPanelJsonReading, JsonNumber)
{
    // Keys are tried in order and an unreadable value passes the turn on, so "n/a" under a yields
    // 2.5 from b. "nan" does parse, so it ends the search with 0 and the 5 under b is not reached.
    const QStringList ab { "a", "b" };
    const struct
    {
        const char* json;
        double expected;
    } cases[] = {
        { R"({"a":"n/a","b":"2.5"})", 2.5 },
        { R"({"a":" 3"})", 0 },
        { R"({"a":"3 "})", 0 },
        { R"({"a":true})", 1 },
        { R"({"a":null,"b":4})", 4 },
        { R"({})", 0 },
        { R"({"a":"-1e3"})", -1000 },
        { R"({"a":"0x10"})", 16 },
        // A non-finite value counts as 0, so it cannot make equal snapshots differ.
        { R"({"a":"nan","b":5})", 0 },
        { R"({"a":"inf"})", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonNumber(readingObject(c.json), ab), c.expected) << c.json;
    EXPECT_EQ(integerOrTruncated(readingObject(R"({"a":1500.9})"), "a"), 1500);
    EXPECT_EQ(integerOrTruncated(readingObject(R"({"a":"-2.5"})"), "a"), -2);
    // 1e30 does not fit an integer, so the result is 0 instead of an overflowing conversion.
    EXPECT_EQ(integerOrTruncated(readingObject(R"({"a":"1e30"})"), "a"), 0);
}

TEST(RightPanelJsonReading, FormatAmount)
{
    // A default-constructed QLocale copies the current default. Formatting follows that global
    // setting, so it is put back at the end for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(formatAmount(12), QStringLiteral("12"));
    EXPECT_EQ(formatAmount(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(formatAmount(1234.567), QStringLiteral("1,234.57"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatAmount(1234.5), QStringLiteral("1.234,5"));
    QLocale::setDefault(saved);
}

TEST(RightPanelJsonReading, Literals)
{
    EXPECT_EQ(decimalFloat("2.5"), 2.5);
    EXPECT_EQ(decimalFloat("-1e2"), -100);
    // Unlike jsonNumber(), this reader refuses hexadecimal and non-finite text.
    for (const char* bad : { "free", " 2", "2 ", "inf", "nan", "0x10", "" })
        EXPECT_EQ(decimalFloat(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(decimalInteger("+12"), 12);
    // The last value exceeds the 64-bit range and is refused, not clamped.
    for (const char* bad : { "1.0", " 1", "-", "99999999999999999999" })
        EXPECT_EQ(decimalInteger(QString::fromLatin1(bad)), std::nullopt) << bad;
}
