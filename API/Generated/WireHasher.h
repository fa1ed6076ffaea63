#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace VorixAPI::Wire {

// Feeds a wire value's members, in declaration order, into one hash. An optional member adds a
// presence byte (0 absent, 1 present) before its value; a sequence adds its count before its
// elements; a map adds its entries in key order, so equal contents hash alike.
class Hasher
{
public:
    explicit Hasher(size_t seed)
        : m_state(seed)
    {
    }

    void add(const QString& value) { mix(qHash(value, 0)); }
    void add(qint64 value) { mix(qHash(value, 0)); }
    void add(bool value) { addByte(value ? 1 : 0); }
    void add(double value) { mix(qHash(value, 0)); }
    void add(const QDateTime& value) { mix(qHash(value, 0)); }
    void add(const QJsonObject& value) { mix(qHash(value, 0)); }
    // Qt hashes null, false and 0 alike: the kind goes in first.
    void add(const QJsonValue& value)
    {
        addByte(quint8(value.type()));
        mix(qHash(value, 0));
    }
    void addByte(quint8 value) { mix(value + 0x51u); }

    template <class T> void add(const std::optional<T>& value)
    {
        addByte(value ? 1 : 0);
        if (value)
            add(*value);
    }

    template <class T> void add(const QList<T>& values)
    {
        add(qint64(values.size()));
        for (const T& value : values)
            add(value);
    }

    template <class T> void add(const QMap<QString, T>& values)
    {
        add(qint64(values.size()));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            add(it.key());
            add(it.value());
        }
    }

    // A body handed over unread compares by identity, so it hashes its address.
    template <class T> void add(const std::shared_ptr<T>& value) { mix(qHash(value.get(), 0)); }

    // A generated record or enumeration: its own qHash, found next to the type.
    template <class T> void add(const T& value) { mix(qHash(value, size_t(0))); }

    size_t result() const { return m_state; }

private:
    void mix(size_t hash)
    {
        m_state ^= hash + size_t(0x9e3779b97f4a7c15ull) + (m_state << 6) + (m_state >> 2);
    }

    size_t m_state;
};

} // namespace VorixAPI::Wire
