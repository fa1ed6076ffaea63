/*
 * Checks the path from a locale identifier to a finished text: raw values are parsed, a stored
 * choice or system identifier is resolved to a locale, a key is looked up with its fallbacks, and
 * placeholders are filled. Most cases call these steps directly with fixed input. The
 * LocaleSetting test instead changes the process-wide setting and the stored defaults, so it has
 * to put both back before it ends. The last test runs lookups with explicit locales from several
 * threads.
 */
#include "Core/L10n/L10nData.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <thread>
#include <vector>

using namespace VorixL10n;

TEST(VorixLocale, RawValuesRoundTripExactly)
{
    for (VorixLocale locale : allLocales())
        EXPECT_EQ(localeFromRaw(toRaw(locale)), locale);
    EXPECT_EQ(toRaw(VorixLocale::ptBR), u"pt-BR");
    // Parsing is exact: an underscore, another case, a trailing space or a bare language gives no
    // locale. Looser matching is left to matchingLocale.
    for (QStringView bad : { u"pt_BR", u"PT-BR", u"pt-br", u"pt-BR ", u"", u"pt" })
        EXPECT_EQ(localeFromRaw(bad), std::nullopt) << qPrintable(bad.toString());
}

TEST(VorixLocale, MatchesIdentifiersByRawValueThenLanguage)
{
    // An identifier that is no raw value is judged by its language part, so "zh_TW" gives zhCN and
    // "es-419" gives esES. Case counts there too: "JA-jp" ends at English, not Japanese. Leading
    // separators are passed over, as "_ja" shows.
    const struct
    {
        QStringView identifier;
        VorixLocale expected;
    } cases[] = {
        { u"zh_CN", VorixLocale::zhCN },
        { u"zh-Hans-CN", VorixLocale::zhCN },
        { u"zh-Hans_CN", VorixLocale::zhCN },
        { u"zh_TW", VorixLocale::zhCN },
        { u"zh", VorixLocale::zhCN },
        { u"pt-PT", VorixLocale::ptBR },
        { u"es_MX", VorixLocale::esES },
        { u"es-419", VorixLocale::esES },
        { u"ja_JP", VorixLocale::jaJP },
        { u"ko", VorixLocale::koKR },
        { u"hi_IN", VorixLocale::hiIN },
        { u"fr_FR", VorixLocale::enUS },
        { u"en_GB", VorixLocale::enUS },
        { u"EN-us", VorixLocale::enUS },
        { u"JA-jp", VorixLocale::enUS },
        { u"de_DE", VorixLocale::enUS },
        { u"C", VorixLocale::enUS },
        { u"", VorixLocale::enUS },
        { u"-", VorixLocale::enUS },
        { u"_ja", VorixLocale::jaJP },
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchingLocale(c.identifier), c.expected) << qPrintable(c.identifier.toString());
}

TEST(VorixL10n, CurrentLocaleIsTheStoredChoiceElseTheSystemsElseEnglish)
{
    // A stored value counts only if it is an exact raw value. Otherwise the system identifier
    // decides through the looser match, and English is the last resort.
    const struct
    {
        QStringView stored;
        QStringView system;
        VorixLocale expected;
    } cases[] = {
        { u"", u"zh-Hans_CN", VorixLocale::zhCN },
        { u"ko-KR", u"zh-Hans_CN", VorixLocale::koKR },
        { u"ko-KR", u"de_DE", VorixLocale::koKR },
        { u"ko_KR", u"ja_JP", VorixLocale::jaJP }, // an underscore is not a stored choice
        { u"KO-KR", u"ja_JP", VorixLocale::jaJP }, // nor is another case
        { u"de-DE", u"es_MX", VorixLocale::esES },
        { u"", u"de_DE", VorixLocale::enUS },
        { u"", u"", VorixLocale::enUS },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveCurrentLocale(c.stored, c.system), c.expected)
            << qPrintable(c.stored.toString()) << " / " << qPrintable(c.system.toString());
    }
    EXPECT_EQ(resolve(QStringView(u"pt_PT")), VorixLocale::ptBR);
}

