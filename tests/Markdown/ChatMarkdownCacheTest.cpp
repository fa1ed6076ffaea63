/*
 * Checks the cache of parsed chat messages, the hashes its keys are made of, the parser that goes
 * through it, and which links may be opened and in what form. The eviction tests use one body
 * throughout, so their entries differ only by identifier. Their order of calls matters, because a
 * lookup that hits also changes which entry is dropped next. Tests that fill a cache make their
 * own instead of using the shared one, so their counts start at zero.
 */
#include "Core/Markdown/MarkdownLinks.h"
#include "Core/Markdown/MarkdownNode.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// A key joins the identifier with the hash of the body and the fingerprints of the color scheme
// and the syntax extensions. A change in one of these leads to another entry.
VorixChatMarkdownCacheKey key(const char* id, const QString& body = QStringLiteral("body"),
    VorixColorScheme scheme = VorixColorScheme::dark)
{
    return { QString::fromLatin1(id), markdownBodyHash(body), markdownThemeFingerprint(scheme),
        markdownSyntaxExtensionsFingerprint };
}

// Each call parses anew, so two results for the same body are distinct objects. The check for a
// replaced value relies on that.
VorixChatMarkdownCache::Value parsed(const QString& body = QStringLiteral("body"))
{
    return VorixMarkdown::parse(body);
}

// The lookup takes the body as well as the key, because two bodies can share a hash. A hit also
// makes the entry the most recently used, so calling this in a check changes the order of the
// cache.
bool hits(VorixChatMarkdownCache& cache, const char* id)
{
    return cache.value(key(id), QStringLiteral("body")) != nullptr;
}

} // namespace

TEST(VorixChatMarkdownCache, KeepsTheMostRecentlyUsedWithinItsCapacity)
{
    {
        VorixChatMarkdownCache cache(1);
        cache.insert(parsed(), key("A"));
        cache.insert(parsed(), key("B"));
        EXPECT_FALSE(hits(cache, "A"));
        EXPECT_TRUE(hits(cache, "B"));
    }
    {
        // A lookup promotes: B is then the least recently used.
        VorixChatMarkdownCache cache(2);
        cache.insert(parsed(), key("A"));
        cache.insert(parsed(), key("B"));
        EXPECT_TRUE(hits(cache, "A"));
        cache.insert(parsed(), key("C"));
        EXPECT_FALSE(hits(cache, "B"));
        EXPECT_TRUE(hits(cache, "A"));
        EXPECT_TRUE(hits(cache, "C"));
    }
    {
        // Storing a key again replaces its value, evicts nothing and promotes it.
        VorixChatMarkdownCache cache(2);
        cache.insert(parsed(), key("A"));
        cache.insert(parsed(), key("B"));
        const auto replacement = parsed();
        cache.insert(replacement, key("A"));
        // The cache was already full with A and B. Counting the second A as a new entry would have
        // pushed one of them out.
        EXPECT_EQ(cache.count(), 2);
        EXPECT_EQ(cache.value(key("A"), QStringLiteral("body")), replacement);
        cache.insert(parsed(), key("C"));
        EXPECT_FALSE(hits(cache, "B"));
    }
    {
        // A miss leaves the order alone.
        VorixChatMarkdownCache cache(2);
        cache.insert(parsed(), key("A"));
        cache.insert(parsed(), key("B"));
        EXPECT_FALSE(hits(cache, "X"));
        // If the failed lookup of X had taken a place or moved an entry, A would not be the one
        // dropped here.
        cache.insert(parsed(), key("C"));
        EXPECT_FALSE(hits(cache, "A"));
        EXPECT_TRUE(hits(cache, "B"));
    }
    {
        EXPECT_EQ(VorixChatMarkdownCache::shared().capacity(), 200);
        VorixChatMarkdownCache cache(200);
        // Stores "0" to "200", one more than fits, so only "0" is dropped. The temporary byte
        // array lives until the end of the statement, long enough for key() to copy its
        // characters.
        for (int i = 0; i < 201; ++i)
            cache.insert(parsed(), key(QByteArray::number(i).constData()));
        EXPECT_EQ(cache.count(), 200);
        EXPECT_FALSE(hits(cache, "0"));
        EXPECT_TRUE(hits(cache, "1"));
        cache.removeAll();
        EXPECT_EQ(cache.count(), 0);
    }
}

TEST(VorixChatMarkdownCache, RejectsACapacityBelowOne)
{
    // The statement runs in a child process that is expected to die, and "capacity" is matched
    // against what it writes to standard error. The test process itself goes on.
    EXPECT_DEATH(VorixChatMarkdownCache cache(0), "capacity");
}

