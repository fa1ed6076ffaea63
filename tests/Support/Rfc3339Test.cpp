#include "Support/Rfc3339.h"

#include <gtest/gtest.h>

using namespace Vorix;

TEST(Rfc3339, ReadsValidTimestamps)
{
    const struct
    {
        const char *text;
        qint64 epochMillis;
    } cases[] = {
        {"2024-01-02T03:04:05Z", 1704164645000},
        {"2024-01-02T03:04:05.1Z", 1704164645100},
        {"2024-01-02T03:04:05.123456789Z", 1704164645123},
        {"2024-01-02T03:04:05.999999Z", 1704164645999},
        {"2024-01-02T05:04:05+02:00", 1704164645000},
        {"2024-01-01T22:04:05-05:00", 1704164645000},
        {"1970-01-01T00:00:00Z", 0},
        {"9999-12-31T22:59:59+00:00", 253402297199000},
        {"9999-12-31T22:59:59-01:00", 253402300799000},
        {"0001-01-01T00:30:00-01:00", -62135591400000},
    };
    for (const auto &c : cases) {
        const auto parsed = Rfc3339::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.epochMillis) << c.text;
    }
}

TEST(Rfc3339, RefusesLooseForms)
{
    const char *cases[] = {
        "2024-01-02T03:04:05",          // no zone: would be local time
        "2024-01-02",                   // a date alone
        "2024-01-02 03:04:05Z",         // space for T
        "2024-01-02t03:04:05Z",         // lower-case t
        "2024-01-02T03:04:05.Z",        // empty fraction
        "2024-01-02T03:04:05.1234567891Z", // ten fraction digits
        "2024-01-02T03:04:05+0200",     // offset without colon
        "2024-01-02T03:04:05+02",       // offset without minutes
        "2024-13-02T03:04:05Z",         // month out of range
        "2024-02-30T03:04:05Z",         // no such day
        "2024-01-02T24:00:00Z",         // hour out of range
        "2024-01-02T03:04:05Zjunk",     // trailing text
        "9999-12-31T23:59:60-08:00",    // in UTC past year 9999: could not be written back
        "0001-01-01T00:30:00+01:00",    // in UTC before year 1
        "",
        "not a date",
    };
    for (const char *text : cases)
        EXPECT_FALSE(Rfc3339::parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST(Rfc3339, WritesUtcAndRoundTrips)
{
    const auto parsed = Rfc3339::parse(u"2024-01-02T05:04:05.250+02:00");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Rfc3339::format(*parsed), QStringLiteral("2024-01-02T03:04:05.250Z"));
    const auto whole = Rfc3339::parse(u"2024-01-02T03:04:05Z");
    ASSERT_TRUE(whole);
    EXPECT_EQ(Rfc3339::format(*whole), QStringLiteral("2024-01-02T03:04:05Z"));
    EXPECT_EQ(Rfc3339::format(*whole, true), QStringLiteral("2024-01-02T03:04:05.000Z"));
    EXPECT_EQ(Rfc3339::parse(Rfc3339::format(*parsed)), parsed);
}
