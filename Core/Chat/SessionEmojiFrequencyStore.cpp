#include "SessionEmojiFrequencyStore.h"

#include "Support/UserDefaults.h"

#include <QVariantMap>

#include <algorithm>

namespace {

// The stores alive in the process, so a pick in one is seen by the others over the same key.
// GUI thread only, as the stores themselves.
QList<SessionEmojiFrequencyStore*>& liveStores()
{
    static QList<SessionEmojiFrequencyStore*> stores;
    return stores;
}

} // namespace

SessionEmojiFrequencyStore::SessionEmojiFrequencyStore(
    Vorix::UserDefaults& userDefaults, QString storageKey, qint64 limit, QObject* parent)
    : QObject(parent)
    , m_limit(limit)
    , m_userDefaults(userDefaults)
    , m_storageKey(std::move(storageKey))
{
    m_counts = storedCounts();
    liveStores().append(this);
}

SessionEmojiFrequencyStore::~SessionEmojiFrequencyStore() { liveStores().removeOne(this); }

QMap<QString, qint64> SessionEmojiFrequencyStore::storedCounts() const
{
    const QVariant stored = m_userDefaults.value(m_storageKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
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
            return {};
        }
    }
    return counts;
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
    // Counted on top of what is stored now, so the picks another list (a sessions sheet, another
    // sidebar) recorded meanwhile are kept, and every store over the key is told.
    QMap<QString, qint64> counts = storedCounts();
    counts[trimmed] += 1;
    QVariantMap stored;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_userDefaults.setValue(m_storageKey, stored);
    for (SessionEmojiFrequencyStore* store : std::as_const(liveStores())) {
        if (store != this && &store->m_userDefaults == &m_userDefaults
            && store->m_storageKey == m_storageKey)
            store->setCounts(counts);
    }
    m_counts = std::move(counts);
    Q_EMIT countsChanged();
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
