/*
 * Keeps, for each session, the messages not yet settled with their draft, queue and attachments,
 * in memory and in one JSON file per session. A change takes the record from memory or else from
 * disk, alters a copy, stores it, announces it and hands it to the shared writer. The outcome
 * returns to the store's thread as a queued call, where failed sessions are noted and a timer
 * writes them again. Readers such as snapshot see memory only, so loadAll or a change must bring a
 * file in first. Files that cannot be decoded are moved aside.
 */
#include "PendingMessageStore.h"

#include "Core/Chat/PendingRecordWriter.h"

#include "Support/AtomicFileWriter.h"
#include "Support/Logging.h"
#include "Support/StateFolder.h"
#include "Support/VorixError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

using Vorix::VorixError;

QJsonArray attachmentsToJson(const QList<ChatComposeAttachment>& attachments)
{
    QJsonArray array;
    for (const ChatComposeAttachment& attachment : attachments)
        array.append(attachment.toJson());
    return array;
}

// Throws on the first bad entry instead of skipping it, so a damaged list is never taken for a
// shorter one. A missing key arrives as an undefined value, which is not an array, and throws too;
// an empty array is fine.
QList<ChatComposeAttachment> attachmentsFromJson(const QJsonValue& value, const char* key)
{
    if (!value.isArray())
        throw VorixError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    QList<ChatComposeAttachment> result;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject())
            throw VorixError(QStringLiteral("attachment is not an object"));
        result.append(ChatComposeAttachment::fromJson(item.toObject()));
    }
    return result;
}

// An empty text passes: only a missing key or another JSON type throws. That matters for the
// draft, which is written even when there is none.
QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw VorixError(QStringLiteral("\"%1\" is missing or not a text").arg(QLatin1String(key)));
    return value.toString();
}

QJsonArray requiredArray(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        throw VorixError(
            QStringLiteral("\"%1\" is missing or not an array").arg(QLatin1String(key)));
    return value.toArray();
}

// Leaves the lastError key out when the row has no error; rowFromJson reads a missing key as no
// error, so both directions agree.
QJsonObject rowToJson(const PendingMessageStore::PendingRow& row)
{
    QJsonObject object {
        { QStringLiteral("requestID"), row.requestID },
        { QStringLiteral("body"), row.body },
        { QStringLiteral("attachments"), attachmentsToJson(row.attachments) },
        { QStringLiteral("createdAt"), PendingDate::format(row.createdAt) },
        { QStringLiteral("status"), toRaw(row.status) },
    };
    if (row.lastError)
        object.insert(QStringLiteral("lastError"), *row.lastError);
    return object;
}

// Strict about each field: one bad row throws, which fails the decoding of the whole record, and
// loadFromDisk then puts the file aside. A new field that older files lack must therefore be read
// as optional, as lastError is.
PendingMessageStore::PendingRow rowFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        throw VorixError(QStringLiteral("row is not an object"));
    const QJsonObject object = value.toObject();
    PendingMessageStore::PendingRow row;
    row.requestID = requiredString(object, "requestID");
    row.body = requiredString(object, "body");
    row.attachments
        = attachmentsFromJson(object.value(QStringLiteral("attachments")), "attachments");
    row.createdAt = PendingDate::parse(object.value(QStringLiteral("createdAt")), "createdAt");
    const auto status = pendingSendStatusFromRaw(requiredString(object, "status"));
    if (!status)
        throw VorixError(QStringLiteral("unknown row status"));
    row.status = *status;
    // Missing and null both mean no error. A number or an object is refused rather than dropped.
    const QJsonValue error = object.value(QStringLiteral("lastError"));
    if (error.isString())
        row.lastError = error.toString();
    else if (!error.isUndefined() && !error.isNull())
        throw VorixError(QStringLiteral("\"lastError\" is not a text"));
    return row;
}

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

