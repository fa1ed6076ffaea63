#pragma once

#include "Core/Chat/QueuedFollowUp.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

// What the user put into each chat session that the backend does not hold yet: unsent messages
// with their send status, the composer draft, queued follow-ups and the images sent with each
// message. Every session's record is mirrored into "<root>/<encoded session id>.json" (0600,
// written whole and atomically), so none of it is lost when the application stops, however it
// stops. Main-thread only; every operation changes the record in memory at once and reports no
// error. The files are written on a worker thread, newest state first (a record changed again
// while its file is written is written once more, in its last state). A record whose file could
// not be written (a full or read-only disk) keeps the change in memory, loses its older file (the
// next start must not act on a state the user has moved past), is written again with
// every later change, every 15 s and when the store goes, and counts as unsaved until a
// write of it succeeds, so the user can be told that it would not survive a restart. A read of a
// file waits for the writes queued for it.
class PendingMessageStore : public QObject
{
    Q_OBJECT
public:
    enum class SendStatus { sending, failed, acknowledged };

    struct PendingRow
    {
        QString requestID;
        QString body;
        QList<ChatComposeAttachment> attachments;
        QDateTime createdAt;
        SendStatus status = SendStatus::sending;
        std::optional<QString> lastError;

        bool operator==(const PendingRow&) const = default;
    };

    struct PendingSession
    {
        QString sessionID;
        QList<PendingRow> optimisticRows;
        QString draft;
        QList<QueuedFollowUp> queue;
        QMap<QString, QList<ChatComposeAttachment>> composeAttachments;

        bool isEmpty() const
        {
            return optimisticRows.isEmpty() && draft.isEmpty() && queue.isEmpty()
                && composeAttachments.isEmpty();
        }
        bool operator==(const PendingSession&) const = default;
    };

    using Clock = std::function<QDateTime()>;

    // Creates the folder (0700) when missing and removes the temporary files that writes cut
    // short by a crash left behind (older than a minute); reads no stored record.
    explicit PendingMessageStore(QString rootPath, QObject* parent = nullptr);
    // Writes the unsaved records once more and waits until the files of every change are written.
    ~PendingMessageStore() override;
    // "<state folder>/pending-sends".
    static QString defaultRootPath();

    const QString& rootPath() const { return m_rootPath; }
    // The time used for the purge; the system clock unless a test sets another.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Reads consult memory only.
    PendingSession snapshot(const QString& sessionID) const;
    bool containsRow(const QString& sessionID, const QString& requestID) const;
    QList<ChatComposeAttachment> composeAttachments(
        const QString& sessionID, const QString& messageID) const;
    const QHash<QString, PendingSession>& snapshots() const { return m_snapshots; }

    // Writes: each loads the record from its file when not in memory, changes it, notifies and
    // saves the file (an empty record deletes it).
    void upsertRow(const QString& sessionID, const PendingRow& row);
    void markFailed(const QString& sessionID, const QString& requestID, const QString& error);
    // Also drops the images stored under the request id, so an acknowledged message leaves none
    // of its images behind in the file.
    void removeRow(const QString& sessionID, const QString& requestID);
    void setDraft(const QString& sessionID, const QString& draft);
    void setQueue(const QString& sessionID, const QList<QueuedFollowUp>& queue);
    void setComposeAttachments(const QString& sessionID, const QString& messageID,
        const QList<ChatComposeAttachment>& attachments);
    // A message is about to go out: its row ("sending"), its images under `messageID`, and what
    // it was taken from change in one write, so no file ever holds it both as still to be sent
    // and as sent. `queue`: the session's queue without it (a queued follow-up); `clearDraft`:
    // it was the composer's draft.
    void recordSending(const QString& sessionID, const PendingRow& row, const QString& messageID,
        const std::optional<QList<QueuedFollowUp>>& queue, bool clearDraft);
    void moveComposeAttachments(
        const QString& sessionID, const QString& oldMessageID, const QString& newMessageID);
    // The message was stored by the backend: its images leave the file but stay readable
    // through `composeAttachments` under `displayMessageID` for the rest of the run.
    void retireComposeAttachments(
        const QString& sessionID, const QString& messageID, const QString& displayMessageID);

    // Launch: drops rows still "sending" that are older than `ageSeconds`, from every record in
    // memory or on disk.
    void purgeStaleSending(double ageSeconds);
    // Reads every stored record into memory and returns them.
    QList<PendingSession> loadAll();
    // Blocks until the files of every change so far are written.
    void waitForWrites() const;
    // The record's changes so far; `hasWritten` tells when a write has taken them all in.
    quint64 changeCount(const QString& sessionID) const { return m_changes.value(sessionID); }
    // Whether the record's file has been written (or its write has failed) in a state that holds
    // the first `count` changes. Follows each write's outcome as `hasUnsavedRecords` does.
    bool hasWritten(const QString& sessionID, quint64 count) const
    {
        return m_written.value(sessionID) >= count;
    }

    // Some record in memory could not be written to its file by the last attempt: what it holds
    // is lost if the application stops now. Follows each write's outcome as it arrives (on the
    // next turns of the event loop after the write).
    bool hasUnsavedRecords() const { return !m_unsaved.isEmpty(); }

    // The file name of a session: letters, marks, numbers, "_" and "-" kept, every other
    // character percent-encoded over its UTF-8 bytes, then ".json".
    static QString fileName(const QString& sessionID);

    // The JSON file form of a record, and back (throws Vorix::VorixError for anything the form
    // does not allow).
    static QByteArray encode(const PendingSession& session);
    static PendingSession decode(const QByteArray& data);

Q_SIGNALS:
    // After every write of a record, changed or not.
    void snapshotsChanged(const QString& sessionID);
    // `hasUnsavedRecords` changed.
    void unsavedRecordsChanged();

private:
    void update(const QString& sessionID, const std::function<void(PendingSession&)>& change);
    // The record in memory, else the one in its file, else the empty record.
    PendingSession recordFor(const QString& sessionID);
    void store(const QString& sessionID, PendingSession session);
    void flush(const QString& sessionID);
    // Queues the records of `sessionIDs` for writing again, all but `except`: those whose last
    // write failed, or every record in memory when their folder went.
    void writeAgain(const QList<QString>& sessionIDs, const QString& except = {});
    void noteWriteOutcome(const QString& sessionID, bool written);
    std::optional<PendingSession> loadFromDisk(const QString& sessionID);
    QStringList knownSessionIDs() const;
    QString filePath(const QString& sessionID) const;

    QString m_rootPath;
    QHash<QString, PendingSession> m_snapshots;
    // Images of acknowledged messages, kept in memory only.
    QHash<QString, QMap<QString, QList<ChatComposeAttachment>>> m_retiredAttachments;
    Clock m_clock;
    // The sessions whose last write failed.
    QSet<QString> m_unsaved;
    // Per record: the writes asked for, and the newest of them whose outcome has come.
    QHash<QString, quint64> m_changes;
    QHash<QString, quint64> m_written;
    QTimer* m_retry = nullptr;
};

QString toRaw(PendingMessageStore::SendStatus status);
std::optional<PendingMessageStore::SendStatus> pendingSendStatusFromRaw(QStringView raw);
