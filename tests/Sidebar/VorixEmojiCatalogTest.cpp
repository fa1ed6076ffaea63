/*
 * Checks that text in the emoji-test format becomes categories of emojis, that these can be
 * searched by the Unicode names of their characters, and that an emoji gets a name a screen reader
 * can speak. Parsing is tested on a small fixture with awkward lines, the search on the list the
 * program ships. Titles depend on the process-wide locale at the time of parsing, so a test that
 * switches it has to switch it back.
 */
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/VorixEmojiCatalog.h"

#include <gtest/gtest.h>

using namespace VorixEmojiCatalog;

namespace {

// A small file in the emoji-test format with the cases the parser must get right.
const char* fixture = R"(# emoji-test.txt
1F600 ; fully-qualified # 😀 E1.0 before any group
# group: Smileys & Emotion
# subgroup: face-smiling
1F600 ; fully-qualified     # 😀 E1.0 grinning face
1F603 ; fully-qualified     # 😃 E0.6 grinning face with big eyes
263A FE0F ; fully-qualified # ☺️ E0.6 smiling face
263A ; unqualified          # ☺ E0.6 smiling face
1F600 ; fully-qualified     # 😀 E1.0 grinning face (again)
no semicolon here # 😶 x
1F636 ; fully-qualified no hash
1F637 ; fully-qualified #
1F637 ; fully-qualified # 😷
# group: Component
1F3FB ; component           # 🏻 E1.0 light skin tone
1F9B0 ; fully-qualified     # 🦰 E11.0 red hair
# group: People & Body
1F44B ; fully-qualified     # 👋 E0.6 waving hand
1F44B 1F3FD ; fully-qualified # 👋🏽 E1.0 waving hand: medium skin tone
# group: Future Group
1FAE8 ; fully-qualified     # 🫨 E15.0 shaking face
# group: Flags
1F1E9 1F1EA ; fully-qualified # 🇩🇪 E2.0 flag: Germany
# group: Symbols
2764 ; unqualified          # ❤ E0.6 red heart
# group: Smileys & Emotion
1F642 ; fully-qualified     # 🙂 E1.0 slightly smiling face
)";

// Flattens each category to "id:emojis", so that a single comparison covers the ids, their order
// and the emojis in them.
QStringList allEmojis(const QList<SidebarSessionEmojiCategory>& categories)
{
    QStringList out;
    for (const auto& c : categories)
        out.append(c.id + QStringLiteral(":") + c.emojis.join(u' '));
    return out;
}

} // namespace

TEST(VorixEmojiCatalog, ParsesOnlyFullyQualifiedEmojisOfKnownGroups)
{
    const QList<SidebarSessionEmojiCategory> categories = parse(QString::fromUtf8(fixture));
    // Dropped are the line before the first group, the repeated 😀, the Component and unknown
    // groups, the waving hand with a skin tone, and lines that are malformed or not fully
    // qualified. Symbols has no usable line left and yields no category. The second Smileys group
    // adds 🙂 to the first instead of starting a new category.
    EXPECT_EQ(allEmojis(categories),
        QStringList({ "smileys:😀 😃 ☺️ 🙂", "people:👋", "flags:🇩🇪" }));
    ASSERT_FALSE(categories.isEmpty());
    EXPECT_EQ(categories[0].title, "Smileys & Emotion");
    EXPECT_EQ(categories[0].icon, "face.smiling");
}

TEST(VorixEmojiCatalog, ParsesOneLine)
{
    // The last field is true for the line whose code points include a skin tone, here 1F3FD; parse
    // leaves such variants out.
    EXPECT_EQ(parseLine("1F44B 1F3FD ; fully-qualified # 👋🏽 E1.0 waving hand"),
        (ParsedLine { "👋🏽", "fully-qualified", true }));
    // The emoji is taken from the text after the hash, so the unreadable code "zz" does no harm.
    // Any status is returned as it stands, because choosing by status is left to parse.
    EXPECT_EQ(
        parseLine("zz 1F600 ; component # 😀 E1.0 x"), (ParsedLine { "😀", "component", false }));
    // In turn these lack the semicolon, the hash, anything after the hash, and any text after the
    // emoji.
    for (const char* line : { "1F600 fully-qualified # 😀 x", "1F600 ; fully-qualified 😀",
             "1F600 ; fully-qualified #   ", "1F600 ; fully-qualified # 😀" })
        EXPECT_FALSE(parseLine(QString::fromUtf8(line))) << line;
}