// What became of one write of a pending-send file.
struct PendingWriteOutcome
{
    // The file holds the record (or, for an empty record, is gone).
    bool written = false;
    // The folder was missing and made again: the files written before went with it.
    bool madeFolder = false;
};

// Runs on the writer's thread. A record that is empty removes its file; any other is written
// whole, into its folder made again when it went (removed, or a file stood in its place).
//
// Invariant: a file never holds a state of its record older than the last write asked for. A
// write that fails (a full disk) removes the file, which works on a full disk too: the old state
// may still queue a follow-up or hold a draft that went out since, which the next start would
// send again. The record lives on in memory, counted unsaved and written again later.
PendingWriteOutcome writePendingRecord(
    const QString& path, const QString& rootPath, const PendingMessageStore::PendingSession& record)
{
    if (record.isEmpty()) {
        // A file that cannot be removed would bring the record back at the next start.
        if (QFile::remove(path) || !QFileInfo::exists(path))
            return { true, false };
        qCCritical(lcCorePendingMessageStore).noquote()
            << QStringLiteral("Failed to remove pending-sends for %1").arg(record.sessionID);
        return { false, false };
    }
    PendingWriteOutcome outcome;
    try {
        if (!QFileInfo(rootPath).isDir()) {
            Vorix::StateFolder::ensureFolder(rootPath);
            // Stays true even if the write below throws: the other sessions' files are gone either
            // way, and flush has to queue them again.
            outcome.madeFolder = true;
        }
        Vorix::AtomicFileWriter::write(path, PendingMessageStore::encode(record));
        // Set only after the write has returned, so an exception from the folder, the encoding or
        // the write itself reports the record as unsaved and leaves it to the retry timer.
        outcome.written = true;
    } catch (const std::exception& error) {
        qCCritical(lcCorePendingMessageStore).noquote()
            << QStringLiteral("Failed to flush pending-sends for %1: %2")
                   .arg(record.sessionID, describe(error));
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qCCritical(lcCorePendingMessageStore).noquote()
                << QStringLiteral("Failed to remove the outdated pending-sends for %1")
                       .arg(record.sessionID);
    }
    return outcome;
}

// 15 seconds between rounds of writing the unsaved records again. A change to any session also
// sets off such a round, so this is the longest wait while the event loop runs.
constexpr int pendingRetryMs = 15'000;

} // namespace

// These words go into the files. Changing one makes rowFromJson refuse the records already written
// with it, unless pendingSendStatusFromRaw still accepts the old word.
QString toRaw(PendingMessageStore::SendStatus status)
{
    switch (status) {
    case PendingMessageStore::SendStatus::sending:
        return QStringLiteral("sending");
    case PendingMessageStore::SendStatus::failed:
        return QStringLiteral("failed");
    case PendingMessageStore::SendStatus::acknowledged:
        return QStringLiteral("acknowledged");
    }
    return {};
}

// Must mirror toRaw word for word. The comparison is exact, so "Failed" or an empty text gives
// nullopt, which rowFromJson turns into an error.
std::optional<PendingMessageStore::SendStatus> pendingSendStatusFromRaw(QStringView raw)
{
    if (raw == u"sending")
        return PendingMessageStore::SendStatus::sending;
    if (raw == u"failed")
        return PendingMessageStore::SendStatus::failed;
    if (raw == u"acknowledged")
        return PendingMessageStore::SendStatus::acknowledged;
    return std::nullopt;
}

namespace {

// The temporary files an atomic write leaves behind when the process dies before its rename:
// "<name>.json.XXXXXX". One older than a minute belongs to no write still under way (a write
// takes milliseconds), so it is removed; a younger one may be another store's write in flight.
void removeStalePendingTemporaries(const QString& rootPath, const QDateTime& now)
{
    // Exactly six characters after ".json.", up to the end of the name. The copies loadFromDisk
    // puts aside end in ".json.corrupt", seven letters, so this pattern passes them over.
    static const QRegularExpression temporaryName(QStringLiteral("\\.json\\.[A-Za-z0-9]{6}$"));
    const QDir folder(rootPath);
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (!temporaryName.match(entry.fileName()).hasMatch() || entry.isSymLink())
            continue;
        // A file dated in the future gives a negative number here and is kept as well.
        if (entry.lastModified().secsTo(now) < 60)
            continue;
        if (!QFile::remove(entry.filePath()))
            qCWarning(lcCorePendingMessageStore).noquote()
                << QStringLiteral("Cannot remove the leftover %1").arg(entry.filePath());
    }
}

} // namespace