TEST(VorixChatMarkdownCache, HashesAndFingerprints)
{
    // With no bytes to add, the hash is its starting value. For "abc" it goes 5381 * 33 + 97 =
    // 177670, then * 33 + 98 = 5863208, then * 33 + 99 = 193485963.
    EXPECT_EQ(markdownBodyHash(QString()), 5381u);
    EXPECT_EQ(markdownBodyHash(QStringLiteral("abc")), 193485963u);
    // Every byte of the UTF-8 form counts: é is C3 A9.
    EXPECT_EQ(markdownBodyHash(QStringLiteral("\u00e9")), (5381u * 33 + 0xC3) * 33 + 0xA9);
    EXPECT_EQ(markdownThemeFingerprint(VorixColorScheme::light), 0x4C696768745F3130u);
    EXPECT_EQ(markdownThemeFingerprint(VorixColorScheme::dark), 0x4461726B5F313030u);
    // A scheme that is not specified has a value of its own, so its entries never mix with light
    // or dark ones.
    EXPECT_EQ(markdownThemeFingerprint(VorixColorScheme::unspecified), ~std::uint64_t(0));
    EXPECT_EQ(markdownSyntaxExtensionsFingerprint, 0x4D6174685F315F30u);
}

// The hash is taken without making the UTF-8 bytes, several ASCII characters a step: it must
// still be djb2 over exactly the bytes Qt writes, whatever mix of characters and lengths.
TEST(VorixChatMarkdownCache, TheBodyHashIsDjb2OverTheUtf8BytesQtWrites)
{
    // The plain form of the hash, one byte at a time. The cast matters where char is signed: C3
    // would otherwise count as a negative number. Overflow simply wraps, as unsigned arithmetic
    // does.
    const auto reference = [](const QString& text) {
        std::uint64_t h = 5381;
        for (const char c : text.toUtf8())
            h = h * 33 + static_cast<unsigned char>(c);
        return h;
    };
    // The short texts vary the length around a step of several characters, and the accented ones
    // break off a run of ASCII at different places. A surrogate without its partner has no UTF-8
    // form, so the hash must count the bytes Qt puts in its place. The last text is long enough to
    // make the hash wrap around.
    const QString cases[] = {
        QStringLiteral("a"),
        QStringLiteral("abcd"),
        QStringLiteral("abcdefg"),
        QStringLiteral("# Heading\n\nSome *text* with `code`."),
        QStringLiteral("x\u00e9yz\u00e9abcd\u00e9"),
        QStringLiteral("abc\u4e2d\u6587def"),
        QStringLiteral("emoji \U0001F600 and more text"),
        QString(QChar(0xD800)) + QStringLiteral("abcd"), // a high surrogate alone
        QStringLiteral("abcd") + QChar(0xDC00) + QStringLiteral("e"), // a low surrogate alone
        QStringLiteral("abc") + QChar(0xD83D), // a high surrogate at the end
        QStringLiteral("0123456789").repeated(1000) + QStringLiteral("\u00e9"),
    };
    for (const QString& text : cases)
        EXPECT_EQ(markdownBodyHash(text), reference(text)) << text.toStdString();
}

TEST(VorixChatMarkdownCache, CachedParsesAreKeyedByMessageSchemeAndBody)
{
    VorixChatMarkdownCache cache(10);
    const QString body = QStringLiteral("# Hello");

    // No identifier: parsed every time, never stored.
    const auto first
        = VorixChatMarkdownCachedParser::parse(body, {}, VorixColorScheme::dark, cache);
    const auto second
        = VorixChatMarkdownCachedParser::parse(body, {}, VorixColorScheme::dark, cache);
    ASSERT_TRUE(first && second);
    // The values compare by identity, so unequal ones mean that the body was parsed twice.
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.count(), 0);

    // With one: the second parse is the stored one; each scheme and message has its entry.
    const auto dark = VorixChatMarkdownCachedParser::parse(
        body, QStringLiteral("m"), VorixColorScheme::dark, cache);
    // A parser object and the static function must build the same key, so the object finds the
    // entry the static call stored.
    EXPECT_EQ(VorixChatMarkdownCachedParser(QStringLiteral("m"), VorixColorScheme::dark, cache)
                  .parse(body),
        dark);
    VorixChatMarkdownCachedParser::parse(body, QStringLiteral("m"), VorixColorScheme::light, cache);
    VorixChatMarkdownCachedParser::parse(
        body, QStringLiteral("other"), VorixColorScheme::dark, cache);
    // Dark and light for "m" and dark for "other" make three. The parses without an identifier
    // added nothing.
    EXPECT_EQ(cache.count(), 3);

    // "aB" and "b!" share a hash; the stored body tells them apart.
    ASSERT_EQ(markdownBodyHash(QStringLiteral("aB")), markdownBodyHash(QStringLiteral("b!")));
    // Both end alike because 97 * 33 + 66 and 98 * 33 + 33 are both 3267. Identifier and scheme
    // are the same too, so the two keys are equal and only comparing the bodies can keep "b!" from
    // getting the parse of "aB".
    const auto ab = VorixChatMarkdownCachedParser::parse(
        QStringLiteral("aB"), QStringLiteral("c"), VorixColorScheme::dark, cache);
    const auto bang = VorixChatMarkdownCachedParser::parse(
        QStringLiteral("b!"), QStringLiteral("c"), VorixColorScheme::dark, cache);
    ASSERT_TRUE(ab && bang);
    EXPECT_EQ(ab->source, QStringLiteral("aB"));
    EXPECT_EQ(bang->source, QStringLiteral("b!"));
    EXPECT_EQ(bang->root.children.front().spans.front().text, QStringLiteral("b!"));
}

