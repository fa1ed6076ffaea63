/*
 * Checks how two kinds of record are read from JSON, one strictly and one tolerantly. A
 * ChatComposeAttachment must survive writing and reading unchanged and throws
 * AttachmentDecodingError on a malformed object. A WorkingMemoryItemDisplay gives no item only
 * when an essential text is missing or mistyped, and otherwise falls back to defaults, taking the
 * time from a clock passed in. Its metadata becomes WorkingMemoryMetadataValue, whose conversions
 * between kinds are pinned last.
 */
#include "Core/LocalAgent/ChatComposeAttachment.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or whose root is not an object, becomes an empty object without any
// error, so a typo in a test's JSON shows up as missing keys.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

} // namespace

TEST(ChatComposeAttachment, JsonForm)
{
    ChatComposeAttachment attachment { QUuid::createUuid(),
        ChatComposeAttachment::Kind::pastedImage, "data:image/png;base64,AAAA", std::nullopt,
        std::nullopt };
    const QJsonObject json = attachment.toJson();
    // The two absent optional fields leave no key behind. QJsonObject returns its keys sorted,
    // hence the order here.
    EXPECT_EQ(json.keys(), (QStringList { "id", "imageDataURL", "kind" }));
    // The ID is written in upper case without braces. Reading also takes lower case, as the next
    // object shows, but refuses the form with braces.
    EXPECT_EQ(json.value("id").toString(), attachment.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("pastedImage"));
    EXPECT_EQ(ChatComposeAttachment::fromJson(json), attachment);

    attachment.kind = ChatComposeAttachment::Kind::perceptionCapture;
    attachment.levelUsed = QStringLiteral("full");
    attachment.appBundleId = QStringLiteral("org.example.app");
    EXPECT_EQ(ChatComposeAttachment::fromJson(attachment.toJson()), attachment);

    // A null optional field reads like a missing one.
    const ChatComposeAttachment nulls = ChatComposeAttachment::fromJson(
        object(R"({"id":"6f1c0e1a-9a4b-4a8e-8f00-0123456789ab","kind":"droppedImage",
                       "imageDataURL":"data:,","levelUsed":null})"));
    EXPECT_EQ(nulls.levelUsed, std::nullopt);
    EXPECT_EQ(nulls.kind, ChatComposeAttachment::Kind::droppedImage);

    // In order: an unknown kind, an ID that is no UUID, a UUID in braces, no ID, no image data,
    // and an optional field of the wrong type. Being optional excuses absence, not a number where
    // text belongs.
    for (const char* bad :
        {
            R"({"id":"6f1c0e1a-9a4b-4a8e-8f00-0123456789ab","kind":"photo","imageDataURL":""})",
            R"({"id":"not-a-uuid","kind":"pastedImage","imageDataURL":""})",
            R"({"id":"{6f1c0e1a-9a4b-4a8e-8f00-0123456789ab}","kind":"pastedImage","imageDataURL":""})",
            R"({"kind":"pastedImage","imageDataURL":""})",
            R"({"id":"6f1c0e1a-9a4b-4a8e-8f00-0123456789ab","kind":"pastedImage"})",
            R"({"id":"6f1c0e1a-9a4b-4a8e-8f00-0123456789ab","kind":"pastedImage","imageDataURL":"","appBundleId":3})",
        })
        EXPECT_THROW(ChatComposeAttachment::fromJson(object(bad)), AttachmentDecodingError) << bad;
}

