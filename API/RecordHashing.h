#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Small helpers for the records' hashes: fields are fed in declaration order, an optional as a
// presence flag followed by its value, a list as its count followed by its elements.
namespace RecordHashing {

inline size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline size_t feed(size_t seed, const QString& value) { return combine(seed, qHash(value)); }

inline size_t feed(size_t seed, qint64 value) { return combine(seed, qHash(value)); }

inline size_t feed(size_t seed, bool value) { return combine(seed, value ? 1 : 0); }

inline size_t feed(size_t seed, const QDateTime& value)
{
    return combine(seed, qHash(value.toMSecsSinceEpoch()));
}

inline size_t feed(size_t seed, const std::optional<QString>& value)
{
    seed = combine(seed, value ? 1 : 0);
    return value ? feed(seed, *value) : seed;
}

inline size_t feed(size_t seed, const std::optional<QDateTime>& value)
{
    seed = combine(seed, value ? 1 : 0);
    return value ? feed(seed, *value) : seed;
}

// A QMap iterates in key order, so the hash does not depend on insertion order.
inline size_t feed(size_t seed, const QMap<QString, QString>& map)
{
    seed = combine(seed, size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        seed = feed(seed, it.key());
        seed = feed(seed, it.value());
    }
    return seed;
}

} // namespace RecordHashing