PendingMessageStore::PendingMessageStore(QString rootPath, QObject* parent)
    : QObject(parent)
    , m_rootPath(std::move(rootPath))
    , m_retry(new QTimer(this))
{
    m_retry->setInterval(pendingRetryMs);
    // The timer is only prepared here; noteWriteOutcome starts it once a write has failed. The ids
    // are taken when it fires, so each round covers the sessions unsaved at that moment.
    connect(m_retry, &QTimer::timeout, this, [this] { writeAgain(m_unsaved.values()); });
    try {
        Vorix::StateFolder::ensureFolder(m_rootPath);
    } catch (const std::exception& error) {
        qCCritical(lcCorePendingMessageStore).noquote()
            << QStringLiteral("Failed to create pending-sends dir at %1: %2")
                   .arg(m_rootPath, describe(error));
        // The store stays usable without its folder: records live in memory, and each write tries
        // to make the folder again. Only the clean-up is skipped, as there is nothing to list.
        return;
    }
    removeStalePendingTemporaries(m_rootPath, QDateTime::currentDateTime());
}

PendingMessageStore::~PendingMessageStore()
{
    // The last chance for what could not be written: the disk may have room again by now. The
    // outcomes of the writes still under way are taken in first, so none of them is missed.
    waitForWrites();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // With the folder gone, the files of all sessions went with it, including those counted as
    // saved, so every record in memory is written again, not just the unsaved ones.
    writeAgain(QFileInfo(m_rootPath).isDir() ? m_unsaved.values() : m_snapshots.keys());
    waitForWrites();
}

void PendingMessageStore::waitForWrites() const { PendingRecordWriter::shared().waitForAll(); }

QString PendingMessageStore::defaultRootPath()
{
    return Vorix::StateFolder::path() + QStringLiteral("/pending-sends");
}