TEST(VorixL10n, FillsPlaceholdersInOnePass)
{
    // Text is scanned once and inserted values are not scanned again. With a = "{b}" and b = "B",
    // "{a} {b}" becomes "{b} B"; replacing one name after another would give "B B". Missing values
    // leave the placeholder standing, unused values are ignored, and the first of two values with
    // the same name wins.
    const struct
    {
        QStringView text;
        std::vector<Placeholder> values;
        QStringView expected;
    } cases[] = {
        { u"{count} rounds", { { u"count", u"3" } }, u"3 rounds" },
        { u"{count} rounds", {}, u"{count} rounds" },
        { u"{count} rounds", { { u"count", u"1" } }, u"1 rounds" },
        { u"{a} and {a}", { { u"a", u"x" } }, u"x and x" },
        { u"{a} only", { { u"a", u"x" }, { u"unused", u"y" } }, u"x only" },
        { u"{met} of {total}", { { u"total", u"5" }, { u"met", u"2" } }, u"2 of 5" },
        // A value that holds a placeholder is inserted as it is, whatever the order of values.
        { u"{a} {b}", { { u"a", u"{b}" }, { u"b", u"B" } }, u"{b} B" },
        { u"{a} {b}", { { u"b", u"{a}" }, { u"a", u"A" } }, u"A {a}" },
        { u"Delete {name}?", { { u"name", u"{name}" } }, u"Delete {name}?" },
        // Only exact names are filled; other braces stay.
        { u"{ count} {Count} {count}", { { u"count", u"3" } }, u"{ count} {Count} 3" },
        { u"{{count}}", { { u"count", u"3" } }, u"{3}" },
        { u"{count", { { u"count", u"3" } }, u"{count" },
        { u"count}", { { u"count", u"3" } }, u"count}" },
        { u"{}", { { u"", u"empty" } }, u"empty" },
        { u"100% {x} `code`", { { u"x", u"%1" } }, u"100% %1 `code`" },
        { u"{a}", { { u"a", u"first" }, { u"a", u"second" } }, u"first" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fillPlaceholders(c.text, c.values), c.expected.toString())
            << qPrintable(c.text.toString());
    }
}

TEST(VorixL10n, LooksUpTextsInTheGivenLocale)
{
    EXPECT_EQ(text(Key::chatPlaceholder, VorixLocale::enUS), u"Type a message...");
    EXPECT_EQ(text(Key::commonRelativeTimeMinutesAgo, VorixLocale::koKR, { { u"count", u"5" } }),
        u"5분 전");
    // The Korean text puts the total before the met count, so values have to be matched by name
    // and not by position.
    EXPECT_EQ(text(Key::workingMemoryProgressCriteria, VorixLocale::koKR,
                  { { u"met", u"2" }, { u"total", u"4" } }),
        u"4개 기준 중 2개 충족");
    EXPECT_EQ(text(Key::chatTaskRounds, VorixLocale::enUS, { { u"count", u"3" } }), u"3 rounds");
    // Without values the placeholder stays visible in the result.
    EXPECT_EQ(text(Key::chatTaskRounds, VorixLocale::enUS), u"{count} rounds");
}

TEST(VorixL10n, FallsBackToEnglishThenToTheDottedKey)
{
    // Starts with an empty view for each key in each locale, and an empty view counts as a missing
    // text. These vectors own the arrays the table points into, so they must outlive it and not be
    // resized.
    std::vector<std::vector<QStringView>> columns(localeCount, std::vector<QStringView>(keyCount));
    const auto at = [](Key key) { return static_cast<size_t>(key); };
    columns[size_t(VorixLocale::enUS)][at(Key::navChat)] = u"Chat";
    columns[size_t(VorixLocale::jaJP)][at(Key::navChat)] = u"チャット";
    columns[size_t(VorixLocale::enUS)][at(Key::navNew)] = u"New";
    Detail::TextColumns table {};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = columns[i].data();

    // The three steps in turn: navChat has a Japanese text, navNew has only an English one, and
    // chatPlaceholder has neither, so its dotted key is shown.
    EXPECT_EQ(Detail::lookup(table, Key::navChat, VorixLocale::jaJP), u"チャット");
    EXPECT_EQ(Detail::lookup(table, Key::navNew, VorixLocale::jaJP), u"New");
    EXPECT_EQ(Detail::lookup(table, Key::chatPlaceholder, VorixLocale::jaJP), u"chat.placeholder");
    EXPECT_EQ(Detail::lookup(table, Key::chatPlaceholder, VorixLocale::enUS), u"chat.placeholder");
}

