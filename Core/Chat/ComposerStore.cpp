/*
 * Holds the composer's state, signals its changes and saves the draft after a pause in typing. A
 * changed draft goes from setDraft to scheduleDraftSave, which replaces the waiting save with one
 * bound to the current store, session and text. That save is run by the timer or by
 * saveWaitingDraftNow, and whichever comes first takes it out of m_waitingSave, so it runs at most
 * once. The store and the active session must be set before the draft changes, otherwise no save
 * is scheduled.
 */
#include "ComposerStore.h"

#include "Core/Chat/PendingMessageStore.h"

#include <QTimer>

ComposerStore::ComposerStore(QString draft, QList<ChatComposeAttachment> pendingAttachments,
    std::optional<QString> attachmentError, QSet<QString> streamingSessionIDs,
    QMap<QString, QList<QueuedFollowUp>> queuedFollowUps, QUuid composerFocusToken, QObject* parent)
    : QObject(parent)
    , m_draft(std::move(draft))
    , m_pendingAttachments(std::move(pendingAttachments))
    , m_attachmentError(std::move(attachmentError))
    , m_streamingSessionIDs(std::move(streamingSessionIDs))
    , m_queuedFollowUps(std::move(queuedFollowUps))
    , m_composerFocusToken(composerFocusToken)
{
}

// Runs while the members and the child timer still exist; QObject's destructor deletes the timer
// afterwards.
ComposerStore::~ComposerStore() { saveWaitingDraftNow(); }

void ComposerStore::saveWaitingDraftNow()
{
    // The timer object stays after it has fired, so a non-null pointer alone does not mean that a
    // save is waiting.
    if (!m_draftSave || !m_draftSave->isActive())
        return;
    m_draftSave->stop();
    // Emptying the member before the call means that code reached from the save finds nothing left
    // to run.
    if (const auto save = std::exchange(m_waitingSave, {}))
        save();
}

PendingMessageStore* ComposerStore::pendingStore() const { return m_pendingStore; }

void ComposerStore::setPendingStore(PendingMessageStore* store)
{
    // A save already waiting keeps the store it was scheduled with.
    m_pendingStore = store;
    Q_EMIT pendingStoreChanged();
}

void ComposerStore::setActiveSessionIDForDraft(const std::optional<QString>& sessionID)
{
    const bool changed = sessionID != m_activeSessionIDForDraft;
    m_activeSessionIDForDraft = sessionID;
    if (changed)
        Q_EMIT activeSessionIDForDraftChanged();
}

void ComposerStore::setDraft(const QString& draft)
{
    // Compared before the assignment, which would make both sides equal; the signal comes after
    // it, so receivers read the new text.
    const bool changed = draft != m_draft;
    m_draft = draft;
    if (!changed)
        return;
    Q_EMIT draftChanged();
    scheduleDraftSave();
}

void ComposerStore::setPendingAttachments(const QList<ChatComposeAttachment>& attachments)
{
    const bool changed = attachments != m_pendingAttachments;
    m_pendingAttachments = attachments;
    if (changed)
        Q_EMIT pendingAttachmentsChanged();
}

void ComposerStore::editPendingAttachments(
    const std::function<void(QList<ChatComposeAttachment>&)>& edit)
{
    // The edit works on the live list, so no old value remains to compare with.
    edit(m_pendingAttachments);
    Q_EMIT pendingAttachmentsChanged();
}

void ComposerStore::setAttachmentError(const std::optional<QString>& error)
{
    const bool changed = error != m_attachmentError;
    m_attachmentError = error;
    if (changed)
        Q_EMIT attachmentErrorChanged();
}

void ComposerStore::setStreamingSessionIDs(const QSet<QString>& ids)
{
    const bool changed = ids != m_streamingSessionIDs;
    m_streamingSessionIDs = ids;
    if (changed)
        Q_EMIT streamingSessionIDsChanged();
}

void ComposerStore::editStreamingSessionIDs(const std::function<void(QSet<QString>&)>& edit)
{
    edit(m_streamingSessionIDs);
    Q_EMIT streamingSessionIDsChanged();
}

void ComposerStore::setQueuedFollowUps(const QMap<QString, QList<QueuedFollowUp>>& queues)
{
    const bool changed = queues != m_queuedFollowUps;
    m_queuedFollowUps = queues;
    if (changed)
        Q_EMIT queuedFollowUpsChanged();
}

void ComposerStore::editQueuedFollowUps(
    const std::function<void(QMap<QString, QList<QueuedFollowUp>>&)>& edit)
{
    edit(m_queuedFollowUps);
    Q_EMIT queuedFollowUpsChanged();
}

void ComposerStore::setComposerFocusToken(const QUuid& token)
{
    const bool changed = token != m_composerFocusToken;
    m_composerFocusToken = token;
    if (changed)
        Q_EMIT composerFocusTokenChanged();
}

bool ComposerStore::isStreaming(const std::optional<QString>& sessionID) const
{
    return sessionID && m_streamingSessionIDs.contains(*sessionID);
}

QList<QueuedFollowUp> ComposerStore::followUpQueue(const std::optional<QString>& sessionID) const
{
    if (!sessionID)
        return {};
    // An unknown session gives an empty list, and the lookup adds no entry to the map.
    return m_queuedFollowUps.value(*sessionID);
}

// A fresh random UUID differs from the current token, so the setter's change check lets the signal
// through.
void ComposerStore::refreshFocus() { setComposerFocusToken(QUuid::createUuid()); }

bool ComposerStore::isDraftSaveWaiting() const { return m_draftSave && m_draftSave->isActive(); }

// Takes effect at the next scheduling; a timer already running keeps its interval.
void ComposerStore::setDraftSaveDelay(int milliseconds) { m_draftSaveDelay = milliseconds; }

void ComposerStore::scheduleDraftSave()
{
    // The older save is dropped before the early return below, so no save waits when there is no
    // store or session. With the 500 ms delay, typing "a" at 0 ms and "ab" at 300 ms gives one
    // write of "ab" at about 800 ms.
    m_waitingSave = {};
    if (m_draftSave) {
        m_draftSave->stop();
        // Deferred deletion keeps the timer alive until control is back in the event loop, so this
        // may be reached from its own timeout.
        m_draftSave->deleteLater();
        m_draftSave = nullptr;
    }
    if (!m_pendingStore || !m_activeSessionIDForDraft)
        return;
    // The save keeps the store, the session and the text of this moment: a later change of the
    // active session does not redirect it.
    QPointer<PendingMessageStore> store = m_pendingStore;
    const QString sessionID = *m_activeSessionIDForDraft;
    const QString text = m_draft;
    m_draftSave = new QTimer(this);
    m_draftSave->setSingleShot(true);
    m_draftSave->setInterval(m_draftSaveDelay);
    // The captured QPointer turns null if the store is destroyed first, and the save then does
    // nothing.
    m_waitingSave = [store, sessionID, text] {
        if (store)
            store->setDraft(sessionID, text);
    };
    connect(m_draftSave, &QTimer::timeout, this, [this] {
        if (const auto save = std::exchange(m_waitingSave, {}))
            save();
    });
    m_draftSave->start();
    // Sent when a new save starts waiting, not when one is cancelled or has run.
    Q_EMIT draftDebounceTaskChanged();
}