TEST(VorixChatMarkdownCache, IsSafeFromManyThreads)
{
    VorixChatMarkdownCache cache(16);
    std::vector<std::thread> threads;
    // The 40 bodies and 7 identifiers combine into 280 keys for 16 places, so entries are stored
    // and dropped all the time while other threads look them up. Adding t lets the threads reach
    // the same key at different moments. It is captured by value because the loop goes on changing
    // it.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                const QString body = QStringLiteral("text %1").arg(i % 40);
                const auto result = VorixChatMarkdownCachedParser::parse(
                    body, QStringLiteral("m%1").arg((i + t) % 7), VorixColorScheme::dark, cache);
                ASSERT_TRUE(result);
                // A result mixed up between threads would carry the source of another body.
                ASSERT_EQ(result->source, body);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 16);
}

// Field names are compared without regard to case but keep their spelling, so "CC" stays as
// written. Other fields are dropped, and the question mark goes with them when none is left. A
// fragment is cut off a mail link, while web links pass unchanged.
TEST(MarkdownLinks, AMailLinkOpensWithOnlyItsAddressSubjectBodyAndCopies)
{
    const struct
    {
        const char* link;
        const char* opened;
    } cases[] = {
        { "mailto:a@example.com", "mailto:a@example.com" },
        { "mailto:a@example.com?subject=Hi%20there&body=Line%0Atwo",
            "mailto:a@example.com?subject=Hi%20there&body=Line%0Atwo" },
        { "mailto:a@example.com?attach=/home/u/.ssh/id_rsa", "mailto:a@example.com" },
        { "mailto:a@example.com?subject=x&attach=%2Fetc%2Fpasswd&CC=b@example.com&bcc=c@example."
          "com",
            "mailto:a@example.com?subject=x&CC=b@example.com&bcc=c@example.com" },
        { "mailto:a@example.com?Attachment=x&X-Header=1&in-reply-to=%3Cid%3E",
            "mailto:a@example.com" },
        { "mailto:a@example.com?subject=a#&attach=/etc/passwd", "mailto:a@example.com?subject=a" },
        { "mailto:a@example.com#&attach=/etc/passwd", "mailto:a@example.com" },
        { "https://example.com/?attach=x", "https://example.com/?attach=x" },
        { "https://example.com/page#part", "https://example.com/page#part" },
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.link), QUrl::StrictMode);
        // The fully encoded form is compared so that escapes such as %0A must come through exactly
        // as they were.
        EXPECT_EQ(VorixMarkdown::linkToOpen(url).toString(QUrl::FullyEncoded), QString::fromLatin1(c.opened))
            << c.link;
    }
}

// The scheme is compared without regard to case, and it is not enough by itself: a web link needs
// a host and a mail link an address. Text without a scheme is refused.
TEST(MarkdownLinks, OpensOnlyWebAndMailLinks)
{
    const struct
    {
        const char* link;
        bool openable;
    } cases[] = {
        { "https://example.com/a?b=1", true },
        { "http://127.0.0.1:8080/", true },
        { "HTTPS://EXAMPLE.COM", true },
        { "mailto:someone@example.com", true },
        { "mailto:", false },
        { "http:///no-host", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "vscode://open?file=/x", false },
        { "ftp://example.com/x", false },
        { "relative/path", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VorixMarkdown::isOpenableLink(QString::fromLatin1(c.link)), c.openable) << c.link;

    // The caller owns the returned data. The plain text is the code as it stands, and only the
    // HTML form is escaped, so pasting into a plain editor gives "&&" and not "&amp;&amp;".
    std::unique_ptr<QMimeData> data(VorixMarkdown::codeClipboardData(QStringLiteral("a < b && c")));
    EXPECT_EQ(data->text(), QStringLiteral("a < b && c"));
    EXPECT_EQ(data->html(), QStringLiteral("<pre><code>a &lt; b &amp;&amp; c</code></pre>"));
}
