#pragma once

#include "Core/Chat/QueuedFollowUp.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class PendingMessageStore;
class QTimer;

// What the chat composer shows and edits: the draft, the images attached and not yet sent, an
// attachment error, the sessions whose reply is streaming, the follow-ups queued per session and
// a token whose change asks the text field to take the focus. Plain writes notify only on a real
// change; the `edit…` operations always notify. 500 ms after the last real change of the draft,
// the text is saved into the pending record of the session it was typed in.
class ComposerStore : public QObject
{
    Q_OBJECT
public:
    explicit ComposerStore(QString draft = {}, QList<ChatComposeAttachment> pendingAttachments = {},
        std::optional<QString> attachmentError = std::nullopt,
        QSet<QString> streamingSessionIDs = {},
        QMap<QString, QList<QueuedFollowUp>> queuedFollowUps = {},
        QUuid composerFocusToken = QUuid::createUuid(), QObject* parent = nullptr);
    ~ComposerStore() override;

    PendingMessageStore* pendingStore() const;
    // Always notifies.
    void setPendingStore(PendingMessageStore* store);

    const std::optional<QString>& activeSessionIDForDraft() const
    {
        return m_activeSessionIDForDraft;
    }
    void setActiveSessionIDForDraft(const std::optional<QString>& sessionID);

    const QString& draft() const { return m_draft; }
    // A real change notifies and schedules the draft save.
    void setDraft(const QString& draft);

    const QList<ChatComposeAttachment>& pendingAttachments() const { return m_pendingAttachments; }
    void setPendingAttachments(const QList<ChatComposeAttachment>& attachments);
    void editPendingAttachments(const std::function<void(QList<ChatComposeAttachment>&)>& edit);

    const std::optional<QString>& attachmentError() const { return m_attachmentError; }
    void setAttachmentError(const std::optional<QString>& error);

    const QSet<QString>& streamingSessionIDs() const { return m_streamingSessionIDs; }
    void setStreamingSessionIDs(const QSet<QString>& ids);
    void editStreamingSessionIDs(const std::function<void(QSet<QString>&)>& edit);

    const QMap<QString, QList<QueuedFollowUp>>& queuedFollowUps() const
    {
        return m_queuedFollowUps;
    }
    void setQueuedFollowUps(const QMap<QString, QList<QueuedFollowUp>>& queues);
    void editQueuedFollowUps(
        const std::function<void(QMap<QString, QList<QueuedFollowUp>>&)>& edit);

    const QUuid& composerFocusToken() const { return m_composerFocusToken; }
    void setComposerFocusToken(const QUuid& token);

    bool isStreaming(const std::optional<QString>& sessionID) const;
    bool isAnySessionStreaming() const { return !m_streamingSessionIDs.isEmpty(); }
    QList<QueuedFollowUp> followUpQueue(const std::optional<QString>& sessionID) const;
    // A new token: asks the composer's text field to take the focus.
    void refreshFocus();

    // Whether a draft save is waiting for its 500 ms.
    bool isDraftSaveWaiting() const;
    // The wait before a draft is saved (500 ms; tests may shorten it).
    void setDraftSaveDelay(int milliseconds);
    // Cancels the waiting save and schedules one of the current draft, as after a change.
    void scheduleDraftSave();
    // Runs a waiting save now (the application is going away; what was typed must not be lost).
    void saveWaitingDraftNow();

Q_SIGNALS:
    void pendingStoreChanged();
    void activeSessionIDForDraftChanged();
    void draftDebounceTaskChanged();
    void draftChanged();
    void pendingAttachmentsChanged();
    void attachmentErrorChanged();
    void streamingSessionIDsChanged();
    void queuedFollowUpsChanged();
    void composerFocusTokenChanged();

private:
    QPointer<PendingMessageStore> m_pendingStore;
    std::optional<QString> m_activeSessionIDForDraft;
    // The waiting save: its own timer, so a cancelled save can never write.
    QTimer* m_draftSave = nullptr;
    std::function<void()> m_waitingSave;
    int m_draftSaveDelay = 500;
    QString m_draft;
    QList<ChatComposeAttachment> m_pendingAttachments;
    std::optional<QString> m_attachmentError;
    QSet<QString> m_streamingSessionIDs;
    QMap<QString, QList<QueuedFollowUp>> m_queuedFollowUps;
    QUuid m_composerFocusToken;
};