// Gives each session id a file name that knownSessionIDs can turn back into the id. Letters,
// marks, numbers, "_" and "-" stay; any other character becomes the percent codes of its UTF-8
// bytes. For example "a/b.c" becomes "a%2Fb%2Ec.json". The percent sign is itself encoded, as
// "%25", so decoding is unambiguous.
QString PendingMessageStore::fileName(const QString& sessionID)
{
    QString name;
    // Working on whole code points keeps a character outside the 16-bit range in one piece; its
    // two surrogate halves alone would have neither the right category nor valid UTF-8.
    const QList<uint> points = sessionID.toUcs4();
    for (const uint point : points) {
        const char32_t c = char32_t(point);
        const auto category = QChar::category(c);
        // The two ranges rely on the order of QChar::Category, where the mark and number
        // categories stand next to each other, as do the letter categories.
        const bool kept = c == U'_' || c == U'-'
            || (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        const QString text = QString::fromUcs4(&c, 1);
        if (kept) {
            name += text;
            continue;
        }
        // The cast through uchar keeps bytes from 0x80 up from turning negative, which would give
        // far more than two hex digits.
        for (const char byte : text.toUtf8())
            name += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return name + QStringLiteral(".json");
}

QString PendingMessageStore::filePath(const QString& sessionID) const
{
    return m_rootPath + u'/' + fileName(sessionID);
}

// Looks in memory only. For a session not brought in yet it returns an empty record carrying the
// id, even if a file exists, and does not add that record to the store.
PendingMessageStore::PendingSession PendingMessageStore::snapshot(const QString& sessionID) const
{
    const auto it = m_snapshots.constFind(sessionID);
    if (it != m_snapshots.cend())
        return *it;
    PendingSession empty;
    empty.sessionID = sessionID;
    return empty;
}

bool PendingMessageStore::containsRow(const QString& sessionID, const QString& requestID) const
{
    const auto it = m_snapshots.constFind(sessionID);
    if (it == m_snapshots.cend())
        return false;
    return std::any_of(it->optimisticRows.cbegin(), it->optimisticRows.cend(),
        [&](const PendingRow& row) { return row.requestID == requestID; });
}

// Live attachments win over retired ones under the same message id. With neither, the result is an
// empty list.
QList<ChatComposeAttachment> PendingMessageStore::composeAttachments(
    const QString& sessionID, const QString& messageID) const
{
    const auto it = m_snapshots.constFind(sessionID);
    if (it != m_snapshots.cend()) {
        const auto entry = it->composeAttachments.constFind(messageID);
        if (entry != it->composeAttachments.cend())
            return *entry;
    }
    return m_retiredAttachments.value(sessionID).value(messageID);
}

// Takes attachments out of the saved record but keeps them reachable for display under
// displayMessageID. Retired ones are held in memory alone: encode does not write them, so they end
// with the store. Does nothing if the session or message has none in memory.
void PendingMessageStore::retireComposeAttachments(
    const QString& sessionID, const QString& messageID, const QString& displayMessageID)
{
    const auto it = m_snapshots.constFind(sessionID);
    if (it == m_snapshots.cend() || !it->composeAttachments.contains(messageID))
        return;
    // Copied before the update for two reasons: update replaces the record `it` points to, and its
    // snapshotsChanged signal may lead a listener to ask for the attachments under their new id.
    m_retiredAttachments[sessionID].insert(
        displayMessageID, it->composeAttachments.value(messageID));
    update(
        sessionID, [&](PendingSession& session) { session.composeAttachments.remove(messageID); });
}

// A row with a known request id is replaced where it stands, keeping its place in the list; a new
// one goes to the end. recordSending differs: it moves the row to the end.
void PendingMessageStore::upsertRow(const QString& sessionID, const PendingRow& row)
{
    update(sessionID, [&](PendingSession& session) {
        for (PendingRow& existing : session.optimisticRows) {
            if (existing.requestID == row.requestID) {
                existing = row;
                return;
            }
        }
        session.optimisticRows.append(row);
    });
}

// An unknown request id changes no row, but the record is still stored, announced and written,
// because the return leaves only the lambda, not update.
void PendingMessageStore::markFailed(
    const QString& sessionID, const QString& requestID, const QString& error)
{
    update(sessionID, [&](PendingSession& session) {
        for (PendingRow& row : session.optimisticRows) {
            if (row.requestID == requestID) {
                row.status = SendStatus::failed;
                row.lastError = error;
                return;
            }
        }
    });
}

// Removes every row with the id, and the attachments kept under the request id as their message
// id.
void PendingMessageStore::removeRow(const QString& sessionID, const QString& requestID)
{
    update(sessionID, [&](PendingSession& session) {
        session.optimisticRows.removeIf(
            [&](const PendingRow& row) { return row.requestID == requestID; });
        session.composeAttachments.remove(requestID);
    });
}

void PendingMessageStore::setDraft(const QString& sessionID, const QString& draft)
{
    update(sessionID, [&](PendingSession& session) { session.draft = draft; });
}

void PendingMessageStore::setQueue(const QString& sessionID, const QList<QueuedFollowUp>& queue)
{
    update(sessionID, [&](PendingSession& session) { session.queue = queue; });
}

void PendingMessageStore::setComposeAttachments(const QString& sessionID, const QString& messageID,
    const QList<ChatComposeAttachment>& attachments)
{
    update(sessionID, [&](PendingSession& session) {
        // An empty list removes the entry instead of storing it, so a message without attachments
        // leaves no trace in the record.
        if (attachments.isEmpty())
            session.composeAttachments.remove(messageID);
        else
            session.composeAttachments.insert(messageID, attachments);
    });
}

// Makes all changes of a send in one update, hence in one written record. A restart thus finds
// either the state before the send or the one after it, not a row recorded as sending while its
// follow-up is still queued or its text still in the draft.
void PendingMessageStore::recordSending(const QString& sessionID, const PendingRow& row,
    const QString& messageID, const std::optional<QList<QueuedFollowUp>>& queue, bool clearDraft)
{
    update(sessionID, [&](PendingSession& session) {
        session.optimisticRows.removeIf(
            [&](const PendingRow& existing) { return existing.requestID == row.requestID; });
        session.optimisticRows.append(row);
        if (!row.attachments.isEmpty())
            session.composeAttachments.insert(messageID, row.attachments);
        // No value leaves the queue alone, while an empty list empties it.
        if (queue)
            session.queue = *queue;
        if (clearDraft)
            session.draft.clear();
    });
}

void PendingMessageStore::moveComposeAttachments(
    const QString& sessionID, const QString& oldMessageID, const QString& newMessageID)
{
    update(sessionID, [&](PendingSession& session) {
        const auto it = session.composeAttachments.find(oldMessageID);
        if (it == session.composeAttachments.end())
            return;
        // The list is moved out first because erase invalidates the iterator. Erasing before
        // inserting also keeps the attachments when both ids are the same. Attachments already
        // under the new id are replaced.
        QList<ChatComposeAttachment> moved = std::move(*it);
        session.composeAttachments.erase(it);
        session.composeAttachments.insert(newMessageID, std::move(moved));
    });
}

// Drops rows that have been in the sending state for longer than ageSeconds, in memory and on
// disk, for sessions known from either. Failed and acknowledged rows stay, whatever their age.
void PendingMessageStore::purgeStaleSending(double ageSeconds)
{
    waitForWrites();
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    // Converted to milliseconds so that fractions count: 90.5 seconds puts the limit 90,500 ms
    // back. A row created exactly at the limit stays, as the comparison below is strict.
    const QDateTime limit = now.addMSecs(-qint64(ageSeconds * 1000.0));
    for (const QString& sessionID : knownSessionIDs()) {
        PendingSession session = recordFor(sessionID);

        QSet<QString> stale;
        for (const PendingRow& row : std::as_const(session.optimisticRows)) {
            if (row.status == SendStatus::sending && row.createdAt < limit)
                stale.insert(row.requestID);
        }
        // Nothing to write, but the record may just have been read from disk, so it is kept in
        // memory. Listeners get snapshotsChanged for it too.
        if (stale.isEmpty()) {
            store(sessionID, std::move(session));
            continue;
        }
        const qsizetype before = session.optimisticRows.size();
        session.optimisticRows.removeIf(
            [&](const PendingRow& row) { return stale.contains(row.requestID); });
        for (const QString& requestID : std::as_const(stale))
            session.composeAttachments.remove(requestID);
        const qsizetype removed = before - session.optimisticRows.size();
        store(sessionID, std::move(session));
        flush(sessionID);
        qCInfo(lcCorePendingMessageStore).noquote()
            << QStringLiteral("purged %1 stale sending entries from session %2 (cutoff age=%3s)")
                   .arg(removed)
                   .arg(sessionID)
                   .arg(qint64(ageSeconds));
    }
}

// Reads the session files into memory and returns what was read. A record already in memory is
// replaced by its file's, except an unsaved one, which stays as it is and is not in the result.
// Sessions come in no fixed order, since their ids are gathered in a set.
QList<PendingMessageStore::PendingSession> PendingMessageStore::loadAll()
{
    // Files still being written are read once they are whole.
    waitForWrites();
    QList<PendingSession> result;
    for (const QString& sessionID : knownSessionIDs()) {
        // A record its file could not take is newer than the file.
        if (m_unsaved.contains(sessionID))
            continue;
        auto loaded = loadFromDisk(sessionID);
        if (!loaded)
            continue;
        result.append(*loaded);
        store(sessionID, std::move(*loaded));
    }
    return result;
}

// The path the single-session setters share. The change works on a copy, so the stored record is
// untouched until it has finished. The signal goes out before the write is queued, and flush then
// takes whatever record is stored at that point.
void PendingMessageStore::update(
    const QString& sessionID, const std::function<void(PendingSession&)>& change)
{
    PendingSession session = recordFor(sessionID);
    change(session);
    store(sessionID, std::move(session));
    flush(sessionID);
    // A change is a good moment to retry the other failed records; this session is left out
    // because it was queued just above.
    writeAgain(m_unsaved.values(), sessionID);
}

// Falls back to the file when memory has no record. Without that, the first change to a session
// not loaded yet would overwrite its file with a record holding nothing but that change.
PendingMessageStore::PendingSession PendingMessageStore::recordFor(const QString& sessionID)
{
    if (const auto it = m_snapshots.constFind(sessionID); it != m_snapshots.cend())
        return *it;
    if (auto loaded = loadFromDisk(sessionID))
        return std::move(*loaded);
    PendingSession empty;
    empty.sessionID = sessionID;
    return empty;
}

// Changes memory only; a caller that altered the record must call flush afterwards. The signal
// comes after the insert, so listeners already see the new record.
void PendingMessageStore::store(const QString& sessionID, PendingSession session)
{
    m_snapshots.insert(sessionID, std::move(session));
    Q_EMIT snapshotsChanged(sessionID);
}

void PendingMessageStore::flush(const QString& sessionID)
{
    const auto it = m_snapshots.constFind(sessionID);
    if (it == m_snapshots.cend())
        return;
    // The record goes to the worker as a value: its texts and images are shared, not copied,
    // and the encoding (images inline) happens there too. The outcome comes back to this thread;
    // the store outlives the write, since it waits for its writes before it goes.
    const QString path = filePath(sessionID);
    // Numbers the writes of each session in the order asked for, so that an outcome can tell which
    // change it belongs to.
    const quint64 change = ++m_changes[sessionID];
    PendingRecordWriter::shared().write(
        path, [this, sessionID, path, change, rootPath = m_rootPath, record = *it] {
            const PendingWriteOutcome outcome = writePendingRecord(path, rootPath, record);
            QMetaObject::invokeMethod(
                this,
                [this, sessionID, change, outcome] {
                    // A write replaced before it ran has its outcome in this newer one's.
                    quint64& written = m_written[sessionID];
                    // The larger number is kept, so an outcome of an earlier change cannot move
                    // the count back.
                    written = std::max(written, change);
                    noteWriteOutcome(sessionID, outcome.written);
                    // The other records' files went with the folder.
                    if (outcome.madeFolder)
                        writeAgain(m_snapshots.keys(), sessionID);
                },
                Qt::QueuedConnection);
        });
}

// Sessions without a record in memory are passed over by flush.
void PendingMessageStore::writeAgain(const QList<QString>& sessionIDs, const QString& except)
{
    for (const QString& sessionID : sessionIDs) {
        if (sessionID != except)
            flush(sessionID);
    }
}

void PendingMessageStore::noteWriteOutcome(const QString& sessionID, bool written)
{
    const bool before = hasUnsavedRecords();
    if (written)
        m_unsaved.remove(sessionID);
    else
        m_unsaved.insert(sessionID);
    // Only the step between no unsaved record and some matters. A further failure while others are
    // unsaved neither restarts the timer, which would put off the next round, nor sends the signal
    // again.
    if (before == hasUnsavedRecords())
        return;
    if (hasUnsavedRecords())
        m_retry->start();
    else
        m_retry->stop();
    Q_EMIT unsavedRecordsChanged();
}

// Returns nullopt both for a missing file and for one that cannot be read or decoded; the latter
// is moved out of the way, so the next call finds no file. It waits for writes to this path first,
// so that a record still on its way is not missed.
std::optional<PendingMessageStore::PendingSession> PendingMessageStore::loadFromDisk(
    const QString& sessionID)
{
    const QString path = filePath(sessionID);
    PendingRecordWriter::shared().waitFor(path);
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw VorixError(file.errorString());
        return decode(file.readAll());
    } catch (const std::exception& error) {
        qCCritical(lcCorePendingMessageStore).noquote()
            << QStringLiteral("Failed to decode pending-sends for %1 — discarding: %2")
                   .arg(sessionID, describe(error));
        // Kept aside rather than deleted: what the user typed can still be recovered by hand.
        file.close();
        const QString aside = path + QStringLiteral(".corrupt");
        // QFile::rename does not overwrite, so an earlier copy has to go first; only the latest
        // one is kept for each session.
        QFile::remove(aside);
        // If moving aside fails, the file is deleted, or each later load would fail on it again.
        if (!QFile::rename(path, aside))
            QFile::remove(path);
        return std::nullopt;
    }
}

// Joins the sessions in memory with those that have a file, since either may lack the other: a
// record not written yet, or a file not loaded yet. Copies put aside and temporary files do not
// end in ".json" and are left out.
QStringList PendingMessageStore::knownSessionIDs() const
{
    QSet<QString> ids;
    for (auto it = m_snapshots.cbegin(); it != m_snapshots.cend(); ++it)
        ids.insert(it.key());
    const QDir folder(m_rootPath);
    // Hidden entries are skipped, so is the file of the empty session id (".json").
    const QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.startsWith(u'.') || !name.endsWith(QLatin1String(".json")))
            continue;
        // The name is decoded back into the session id, so ids with encoded characters are
        // found again under their own id.
        const QString stem = name.chopped(5);
        ids.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(stem.toUtf8())));
    }
    return QStringList(ids.cbegin(), ids.cend());
}