TEST(WorkingMemoryItemDisplay, ReadsTolerantly)
{
    // A fixed clock makes the default time predictable: an item without pinned_at must carry
    // exactly this instant.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(7, Qt::UTC);
    const RawJsonReading::Clock clock = [now] { return now; };
    // Without content there is no item, and an ID given as a number is not converted to text.
    EXPECT_EQ(
        WorkingMemoryItemDisplay::fromJSONObject(object(R"({"id":"a"})"), clock), std::nullopt);
    EXPECT_EQ(WorkingMemoryItemDisplay::fromJSONObject(object(R"({"id":1,"content":"c"})"), clock),
        std::nullopt);

    // Empty texts are enough for the ID and content. The text "false" is not taken as a boolean,
    // so the item keeps the default of active, while 1800.0 is accepted as the whole number 1800.
    const auto minimal = WorkingMemoryItemDisplay::fromJSONObject(
        object(R"({"id":"","content":"","is_active":"false","position":1800.0})"), clock);
    ASSERT_TRUE(minimal);
    EXPECT_TRUE(minimal->isActive);
    EXPECT_EQ(minimal->pinnedAt, now);
    EXPECT_EQ(minimal->position, 1800);
    EXPECT_TRUE(minimal->metadata.isEmpty());

    // Numbers and booleans stand in for each other here: is_active 0 reads as false and position
    // true as 1. The kind keeps its spaces, and an empty session_id stays present and empty.
    const auto full = WorkingMemoryItemDisplay::fromJSONObject(
        object(R"({"id":"a","content":"c","is_active":0,"pinned_at":"2025-03-01T09:30:00.250Z",
                       "kind":" Goal ","session_id":"","lifecycle_status":"in_progress","source":"agent",
                       "position":true,"metadata":{"i":3,"d":3.0,"f":2.5,"s":"yes","b":false,"n":null,
                       "a":[1,"x"],"o":{"k":1.5}}})"),
        clock);
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->isActive);
    EXPECT_EQ(full->pinnedAt.toMSecsSinceEpoch(), 1740821400250);
    EXPECT_EQ(full->kind, QStringLiteral(" Goal "));
    EXPECT_EQ(full->sessionId, QString());
    EXPECT_EQ(full->position, 1);
    using V = WorkingMemoryMetadataValue;
    const QMap<QString, V> metadata = {
        { "i", V::integer(3) },
        // Qt's reader keeps an integral literal such as 3.0 as an integer.
        { "d", V::integer(3) },
        { "f", V::floatingPoint(2.5) },
        { "s", V::string("yes") },
        { "b", V::boolean(false) },
        { "n", V::null() },
        { "a", V::array({ V::integer(1), V::string("x") }) },
        { "o", V::object({ { "k", V::floatingPoint(1.5) } }) },
    };
    EXPECT_EQ(full->metadata, metadata);
    // Equal numbers of different kinds are different values, and the hashes are expected to differ
    // as well.
    EXPECT_NE(V::integer(3), V::floatingPoint(3.0));
    EXPECT_NE(qHash(V::integer(3)), qHash(V::floatingPoint(3.0)));
}

TEST(WorkingMemoryMetadataValue, Readings)
{
    using V = WorkingMemoryMetadataValue;
    EXPECT_EQ(V::integer(3).stringValue(), QStringLiteral("3"));
    // A whole floating-point value keeps its ".0", so its text differs from that of the integer 3.
    EXPECT_EQ(V::floatingPoint(3.0).stringValue(), QStringLiteral("3.0"));
    EXPECT_EQ(V::floatingPoint(0.1).stringValue(), QStringLiteral("0.1"));
    EXPECT_EQ(V::integer(-4).stringValue(), QStringLiteral("-4"));
    EXPECT_EQ(V::boolean(true).stringValue(), QStringLiteral("true"));
    EXPECT_EQ(V::null().stringValue(), std::nullopt);
    EXPECT_EQ(V::integer(3).intValue(), 3);
    // Fractions are dropped toward zero, so -3.9 gives -3 and not -4. A value too large for an
    // integer, such as 1e300, gives none.
    EXPECT_EQ(V::floatingPoint(3.9).intValue(), 3);
    EXPECT_EQ(V::floatingPoint(-3.9).intValue(), -3);
    EXPECT_EQ(V::floatingPoint(1e300).intValue(), std::nullopt);
    // The whole text must be an integer: a sign is allowed, but a leading space or a fraction part
    // is not.
    EXPECT_EQ(V::string("+12").intValue(), 12);
    EXPECT_EQ(V::string(" 12").intValue(), std::nullopt);
    EXPECT_EQ(V::string("1.0").intValue(), std::nullopt);
    EXPECT_EQ(V::boolean(true).intValue(), std::nullopt);
    EXPECT_EQ(V::string("YES").boolValue(), true);
    EXPECT_EQ(V::string("no").boolValue(), false);
    // Any conversion to boolean goes by kind: the integer 2 counts as true, but 1.0 has no boolean
    // reading.
    EXPECT_EQ(V::integer(2).boolValue(), true);
    EXPECT_EQ(V::floatingPoint(1.0).boolValue(), std::nullopt);
    // An empty array gives an empty list, which is not the same as the absent result for a value
    // of another kind.
    EXPECT_EQ(V::array({}).arrayValue(), QList<V>());
    EXPECT_EQ(V::string("x").arrayValue(), std::nullopt);
    EXPECT_EQ(V::object({}).objectValue(), (QMap<QString, V>()));
}
