#include "SessionEmojiFrequencyStore.h"

#include "Support/UserDefaults.h"

#include <QVariantMap>

#include <algorithm>

SessionEmojiFrequencyStore::SessionEmojiFrequencyStore(
    Vorix::UserDefaults& userDefaults, QString storageKey, qint64 limit, QObject* parent)
    : QObject(parent)
    , m_limit(limit)
    , m_userDefaults(userDefaults)
    , m_storageKey(std::move(storageKey))
{
    const QVariant stored = m_userDefaults.value(m_storageKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = stored.toMap();
    QMap<QString, qint64> counts;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A text that happens to hold digits is not a count: the whole dictionary is unusable.
        switch (it.value().typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            counts.insert(it.key(), it.value().toLongLong());
            break;
        default:
            return;
        }
    }
    m_counts = std::move(counts);
}

void SessionEmojiFrequencyStore::setCounts(const QMap<QString, qint64>& counts)
{
    const bool changed = counts != m_counts;
    m_counts = counts;
    if (changed)
        Q_EMIT countsChanged();
}

void SessionEmojiFrequencyStore::record(const QString& emoji)
{
    const QString trimmed = emoji.trimmed();
    if (trimmed.isEmpty())
        return;
    m_counts[trimmed] += 1;
    Q_EMIT countsChanged();
    QVariantMap stored;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_userDefaults.setValue(m_storageKey, stored);
}

QStringList SessionEmojiFrequencyStore::topEmojis(std::optional<qint64> n) const
{
    const qint64 count = n.value_or(m_limit);
    if (count < 1)
        return {};
    struct Entry
    {
        QString emoji;
        QList<uint> scalars;
        qint64 count;
    };
    QList<Entry> entries;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        entries.append(
            { it.key(), it.key().normalized(QString::NormalizationForm_C).toUcs4(), it.value() });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.scalars < b.scalars;
    });
    QStringList result;
    for (const Entry& entry : entries) {
        if (result.size() >= count)
            break;
        result.append(entry.emoji);
    }
    return result;
}
