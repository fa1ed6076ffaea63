/*
 * Checks that trimming strips both ends, keeps inner spaces and stops at a line break.
 */
#include "Support/SpaceTrimming.h"

#include <QString>

#include <gtest/gtest.h>

TEST(SpaceTrimming, RemovesSpacesAndTabsButKeepsLineBreaks)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        { QStringLiteral(" \t red \t"), QStringLiteral("red") },
        // The no-break and the ideographic space are space separators too.
        { QStringLiteral("\u00A0a b\u3000"), QStringLiteral("a b") },
        { QStringLiteral("\nred\r\n"), QStringLiteral("\nred\r\n") },
        { QStringLiteral(" \t "), QString() },
        { QString(), QString() },
    };
    // Qt compares null and empty strings as equal, so QString() matches an empty result of either
    // sort.
    for (const auto& c : cases)
        EXPECT_EQ(Vorix::trimmedSpaces(c.text).toString(), c.expected) << c.text.toStdString();
}