TEST(VorixEmojiCatalog, ShippedFileGivesNineCategories)
{
    const QList<SidebarSessionEmojiCategory>& shipped = categories();
    QStringList ids;
    qsizetype total = 0;
    for (const auto& c : shipped) {
        ids.append(c.id);
        total += c.emojis.size();
    }
    EXPECT_EQ(ids,
        QStringList({ "smileys", "people", "animals", "food", "travel", "activities", "objects",
            "symbols", "flags" }));
    // Pins the shipped data together with the filter: a newer emoji file or a change to what parse
    // drops moves this number.
    EXPECT_EQ(total, 1870);
    // The same address twice means that categories() keeps one list, so references to it stay
    // usable between calls.
    EXPECT_EQ(&categories(), &shipped);
    EXPECT_TRUE(load(QStringLiteral("/nonexistent/emoji-test.txt")).isEmpty());
}

TEST(VorixEmojiCatalog, CategoryTitlesFollowTheLocale)
{
    LocaleSetting::instance().setLocale(VorixLocale::zhCN);
    const QList<SidebarSessionEmojiCategory> chinese = parse(QString::fromUtf8(fixture));
    // The locale is restored before the first assertion that can leave the test, or a failure
    // would leave later tests in Chinese. The title checked below is still Chinese, since it was
    // fixed during parsing.
    LocaleSetting::instance().followSystem();
    ASSERT_FALSE(chinese.isEmpty());
    EXPECT_EQ(chinese[0].id, "smileys");
    EXPECT_EQ(
        chinese[0].title, VorixL10n::text(VorixL10n::Key::navEmojiSmileys, VorixLocale::zhCN));
}

TEST(VorixEmojiCatalog, SearchMatchesUnicodeNames)
{
    // Each character's name is padded with a space on both sides, hence the two spaces between the
    // letters of a flag.
    EXPECT_EQ(searchName("😀"), " grinning face ");
    EXPECT_EQ(searchName("🇩🇪"),
        " regional indicator symbol letter d  regional indicator symbol letter e ");
    const QList<SidebarSessionEmojiCategory>& all = categories();
    auto count = [&](const QString& text) {
        qsizetype n = 0;
        for (const auto& c : matches(all, searchQuery(text)))
            n += c.emojis.size();
        return n;
    };
    // Every country flag is made of regional indicator letters.
    const auto flags = matches(all, searchQuery("letter"));
    const auto flagCategory
        = std::find_if(flags.begin(), flags.end(), [](const auto& c) { return c.id == "flags"; });
    // The iterator is dereferenced next, so a missing category must end the test here.
    ASSERT_NE(flagCategory, flags.end());
    EXPECT_TRUE(flagCategory->emojis.contains("🇩🇪"));
    const auto grinning = matches(all, searchQuery("grinning"));
    // Categories without a hit are left out of the result, not returned empty.
    ASSERT_EQ(grinning.size(), 1);
    EXPECT_EQ(grinning[0].id, "smileys");
    // Neither case nor trailing spaces change what is found.
    EXPECT_EQ(count("face   "), count("FACE"));
    EXPECT_GT(count("face"), 50);
    EXPECT_EQ(count("zzzz-no-such-emoji"), 0);
    EXPECT_EQ(searchQuery("   "), "");
    // An empty query filters nothing and gives back the whole list.
    EXPECT_EQ(matches(all, ""), all);
}

// What a screen reader says for a cell: its characters' names without the joiners and selectors
// that only shape it, a country flag by its country.
TEST(VorixEmojiCatalog, SpokenNamesSayWhatTheEmojiShows)
{
    // Names come from the single characters, so the heart is "heavy black heart" and not the "red
    // heart" of the emoji file. The astronaut loses its joiner and becomes two names with a comma,
    // the keycap loses its selector, and the last black flag loses the tag characters that make it
    // a region's flag.
    const struct
    {
        const char* emoji;
        const char* spoken;
    } cases[] = {
        { "😀", "grinning face" },
        { "❤️", "heavy black heart" },
        { "🧑‍🚀", "adult, rocket" },
        { "🇩🇪", "Germany" },
        { "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "waving black flag" },
        { "1️⃣", "digit one, combining enclosing keycap" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(spokenName(QString::fromUtf8(c.emoji)), QString::fromUtf8(c.spoken)) << c.emoji;
}
