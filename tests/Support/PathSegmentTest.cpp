/*
 * Checks that a value is percent-encoded into exactly one path segment, and that values which
 * cannot be one are refused.
 */
#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <gtest/gtest.h>

using namespace Vorix;

TEST(PathSegment, EncodesEveryReservedCharacter)
{
    // Encoding works on UTF-8 bytes, so "é" gives two escapes. Three dots pass: only "." and ".."
    // have a meaning in paths.
    const struct
    {
        QString value;
        QByteArray encoded;
    } cases[] = {
        {QStringLiteral("abc-123_~."), "abc-123_~."},
        {QStringLiteral("a/b"), "a%2Fb"},
        {QStringLiteral("a?b#c"), "a%3Fb%23c"},
        {QStringLiteral("100%"), "100%25"},
        {QStringLiteral("a b+c"), "a%20b%2Bc"},
        {QStringLiteral("..."), "..."},
        {QStringLiteral("é"), "%C3%A9"},
        {QStringLiteral("../x"), "..%2Fx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathSegment::encode(c.value), c.encoded) << c.value.toStdString();
}

TEST(PathSegment, RefusesDotAndEmptySegments)
{
    // Encoding leaves dots as they are, so these must be refused instead.
    for (const QString &value : {QStringLiteral("."), QStringLiteral(".."), QString()}) {
        EXPECT_FALSE(PathSegment::isAllowed(value));
        EXPECT_THROW(PathSegment::encode(value), VorixError);
    }
}
