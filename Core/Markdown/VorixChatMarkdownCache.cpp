/*
 * Keeps finished parses by message, body hash, scheme and syntax, so that an unchanged message
 * need not be parsed again while its entry lasts. The parser builds the key, asks the cache and,
 * on a miss, parses and inserts. The cache keeps two structures under one lock: a list in order of
 * use that owns the entries, and a hash map from key to list position. An entry must be added to
 * or erased from both, or the map would point at freed nodes.
 */
#include "VorixChatMarkdownCache.h"

#include "Core/Markdown/MarkdownParser.h"

#include <QHash>

#include <cstdlib>
#include <utility>

std::size_t VorixChatMarkdownCacheKeyHash::operator()(
    const VorixChatMarkdownCacheKey& key) const noexcept
{
    std::size_t seed = qHash(key.messageID);
    // The message's hash seeds the mix of the three numbers, so all four fields that equality
    // compares take part.
    seed = qHashMulti(seed, key.bodyHash, key.themeFingerprint, key.syntaxExtensionsFingerprint);
    return seed;
}

std::uint64_t markdownBodyHash(const QString& source)
{
    // The UTF-8 bytes are taken as they are made, never stored: a reply can be megabytes, hashed
    // on every delta. Four ASCII characters at a time are one step of h * 33^4 + ..., the same
    // value modulo 2^64 with a quarter of the multiplications, which one after another bound
    // the speed. A surrogate without its pair is "?", as Qt writes it.
    std::uint64_t h = 5381;
    const auto add = [&h](std::uint32_t byte) { h = h * 33 + byte; };
    const auto* data = reinterpret_cast<const char16_t*>(source.constData());
    const qsizetype size = source.size();
    for (qsizetype i = 0; i < size; ++i) {
        // The bounds test comes first, so the reads after it stay inside the string. OR-ing the
        // units leaves a value under 0x80 only when all four are ASCII.
        if (i + 4 <= size && (data[i] | data[i + 1] | data[i + 2] | data[i + 3]) < 0x80) {
            h = h * (33 * 33 * 33 * 33) + data[i] * std::uint64_t(33 * 33 * 33)
                + data[i + 1] * std::uint64_t(33 * 33) + data[i + 2] * std::uint64_t(33)
                + data[i + 3];
            i += 3;
            continue;
        }
        char32_t c = data[i];
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]))
                c = QChar::surrogateToUcs4(char16_t(c), data[++i]);
            else
                c = u'?';
        }
        if (c < 0x80) {
            add(c);
        } else if (c < 0x800) {
            // Two bytes: U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            add(0xC0 | (c >> 6));
            add(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            add(0xE0 | (c >> 12));
            add(0x80 | ((c >> 6) & 0x3F));
            add(0x80 | (c & 0x3F));
        } else {
            add(0xF0 | (c >> 18));
            add(0x80 | ((c >> 12) & 0x3F));
            add(0x80 | ((c >> 6) & 0x3F));
            add(0x80 | (c & 0x3F));
        }
    }
    return h;
}

std::uint64_t markdownThemeFingerprint(VorixColorScheme scheme)
{
    switch (scheme) {
    case VorixColorScheme::light:
        return 0x4C696768745F3130ULL;
    case VorixColorScheme::dark:
        return 0x4461726B5F313030ULL;
    case VorixColorScheme::unspecified:
        break;
    }
    return ~std::uint64_t(0);
}

VorixChatMarkdownCache::VorixChatMarkdownCache(int capacity)
    : m_capacity(capacity)
{
    if (capacity < 1) {
        qFatal("VorixChatMarkdownCache: capacity must be at least 1");
        std::abort();
    }
}

VorixChatMarkdownCache& VorixChatMarkdownCache::shared()
{
    static VorixChatMarkdownCache cache(200);
    return cache;
}

VorixChatMarkdownCache::Value VorixChatMarkdownCache::value(
    const VorixChatMarkdownCacheKey& key, const QString& body)
{
    std::lock_guard guard(m_lock);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    const List::iterator node = found->second;
    // The hash alone does not prove the body, so the stored source is compared too; an entry
    // holding null also counts as a miss.
    if (!node->value || node->value->source != body)
        return nullptr;
    // Splicing relinks the node without copying it, so the iterators in the map stay valid.
    if (node != m_order.begin())
        m_order.splice(m_order.begin(), m_order, node);
    return node->value;
}

void VorixChatMarkdownCache::insert(Value value, const VorixChatMarkdownCacheKey& key)
{
    std::lock_guard guard(m_lock);
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        // The key is already counted, so the value is replaced in place and nothing is evicted.
        found->second->value = std::move(value);
        if (found->second != m_order.begin())
            m_order.splice(m_order.begin(), m_order, found->second);
        return;
    }
    m_order.push_front(Node { key, std::move(value) });
    m_entries.emplace(key, m_order.begin());
    // A call adds at most one entry, so one eviction is enough: at capacity 200 the 201st key
    // drops the back. The map goes first because the key is read from the node about to be freed.
    if (int(m_entries.size()) > m_capacity && !m_order.empty()) {
        m_entries.erase(m_order.back().key);
        m_order.pop_back();
    }
}

void VorixChatMarkdownCache::removeAll()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
    m_order.clear();
}

int VorixChatMarkdownCache::count() const
{
    std::lock_guard guard(m_lock);
    return int(m_entries.size());
}

// Only the cache's address is kept, so the cache must outlive the parser.
VorixChatMarkdownCachedParser::VorixChatMarkdownCachedParser(
    QString messageID, VorixColorScheme scheme, VorixChatMarkdownCache& cache)
    : m_messageID(std::move(messageID))
    , m_scheme(scheme)
    , m_cache(&cache)
{
}

VorixChatMarkdownCache::Value VorixChatMarkdownCachedParser::parse(const QString& source) const
{
    return parse(source, m_messageID, m_scheme, *m_cache);
}

VorixChatMarkdownCache::Value VorixChatMarkdownCachedParser::parse(const QString& source,
    const QString& messageID, VorixColorScheme scheme, VorixChatMarkdownCache& cache)
{
    if (messageID.isEmpty())
        return VorixMarkdown::parse(source);
    const VorixChatMarkdownCacheKey key { messageID, markdownBodyHash(source),
        markdownThemeFingerprint(scheme), markdownSyntaxExtensionsFingerprint };
    if (auto hit = cache.value(key, source))
        return hit;
    // No lock is held here: two threads missing on one key both parse, and the later insert
    // replaces the earlier.
    auto parsed = VorixMarkdown::parse(source);
    if (parsed)
        cache.insert(parsed, key);
    return parsed;
}
