#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace VorixMarkdown {
struct ParsedMarkdown;
}

// The colour scheme a message is rendered in; it is part of the parse cache key.
enum class VorixColorScheme : std::uint8_t { light, dark, unspecified };

// Which parse of which message body, for which scheme and syntax. The key carries the body's
// hash, never the body, so it is cheap to hash and compare.
struct VorixChatMarkdownCacheKey
{
    QString messageID;
    std::uint64_t bodyHash = 0;
    std::uint64_t themeFingerprint = 0;
    std::uint64_t syntaxExtensionsFingerprint = 0;

    bool operator==(const VorixChatMarkdownCacheKey&) const = default;
};

struct VorixChatMarkdownCacheKeyHash
{
    std::size_t operator()(const VorixChatMarkdownCacheKey& key) const noexcept;
};

// djb2 over the UTF-8 bytes of the source, wrapping modulo 2^64.
std::uint64_t markdownBodyHash(const QString& source);
std::uint64_t markdownThemeFingerprint(VorixColorScheme scheme);
inline constexpr std::uint64_t markdownSyntaxExtensionsFingerprint = 0x4D6174685F315F30ULL;

// The process-wide, bounded, least-recently-used store of parsed messages. Values are immutable
// and shared, so handing one out copies a pointer. Every operation holds the lock from start to
// end and never calls out while holding it; parsing happens outside.
class VorixChatMarkdownCache
{
public:
    using Value = std::shared_ptr<const VorixMarkdown::ParsedMarkdown>;

    // A capacity below 1 is a programming error and stops the program.
    explicit VorixChatMarkdownCache(int capacity);

    // The shared cache of 200 entries, created on first use.
    static VorixChatMarkdownCache& shared();

    // The cached parse for the key, made the most recently used. A hit whose stored body is not
    // `body` (two bodies of one message with the same hash) is a miss and leaves the order alone.
    Value value(const VorixChatMarkdownCacheKey& key, const QString& body);
    // Stores the parse (its source is the body it belongs to), evicting the least recently used
    // entry when the cache would exceed its capacity.
    void insert(Value value, const VorixChatMarkdownCacheKey& key);
    void removeAll();
    int count() const;
    int capacity() const { return m_capacity; }

private:
    struct Node
    {
        VorixChatMarkdownCacheKey key;
        Value value;
    };
    using List = std::list<Node>; // front: most recently used

    const int m_capacity;
    mutable std::mutex m_lock;
    List m_order;
    std::unordered_map<VorixChatMarkdownCacheKey, List::iterator, VorixChatMarkdownCacheKeyHash>
        m_entries;
};

// The parse of one message through the cache: an absent or empty identifier bypasses it; a hit is
// returned without parsing; a miss parses and stores only a successful parse. Null when the
// parser fails.
class VorixChatMarkdownCachedParser
{
public:
    VorixChatMarkdownCachedParser(QString messageID, VorixColorScheme scheme,
        VorixChatMarkdownCache& cache = VorixChatMarkdownCache::shared());

    VorixChatMarkdownCache::Value parse(const QString& source) const;

    static VorixChatMarkdownCache::Value parse(const QString& source, const QString& messageID,
        VorixColorScheme scheme, VorixChatMarkdownCache& cache = VorixChatMarkdownCache::shared());

private:
    QString m_messageID;
    VorixColorScheme m_scheme;
    VorixChatMarkdownCache* m_cache;
};
