/*
 * Covers the value behaviour of a chat message: equality and hashing, the choice of reasoning
 * text, attachments and the interrupted flag read from metadata, and the conversion of roles and
 * phases to and from raw text. Metadata values are plain strings, so the tables concentrate on
 * blank, malformed and oddly typed input.
 */
#include "ChatTestMessages.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(ChatMessageDisplay, EqualityCoversEveryField)
{
    // Each copy below changes a single field of this message, so an inequality points at that
    // field.
    const ChatMessageDisplay base = M("m", ChatRole::assistant, 0).body("hi");
    ChatMessageDisplay live = base;
    live.liveReasoning = QStringLiteral("x");
    ChatMessageDisplay progress = base;
    // A value that is present but empty must differ from one that is not set; the empty segment
    // list below makes the same point.
    progress.streamingProgressLabel = QString();
    ChatMessageDisplay emptySegments = base;
    emptySegments.segments = QList<AssistantSegment>();
    ChatMessageDisplay request = base;
    request.requestID = QStringLiteral("msg_1");
    for (const ChatMessageDisplay& changed : { live, progress, emptySegments, request })
        EXPECT_NE(changed, base);

    // The same two entries go in in opposite order; neither equality nor the hash may depend on
    // that.
    ChatMessageDisplay first = base;
    first.metadata.insert(QStringLiteral("a"), QStringLiteral("1"));
    first.metadata.insert(QStringLiteral("b"), QStringLiteral("2"));
    ChatMessageDisplay second = base;
    second.metadata.insert(QStringLiteral("b"), QStringLiteral("2"));
    second.metadata.insert(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // The first two are equal and collapse into one, which leaves two elements.
    EXPECT_EQ((QSet<ChatMessageDisplay> { first, second, base }).size(), 2);
}

TEST(ChatMessageDisplay, ReasoningText)
{
    // Live reasoning wins unless it is blank, and it is trimmed: " word " gives "word". Text from
    // metadata is returned untouched, spaces included. Blank entries are passed over, and the
    // summary is used only after the content keys.
    const struct
    {
        QString live;
        QMap<QString, QString> metadata;
        std::optional<QString> expected;
    } cases[] = {
        { "  ", { { "reasoning_content", " word " } }, QStringLiteral(" word ") },
        { " word ", { { "reasoning_content", "other" } }, QStringLiteral("word") },
        { "", { { "reasoning_content", " \n" }, { "reasoning_summary", "plan" } },
            QStringLiteral("plan") },
        { "", { { "thinking_content", "t" }, { "reasoning_summary", "s" } }, QStringLiteral("t") },
        { "", { { "reasoning_content", "" } }, std::nullopt },
        { "", {}, std::nullopt },
    };
    for (const auto& c : cases) {
        ChatMessageDisplay message = M("m", ChatRole::assistant, 0).live(c.live);
        message.metadata = c.metadata;
        EXPECT_EQ(message.reasoningText(), c.expected) << qPrintable(c.live);
    }
}

TEST(ChatMessageDisplay, AttachmentsFromMetadata)
{
    // Input that is not a list of objects gives no attachments. One stray element spoils the whole
    // list: the last row holds a usable image, but the 3 beside it makes the result empty.
    const struct
    {
        const char* value;
        int count;
    } unusable[] = {
        { R"({"type":"image","blob_sha256":"h"})", 0 },
        { R"(["x"])", 0 },
        { "not json", 0 },
        { "   ", 0 },
        { R"([{"type":"image","blob_sha256":"h"}, 3])", 0 },
    };
    for (const auto& c : unusable) {
        const ChatMessageDisplay message = M("m", ChatRole::user, 0).meta("attachments", c.value);
        EXPECT_EQ(message.attachments().size(), c.count) << c.value;
    }
    EXPECT_TRUE(ChatMessageAttachment::parseList(std::nullopt).isEmpty());

    // Six entries go in and four come out: the image without a hash and the one with an empty hash
    // are dropped. The others keep their order, so index 1 is the "def" image.
    const ChatMessageDisplay message
        = M("m", ChatRole::user, 0)
              .meta("attachments", R"([{"type":"file","blob_sha256":"abc"},{"type":"image"},
                {"type":"image","blob_sha256":"def","mime":"image/png","byte_size":12},
                {"blob_sha256":"ghi","byte_size":1.5},{"type":"image","blob_sha256":"","mime":"x"},
                {"type":"image","blob_sha256":"jkl","byte_size":"12"}])");
    const QList<ChatMessageAttachment> attachments = message.attachments();
    ASSERT_EQ(attachments.size(), 4);
    // The "file" type is not a known kind, yet the entry is kept as unknown with a default media
    // type and a size of 0.
    EXPECT_EQ(attachments[0],
        (ChatMessageAttachment {
            ChatMessageAttachment::Kind::unknown, "abc", "application/octet-stream", 0 }));
    EXPECT_EQ(attachments[1],
        (ChatMessageAttachment { ChatMessageAttachment::Kind::image, "def", "image/png", 12 }));
    EXPECT_EQ(attachments[1].identity(), QStringLiteral("image:def"));
    // A size must be a whole JSON number: both 1.5 and the string "12" read as 0.
    EXPECT_EQ(attachments[2].byteSize, 0);
    EXPECT_EQ(attachments[3].byteSize, 0);
}

TEST(ChatMessageDisplay, Interruption)
{
    // Case is ignored but spaces are not, so "TRUE" counts and " true" does not.
    const struct
    {
        const char* value;
        bool interrupted;
    } cases[] = { { "true", true }, { "TRUE", true }, { "1", true }, { " true", false },
        { "0", false }, { "", false }, { "yes", false } };
    for (const auto& c : cases) {
        const ChatMessageDisplay message
            = M("m", ChatRole::assistant, 0).meta("interrupted", c.value);
        EXPECT_EQ(message.isInterrupted(), c.interrupted) << c.value;
    }
    EXPECT_FALSE(ChatMessageDisplay().isInterrupted());
}

TEST(ChatMessageDisplay, RoleAndPhaseRawValues)
{
    // Raw names match exactly, including case, and an unknown name gives nullopt instead of a
    // default role.
    EXPECT_EQ(chatRoleFromRaw(u"assistant"), ChatRole::assistant);
    EXPECT_EQ(chatRoleFromRaw(u"Assistant"), std::nullopt);
    EXPECT_EQ(chatRoleFromRaw(u"tool_call"), std::nullopt);
    // Converting to raw text and back must return the same value, which catches a name changed on
    // one side only.
    for (ChatRole role : { ChatRole::system, ChatRole::user, ChatRole::assistant, ChatRole::tool })
        EXPECT_EQ(chatRoleFromRaw(toRaw(role)), role);
    for (StreamingPhase phase :
        { StreamingPhase::idle, StreamingPhase::thinking, StreamingPhase::streaming })
        EXPECT_EQ(streamingPhaseFromRaw(toRaw(phase)), phase);
}
