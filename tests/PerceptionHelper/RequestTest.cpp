/*
 * Checks how JSON text becomes a Request and how the Level and Target enums map to their wire
 * strings. decodeRequest gives a result that tests false on failure and then fills the error
 * string. The tests cover a full object, null or absent members, malformed input, and the enum
 * conversions in both directions.
 */
#include "Helpers/PerceptionHelper/Request.h"

#include <gtest/gtest.h>

using namespace Perception;

TEST(PerceptionRequest, DecodesEveryMember)
{
    QString error;
    // A number counts as whole by value, not spelling: 200.0 decodes to 200, while 4.5 is refused
    // further down. The unknown member must not cause a failure.
    const auto request = decodeRequest(R"({"level":"glance","target":"region",
        "region":{"x":-5,"y":7,"w":300,"h":200.0},"include_image":false,"include_ax_tree":true,
        "include_caption":true,"max_long_edge_px":640,"format":"png","app_bundle_id":"org.a.B",
        "app_name":"B","allow_focus_steal":true,"unknown_member":[1,2]})",
        &error);
    // ASSERT ends the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(request) << error.toStdString();
    EXPECT_EQ(request->level, Level::Glance);
    EXPECT_EQ(request->target, Target::Region);
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(request->region, (Region { -5, 7, 300, 200 }));
    EXPECT_EQ(request->includeImage, false);
    EXPECT_EQ(request->includeAxTree, true);
    EXPECT_EQ(request->includeCaption, true);
    EXPECT_EQ(request->maxLongEdgePx, 640);
    EXPECT_EQ(request->format, QStringLiteral("png"));
    EXPECT_EQ(request->appBundleId, QStringLiteral("org.a.B"));
    EXPECT_EQ(request->appName, QStringLiteral("B"));
    EXPECT_EQ(request->allowFocusSteal, true);
}

TEST(PerceptionRequest, NullAndAbsentMembersAreNotGiven)
{
    QString error;
    const auto request = decodeRequest(R"({"level":null,"target":null,"region":null,
        "include_image":null,"max_long_edge_px":null,"format":null})",
        &error);
    ASSERT_TRUE(request) << error.toStdString();
    EXPECT_EQ(*request, Request {});
}

TEST(PerceptionRequest, WrongKindsMakeTheWholeRequestUndecodable)
{
    // One bad member fails the whole request instead of being dropped. 1e30 is whole but too large
    // for an integer.
    const char* cases[] = {
        R"({"level":3})",
        R"({"level":"fast"})",
        R"({"target":"frontmost_window"})",
        R"({"include_image":"yes"})",
        R"({"include_ax_tree":1})",
        R"({"max_long_edge_px":800.5})",
        R"({"max_long_edge_px":"800"})",
        R"({"max_long_edge_px":1e30})",
        R"({"region":{"x":1,"y":2,"w":3}})",
        R"({"region":{"x":1,"y":2,"w":3,"h":4.5}})",
        R"({"region":{"x":1,"y":2,"w":3,"h":null}})",
        R"({"region":[1,2,3,4]})",
        R"({"app_bundle_id":42})",
        R"([{"target":"screen"}])",
        R"("screen")",
        R"({"target":"screen")",
        "\xff\xfe",
    };
    for (const char* json : cases) {
        // Declared per case so that an earlier message cannot satisfy the check.
        QString error;
        EXPECT_FALSE(decodeRequest(QByteArray(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(PerceptionRequest, RawValuesRoundTrip)
{
    for (const Level level :
        { Level::Auto, Level::AxOnly, Level::Glance, Level::Read, Level::PixelPerfect })
        EXPECT_EQ(levelFromRaw(toRaw(level)), level);
    for (const Target target :
        { Target::App, Target::FocusedElement, Target::Screen, Target::Region })
        EXPECT_EQ(targetFromRaw(toRaw(target)), target);
    // Pins the literal spelling, because a round trip would still pass if both directions shared a
    // typo.
    EXPECT_EQ(toRaw(Level::PixelPerfect), QStringLiteral("pixel_perfect"));
    EXPECT_EQ(toRaw(Target::FocusedElement), QStringLiteral("focused_element"));
    EXPECT_FALSE(levelFromRaw(QStringLiteral("Auto")));
}
