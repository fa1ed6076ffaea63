// Invariants of the generated text table: these catch translation mistakes (a lost placeholder, a
// missing text, a stray brace) and key-table mistakes (a duplicate, a wrong case name).

#include "Core/L10n/L10nData.h"
#include "Core/L10n/VorixL10n.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>

using namespace VorixL10n;

namespace {

QString name(VorixLocale locale) { return toRaw(locale).toString(); }

// Placeholder names with how often each occurs.
QMap<QString, int> placeholders(QStringView text)
{
    // The name part takes anything but braces, even nothing. So a damaged "{ count}" is recorded
    // under " count" and no longer equals the English "count".
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]*)\\}"));
    // Comparing two of these maps compares names and counts but not positions, so a translation
    // may reorder its placeholders.
    QMap<QString, int> found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        ++found[it.next().captured(1)];
    return found;
}

// The case name by the plain rule: split at "." and "-", capitalise every piece but the first.
QString plainCaseName(QStringView dotted)
{
    // For "language.en-US" the "." and the "-" are dropped and the letters after them raised,
    // giving "languageEnUS". Capitals already inside a piece stay as they are.
    QString out;
    bool capitalise = false;
    for (QChar c : dotted) {
        if (c == u'.' || c == u'-') {
            capitalise = true;
            continue;
        }
        out += capitalise ? c.toUpper() : c;
        capitalise = false;
    }
    return out;
}

} // namespace

TEST(L10nTable, HasEveryKeyOnceWithItsDottedKey)
{
    // The count is fixed on purpose: adding or removing a key means changing this number too.
    EXPECT_EQ(keyCount, 1172);
    ASSERT_EQ(allKeys().size(), size_t(keyCount));
    QSet<QString> seen;
    for (Key key : allKeys()) {
        const QString dotted = toRaw(key).toString();
        EXPECT_FALSE(seen.contains(dotted)) << qPrintable(dotted);
        seen.insert(dotted);
        // The lookup back from the dotted key must land on the same key, so both directions agree.
        EXPECT_EQ(keyFromRaw(dotted), key) << qPrintable(dotted);
    }
    EXPECT_EQ(seen.size(), keyCount);
}

TEST(L10nTable, CaseNamesFollowTheRuleWithFourExceptions)
{
    // The plain rule would give "toolkitMcpEmpty_hint", since "_" is no separator, and
    // "vaultTrust10m", since a letter after a digit is not raised.
    const QMap<QString, QString> exceptions = {
        { "toolkit.mcp.empty_hint", "toolkitMcpEmptyHint" },
        { "vault.trust10m", "vaultTrust10M" },
        { "vault.trust1h", "vaultTrust1H" },
        { "vault.trust24h", "vaultTrust24H" },
    };
    for (Key key : allKeys()) {
        const QStringView dotted = toRaw(key);
        const QString expected = exceptions.value(dotted.toString(), plainCaseName(dotted));
        EXPECT_EQ(Detail::caseNames[static_cast<int>(key)].toString(), expected)
            << qPrintable(dotted.toString());
    }
    EXPECT_EQ(toRaw(Key::appNamePublic), u"app.name.public");
    EXPECT_EQ(toRaw(Key::languageEnUS), u"language.en-US");
    EXPECT_EQ(toRaw(Key::settingsModelRoutingTaskSimpleQa), u"settings.modelRouting.task.simpleQa");
    EXPECT_EQ(toRaw(Key::vaultTrust10M), u"vault.trust10m");
}

TEST(L10nTable, EveryKeyHasATextInEveryLocale)
{
    for (VorixLocale locale : allLocales()) {
        // The raw column is read instead of calling text(), whose fallback to English would hide a
        // missing translation.
        const QStringView* column = Detail::builtInColumns[static_cast<size_t>(locale)];
        QStringList missing;
        for (Key key : allKeys()) {
            if (column[static_cast<int>(key)].isEmpty())
                missing << toRaw(key).toString();
        }
        // Gaps are gathered first, so a locale fails once with their number and one example, not
        // once for each key.
        EXPECT_TRUE(missing.isEmpty()) << qPrintable(name(locale)) << " lacks " << missing.size()
                                       << " texts, such as " << qPrintable(missing.value(0));
    }
}

TEST(L10nTable, EveryLocaleHoldsTheEnglishPlaceholdersAsOften)
{
    static const QRegularExpression strayBrace(QStringLiteral("[{}]"));
    static const QRegularExpression wellFormed(QStringLiteral("\\{[A-Za-z][A-Za-z0-9]*\\}"));
    for (Key key : allKeys()) {
        const QString english = text(key, VorixLocale::enUS);
        const auto expected = placeholders(english);
        for (VorixLocale locale : allLocales()) {
            const QString translated = text(key, locale);
            EXPECT_EQ(placeholders(translated), expected)
                << qPrintable(toRaw(key).toString()) << " in " << qPrintable(name(locale));
            // Well-formed placeholders are cut from a copy, because remove() edits in place. A
            // brace that is left, as in "{count", belongs to no placeholder.
            EXPECT_FALSE(QString(translated).remove(wellFormed).contains(strayBrace))
                << qPrintable(toRaw(key).toString()) << " in " << qPrintable(name(locale));
        }
    }
}

TEST(L10nTable, LanguageNamesAreListedInTheirOwnLanguage)
{
    // These keys, the names below and allLocales() are matched by index, so all three must keep
    // the same order and gain an entry together when a locale is added.
    const Key names[] = { Key::languageEnUS, Key::languageZhCN, Key::languageEsES,
        Key::languageHiIN, Key::languagePtBR, Key::languageJaJP, Key::languageKoKR };
    const char16_t* own[]
        = { u"English", u"中文", u"Español", u"हिन्दी", u"Português", u"日本語", u"한국어" };
    for (int i = 0; i < localeCount; ++i)
        EXPECT_EQ(text(names[i], allLocales()[i]), QStringView(own[i]));
    EXPECT_EQ(text(Key::languageKoKR, VorixLocale::enUS), u"Korean");
}