TEST(VorixL10n, FindsKeysByTheirExactDottedKey)
{
    EXPECT_EQ(keyFromRaw(u"chat.placeholder"), Key::chatPlaceholder);
    EXPECT_EQ(keyFromRaw(u"toolkit.mcp.empty_hint"), Key::toolkitMcpEmptyHint);
    EXPECT_EQ(keyFromRaw(u"language.ko-KR"), Key::languageKoKR);
    // Near misses must find nothing: another case, a trailing space, a mere prefix, the case name
    // in place of the dotted key, and names the table lacks.
    for (QStringView bad : { u"Chat.placeholder", u"chat.placeholder ", u"chat.Placeholder",
             u"chat", u"", u"chatPlaceholder", u"zzz.last", u"a" })
        EXPECT_EQ(keyFromRaw(bad), std::nullopt) << qPrintable(bad.toString());
}

TEST(LocaleSetting, ChangesTheLocaleOfEveryLookupAndAnnouncesIt)
{
    auto& defaults = Vorix::UserDefaults::standard();
    const QString key = QString::fromLatin1(localeOverrideDefaultsKey);
    // Kept so the choice stored before the test can be put back at the end.
    const QVariant saved = defaults.value(key);
    LocaleSetting& setting = LocaleSetting::instance();
    // Starting from a known locale, before the spy listens, makes the switch to Korean a real
    // change and the first one counted.
    setting.setLocale(VorixLocale::enUS);
    QSignalSpy changed(&setting, &LocaleSetting::localeChanged);

    // Each switch announces itself once, and the next lookup already answers in the new locale.
    setting.setLocale(VorixLocale::koKR);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(text(Key::languageSelector), u"언어");
    setting.setLocale(VorixLocale::jaJP);
    // The spy adds up both switches. This must hold before last() is called, which needs a
    // non-empty list.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).value<VorixLocale>(), VorixLocale::jaJP);
    EXPECT_EQ(currentLocale(), VorixLocale::jaJP);
    // The choice is also written to the defaults, as the locale's raw value.
    EXPECT_EQ(defaults.string(key), u"ja-JP");
    EXPECT_EQ(text(Key::languageSelector), u"言語");

    changed.clear();
    setting.setLocale(VorixLocale::jaJP);
    EXPECT_EQ(changed.count(), 0); // no change, no announcement

    // A choice written behind the setting's back is picked up by reload().
    defaults.setValue(key, QStringLiteral("es-ES"));
    setting.reload();
    EXPECT_EQ(currentLocale(), VorixLocale::esES);
    EXPECT_EQ(changed.count(), 1);

    // Following the system removes the stored choice instead of storing the system's locale, so
    // the locale is again derived from the system identifier.
    setting.followSystem();
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_EQ(currentLocale(), matchingLocale(systemLocaleIdentifier()));

    // With no earlier choice there is nothing to write back, since followSystem() has already
    // removed the key.
    if (saved.isValid())
        defaults.setValue(key, saved);
    // Brings the shared setting back in line with the restored defaults, so later tests don't
    // inherit this one's locale.
    setting.reload();
}

TEST(VorixL10n, LooksUpFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong, t] {
            // Threads take different locales by index; the remainder keeps the index in range when
            // there are more threads than locales.
            const VorixLocale locale = allLocales()[size_t(t % localeCount)];
            for (int i = 0; i < 2000; ++i) {
                // Steps of 7 wrap round the table: thread 1 visits keys 1, 8, 15 and so on. As 7
                // and the 1172 keys share no factor, 2000 rounds reach every key in each thread.
                const Key key = allKeys()[size_t((i * 7 + t) % keyCount)];
                if (text(key, locale, { { u"count", u"2" } }).isEmpty())
                    ++wrong;
                // A fixed lookup between the changing ones would show a result mixed up with
                // another thread's.
                if (text(Key::languageSelector, VorixLocale::enUS) != u"Language")
                    ++wrong;
            }
        });
    }
    // The threads hold a reference to the counter, so all must finish before it is read or goes
    // out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
