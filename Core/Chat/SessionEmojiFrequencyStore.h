#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Vorix {
class UserDefaults;
}

// How often each session emoji was picked, so the sidebar offers the most used first. One count
// per user: the counts are saved whole under one user defaults key after every pick, each pick
// counted on top of what is stored then, and every other store alive over the same key (the
// desktop sidebar's, a sessions sheet's) takes the new counts at once. GUI thread only.
class SessionEmojiFrequencyStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString defaultStorageKey
        = QStringLiteral("vorix.sidebar.session_emoji_frequency");

    SessionEmojiFrequencyStore(Vorix::UserDefaults& userDefaults,
        QString storageKey = defaultStorageKey, qint64 limit = 6, QObject* parent = nullptr);
    ~SessionEmojiFrequencyStore() override;

    qint64 limit() const { return m_limit; }
    const QMap<QString, qint64>& counts() const { return m_counts; }
    void setCounts(const QMap<QString, qint64>& counts);

    // Counts one use of the trimmed emoji and saves; a blank emoji changes nothing.
    void record(const QString& emoji);
    // The n most used, most used first; ties in Unicode scalar order. Without n, `limit`.
    QStringList topEmojis(std::optional<qint64> n = std::nullopt) const;

Q_SIGNALS:
    void countsChanged();

private:
    // The counts stored under the key now; none when they are missing or unusable.
    QMap<QString, qint64> storedCounts() const;

    qint64 m_limit;
    QMap<QString, qint64> m_counts;
    Vorix::UserDefaults& m_userDefaults;
    QString m_storageKey;
};