// Must stay in step with decode, which requires all five keys, so empty lists and an empty draft
// are written too. It runs on the writer's thread and may use nothing but its argument.
QByteArray PendingMessageStore::encode(const PendingSession& session)
{
    QJsonArray rows;
    for (const PendingRow& row : session.optimisticRows)
        rows.append(rowToJson(row));
    QJsonArray queue;
    for (const QueuedFollowUp& followUp : session.queue)
        queue.append(followUp.toJson());
    QJsonObject attachments;
    for (auto it = session.composeAttachments.cbegin(); it != session.composeAttachments.cend();
         ++it)
        attachments.insert(it.key(), attachmentsToJson(it.value()));
    const QJsonObject object {
        { QStringLiteral("sessionID"), session.sessionID },
        { QStringLiteral("optimisticRows"), rows },
        { QStringLiteral("draft"), session.draft },
        { QStringLiteral("queue"), queue },
        { QStringLiteral("composeAttachments"), attachments },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Throws instead of returning a partial record; loadFromDisk catches that and puts the file aside.
// Unknown keys are ignored.
PendingMessageStore::PendingSession PendingMessageStore::decode(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw VorixError(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    PendingSession session;
    session.sessionID = requiredString(object, "sessionID");
    for (const QJsonValue& row : requiredArray(object, "optimisticRows"))
        session.optimisticRows.append(rowFromJson(row));
    session.draft = requiredString(object, "draft");
    for (const QJsonValue& followUp : requiredArray(object, "queue")) {
        if (!followUp.isObject())
            throw VorixError(QStringLiteral("follow-up is not an object"));
        session.queue.append(QueuedFollowUp::fromJson(followUp.toObject()));
    }
    const QJsonValue attachments = object.value(QStringLiteral("composeAttachments"));
    if (!attachments.isObject())
        throw VorixError(QStringLiteral("\"composeAttachments\" is missing or not an object"));
    const QJsonObject map = attachments.toObject();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        session.composeAttachments.insert(
            it.key(), attachmentsFromJson(it.value(), "composeAttachments"));
    return session;
}
