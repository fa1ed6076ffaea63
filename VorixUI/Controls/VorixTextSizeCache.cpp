#include "VorixTextSizeCache.h"
#include "EmojiLineText.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>

#include <cmath>
#include <deque>

namespace VorixTextSizeCache {

size_t qHash(const Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.text, key.font, key.width,
        qHashBits(key.detail.data(), sizeof(int) * key.detail.size(), seed));
}

namespace {

// Enough for every label of the shell and its sheets several times over, few enough that the
// texts held stay small.
constexpr qsizetype kTextSizeCacheCapacity = 8192;

struct TextSizeCacheState
{
    QHash<Key, QSize> sizes;
    // Insertion order, for dropping the oldest half when full.
    std::deque<Key> order;
};

TextSizeCacheState& textSizeCacheState()
{
    static TextSizeCacheState state;
    return state;
}

} // namespace

Key key(const QString& text, const QFont& font, int width) { return Key { text, font, width, {} }; }

std::optional<QSize> find(const Key& key)
{
    const TextSizeCacheState& state = textSizeCacheState();
    const auto found = state.sizes.constFind(key);
    if (found == state.sizes.cend())
        return std::nullopt;
    return *found;
}

void insert(const Key& key, QSize size)
{
    TextSizeCacheState& state = textSizeCacheState();
    if (state.sizes.contains(key)) {
        state.sizes.insert(key, size);
        return;
    }
    if (state.sizes.size() >= kTextSizeCacheCapacity) {
        for (qsizetype i = 0; i < kTextSizeCacheCapacity / 2 && !state.order.empty(); ++i) {
            state.sizes.remove(state.order.front());
            state.order.pop_front();
        }
    }
    state.sizes.insert(key, size);
    state.order.push_back(key);
}

int lineWidth(const QString& text, const QFont& font)
{
    // Apart from the sizes of labels, whose first detail is never -1.
    Key lineKey = key(text, font, -1);
    lineKey.detail[0] = -1;
    if (const std::optional<QSize> cached = find(lineKey))
        return cached->width();
    const int width = int(std::ceil(EmojiLineText::horizontalAdvance(font, text)));
    insert(lineKey, QSize(width, 0));
    return width;
}

qsizetype count() { return textSizeCacheState().sizes.size(); }

void clear()
{
    TextSizeCacheState& state = textSizeCacheState();
    state.sizes.clear();
    state.order.clear();
}

} // namespace VorixTextSizeCache
