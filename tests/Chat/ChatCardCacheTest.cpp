/*
 * Checks that parsed cards are reused while a message is unchanged, parsed again once its metadata
 * or body changes, and dropped when the message is no longer retained.
 */
#include "ChatTestMessages.h"

#include "Core/Chat/ChatCardCache.h"

#include <gtest/gtest.h>

TEST(ChatCardCache, ParsesOncePerMessageVersion)
{
    ChatCardCache cache;
    ChatMessageDisplay card = M("c", ChatRole::system, 0)
                                  .meta("type", "task_report")
                                  .meta("title", "First")
                                  .meta("wm_item", R"({"id":"w","content":"x"})");
    // The address is kept because comparing it later proves reuse; equal contents alone could come
    // from a second parse.
    const TaskReportData* first = &cache.taskReport(card);
    EXPECT_EQ(first->title, QStringLiteral("First"));
    // The same version is served from the cache, also through a copy of the message.
    const ChatMessageDisplay copy = card;
    EXPECT_EQ(&cache.taskReport(copy), first);

    card.metadata.insert(QStringLiteral("title"), QStringLiteral("Second"));
    EXPECT_EQ(cache.taskReport(card).title, QStringLiteral("Second"));
    // A body change alone must also count as a new version, since the summary falls back to the
    // body.
    card.body = QStringLiteral("new body");
    EXPECT_EQ(cache.taskReport(card).summary, QStringLiteral("new body"));

    EXPECT_EQ(cache.continuation(card, false).rawPrompt, std::nullopt);
    EXPECT_EQ(cache.workingMemoryItem(card), std::nullopt); // not a working-memory card

    ChatMessageDisplay memory = M("w", ChatRole::system, 1)
                                    .meta("type", "working_memory_card")
                                    .meta("wm_item", R"({"id":"w1","content":"note"})");
    const auto& item = cache.workingMemoryItem(memory);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, QStringLiteral("w1"));
    // Two messages give two entries, although the first was cached in several versions.
    EXPECT_EQ(cache.size(), 2);
    cache.retainOnly({ memory });
    EXPECT_EQ(cache.size(), 1);
}
