/*
 * Pins how a requested level and the size of a tree become a concrete level, and the image
 * parameters that go with each one.
 */
#include "Helpers/PerceptionHelper/LevelPolicy.h"

#include <gtest/gtest.h>

using namespace Perception;

TEST(PerceptionLevelPolicy, AutoFollowsTheTree)
{
    struct Case
    {
        qint64 nodes, chars;
        Level expected;
    };
    // The first three cases bracket the limits: 6 nodes with 51 characters make a glance, one node
    // or one character fewer makes a read.
    const Case cases[] = {
        { 6, 51, Level::Glance },
        { 5, 51, Level::Read },
        { 6, 50, Level::Read },
        { 0, 0, Level::Read },
        { 1000, 100000, Level::Glance },
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLevel(Level::Auto, c.nodes, c.chars), c.expected)
            << c.nodes << " " << c.chars;
    // A level asked for by name stays, even for an empty tree that Auto would turn into Read.
    for (const Level level : { Level::AxOnly, Level::Glance, Level::Read, Level::PixelPerfect })
        EXPECT_EQ(resolveLevel(level, 0, 0), level);
}

TEST(PerceptionLevelPolicy, ParametersByLevel)
{
    EXPECT_EQ(parametersFor(Level::AxOnly), (ImageParameters { 0, QStringLiteral("jpeg"), 0.85 }));
    EXPECT_EQ(parametersFor(Level::Glance), (ImageParameters { 800, QStringLiteral("jpeg"), 0.7 }));
    EXPECT_EQ(parametersFor(Level::Read), (ImageParameters { 1600, QStringLiteral("jpeg"), 0.85 }));
    EXPECT_EQ(parametersFor(Level::PixelPerfect),
        (ImageParameters { 4096, QStringLiteral("png"), 0.85 }));
}
