// Sending from the chat controller: the optimistic message and its unsent row, queued
// follow-ups, the three ways of getting a reply, the streamed reply's end, stopping.
#include "ChatController.h"

#include "API/Generated/Schemas.h"
#include "Core/Chat/AgentResponseMapper.h"
#include "Core/Chat/ChatBackendProtocols.h"
#include "Core/Chat/ChatStreamTexts.h"
#include "Core/Chat/ChatStreamingService.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/StreamingReply.h"
#include "Core/Chat/StreamingReplyBatcher.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/AsyncKit.h"
#include "Support/VorixError.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {

QString upperUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

ChatMessageDisplay plainMessage(QString id, ChatRole role, QString body)
{
    ChatMessageDisplay message;
    message.id = std::move(id);
    message.role = role;
    message.body = std::move(body);
    message.createdAt = QDateTime::currentDateTimeUtc();
    return message;
}

// Returns once the file of the session's record holds its changes up to now: a message is on
// record as going out before its request leaves, so a crash after that never sends it again.
// A write that fails ends the wait too: the user is told then that unsent work would not survive
// a restart, and the message still goes out.
QCoro::Task<void> recordedOnDisk(
    QPointer<PendingMessageStore> store, QString sessionID, Vorix::CancelToken cancel)
{
    if (!store)
        co_return;
    const quint64 changes = store->changeCount(sessionID);
    while (store && !store->hasWritten(sessionID, changes))
        co_await Vorix::sleepFor(std::chrono::milliseconds(2), cancel);
}

} // namespace

// One streamed reply: everything its task needs, bound to the transcript of the session it was
// sent from, whatever is selected while it runs.
struct ChatReplyRun
{
    QPointer<TranscriptStore> store;
    QString pendingSessionID;
    QString trimmedText;
    QList<ChatComposeAttachment> attachments;
    std::optional<QString> sessionID;
    QString streamingMessageID;
    QString sendKey;
    QString requestID;
    std::shared_ptr<AgentStreaming> streamAPI;
    quint64 taskID = 0;
};

QCoro::Task<void> ChatController::sendDraft(QString text, QList<ChatComposeAttachment> attachments)
{
    co_await send(text, attachments, m_sessionListStore->selectedSessionID());
}

QCoro::Task<void> ChatController::send(
    QString text, QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID)
{
    co_await sendMessage(std::move(text), std::move(attachments), std::move(sessionID), true);
}

QCoro::Task<void> ChatController::sendMessage(QString text,
    QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID, bool fromComposer)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && attachments.isEmpty())
        co_return;
    const QString body = trimmed.isEmpty() ? QStringLiteral("[image]") : trimmed;

    if (sessionID) {
        // The shown transcript follows the selection only: a follow-up of a session that is not
        // selected goes to that session's store without taking over the chat pane.
        if (m_registry->activeSessionID() != *sessionID
            && m_sessionListStore->selectedSessionID() == sessionID)
            m_registry->activate(*sessionID);
        if (m_composerStore->streamingSessionIDs().contains(*sessionID)
            || m_followUpsStarting.contains(*sessionID)) {
            QueuedFollowUp followUp { trimmed, attachments, QDateTime::currentDateTimeUtc() };
            m_composerStore->editQueuedFollowUps([&](QMap<QString, QList<QueuedFollowUp>>& queues) {
                // A follow-up that found its key busy again stays ahead of those queued after it.
                if (fromComposer)
                    queues[*sessionID].append(followUp);
                else
                    queues[*sessionID].prepend(followUp);
            });
            storeQueue(*sessionID);
            if (fromComposer) {
                m_composerStore->setDraft(QString());
                m_composerStore->setPendingAttachments({});
                m_composerStore->setAttachmentError(std::nullopt);
            }
            co_return;
        }
    }
    const QString sendKey = sessionID.value_or(noSessionKey);
    if (fromComposer)
        m_composerStore->setDraft(QString());

    // The store of the session the message goes to, for the whole life of its reply.
    TranscriptStore* store = sessionID ? m_registry->store(*sessionID) : activeTranscript();
    const QString optimisticID = QStringLiteral("stream_") + upperUUID();
    const QString requestID = QStringLiteral("msg_") + upperUUID().toLower();
    ChatMessageDisplay optimistic = plainMessage(optimisticID, ChatRole::user, body);
    optimistic.requestID = requestID;
    // A message just sent is the newest: on a clock behind the backend's, its own time would put
    // it above what the backend stamped a moment ago. The backend's copy brings its real time.
    if (!store->messages().isEmpty())
        optimistic.createdAt = std::max(optimistic.createdAt, store->messages().last().createdAt);
    store->appendMessage(optimistic);

    // On record as going out, with what it was taken from (the queue it led, the draft), in one
    // write; the request leaves once that write is done.
    const QString pendingSessionID = sessionID.value_or(store->sessionID());
    std::optional<QList<QueuedFollowUp>> queueLeft;
    if (!fromComposer && sessionID)
        queueLeft = storedQueue(*sessionID);
    m_pendingStore->recordSending(pendingSessionID,
        PendingMessageStore::PendingRow { requestID, body, attachments, optimistic.createdAt,
            PendingMessageStore::SendStatus::sending, std::nullopt },
        optimisticID, queueLeft, fromComposer);

    const QString modelLabel = m_sessionListStore->modelSelection().mainChatModelLabel;
    if (m_prefersStreaming && m_streamAPI) {
        auto run = std::make_shared<ChatReplyRun>();
        run->store = store;
        run->pendingSessionID = pendingSessionID;
        run->trimmedText = trimmed;
        run->attachments = attachments;
        run->sessionID = sessionID;
        run->streamingMessageID = QStringLiteral("stream_") + upperUUID();
        run->sendKey = sendKey;
        run->requestID = requestID;
        run->streamAPI = m_streamAPI;
        ChatMessageDisplay streaming
            = plainMessage(run->streamingMessageID, ChatRole::assistant, QString());
        // The question it answers: the reply stays under it wherever the stored question lands.
        streaming.requestID = requestID;
        streaming.modelName = modelLabel;
        streaming.isStreaming = true;
        streaming.streamingPhase = StreamingPhase::thinking;
        store->appendMessage(streaming);
        m_composerStore->editStreamingSessionIDs([&](QSet<QString>& ids) { ids.insert(sendKey); });
        QPointer<ChatController> self(this);
        m_streamingService->start(
            sendKey, [self, run](Vorix::CancelToken cancel) -> QCoro::Task<void> {
                if (!self)
                    co_return;
                co_await self->runStreamedReply(run, cancel);
            });
        co_return;
    }

    if (!m_agentAPI) {
        ChatMessageDisplay echo = plainMessage(
            upperUUID(), ChatRole::assistant, QStringLiteral("Echo placeholder: ") + trimmed);
        echo.modelName = modelLabel;
        store->appendMessage(echo);
        co_return;
    }

    m_composerStore->editStreamingSessionIDs([&](QSet<QString>& ids) { ids.insert(sendKey); });
    QPointer<ChatController> self(this);
    QPointer<TranscriptStore> boundStore(store);
    std::optional<AgentMessageReply> reply;
    std::optional<UserErrorMessage> failure;
    try {
        co_await recordedOnDisk(m_pendingStore, pendingSessionID, m_lifetime);
        if (!self)
            co_return;
        if (!attachments.isEmpty() && m_multimodalAPI) {
            const std::shared_ptr<MultimodalMessaging> api = m_multimodalAPI;
            reply = co_await api->sendMultimodalMessage(body, attachments, false, requestID);
        } else {
            const std::shared_ptr<AgentMessaging> api = m_agentAPI;
            reply = co_await api->sendMessage(body, false, requestID);
        }
    } catch (const std::exception& error) {
        failure = UserErrorText::explain(error);
    }
    if (!self)
        co_return;
    const bool stillSelected = m_sessionListStore->selectedSessionID() == sessionID;
    if (failure) {
        // What is stored and the notice row are worded now; the transcript's error follows the
        // language.
        const QString failureText = failure->text();
        m_pendingStore->markFailed(pendingSessionID, requestID, failureText);
        // The notice goes to the session's own transcript, shown or not, so the user finds it
        // there on coming back.
        if (boundStore) {
            if (stillSelected)
                boundStore->setTransientError(*failure, true);
            const ChatMessageDisplay notice = sendFailureNotice(requestID,
                UserErrorText::actionFailed(VorixL10n::Key::chatFailedSend, failureText),
                QDateTime::currentDateTimeUtc());
            boundStore->appendMessage(notice);
        }
    } else if (stillSelected && boundStore) {
        const ChatMessageDisplay answer = AgentResponseMapper::assistantMessage(*reply);
        boundStore->appendMessage(answer);
        boundStore->setLastError(std::nullopt);
    }
    clearStreaming(sendKey);
    // What was queued while this reply was awaited goes out now, as after a streamed reply.
    sendNextFollowUp(sendKey);
}

QCoro::Task<void> ChatController::runStreamedReply(
    std::shared_ptr<ChatReplyRun> run, Vorix::CancelToken cancel)
{
    QPointer<ChatController> self(this);
    if (const auto handle = m_streamingService->task(run->sendKey))
        run->taskID = handle->id;
    bool recorded = true;
    try {
        co_await recordedOnDisk(m_pendingStore, run->pendingSessionID, cancel);
    } catch (const Vorix::CancelledError&) {
        recorded = false;
    }
    if (!self)
        co_return;
    if (!recorded || cancel.isCancelled()) {
        // Stopped before it left: it was never sent, and says so after a restart too.
        m_pendingStore->markFailed(run->pendingSessionID, run->requestID,
            VorixL10n::text(VorixL10n::Key::chatFailedNotSent));
        finishStreamedReply(*run);
        co_return;
    }
    auto stream = run->streamAPI->streamMessage(
        run->trimmedText, run->attachments, run->sessionID, false, run->requestID, cancel);
    std::exception_ptr failure;
    // What arrives together is applied together, once a frame (StreamingReplyBatcher).
    StreamingReplyBatcher batches(run->store, run->streamingMessageID);
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            if (!self || cancel.isCancelled())
                break;
            const Vorix::ChatStreamEvent event = *it;
            batches.add(event);
            if (event.type == QLatin1String("done")) {
                batches.flush();
                if (run->store) {
                    const QString message = event.payload.value(QStringLiteral("message"));
                    if (!message.isEmpty())
                        StreamingReply::replaceStreamingBody(
                            *run->store, message, run->streamingMessageID);
                    StreamingReply::finishStreamingMessage(*run->store, run->streamingMessageID);
                    StreamingReply::removeDuplicateStreamingMessage(
                        *run->store, run->streamingMessageID);
                }
                break;
            }
            if (event.type == QLatin1String("error")) {
                failure = std::make_exception_ptr(
                    ChatStreamError(event.errorText().value_or(QStringLiteral("stream_error"))));
                break;
            }
            // Events already read (a reply waiting whole in the connection) are read on across
            // turns of the event loop.
            if (batches.owesTurn()) {
                co_await Vorix::nextTurn();
                if (!self || cancel.isCancelled())
                    break;
            }
            co_await ++it;
        }
    } catch (const Vorix::CancelledError&) {
        // A stopped reply ends like a stream that ended.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // What was read before the end, a stop or a failure shows, as it did read event by event.
    batches.flush();
    const bool selected = m_sessionListStore->selectedSessionID() == run->sessionID;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            const UserErrorMessage reason = UserErrorText::explain(error);
            m_pendingStore->markFailed(run->pendingSessionID, run->requestID, reason.text());
            // The reply's place in its own session's transcript, shown or not, becomes the
            // failure notice, so the user finds it there on coming back.
            if (run->store) {
                if (selected)
                    run->store->setTransientError(reason, true);
                const qsizetype index = run->store->indexOfMessage(run->streamingMessageID);
                if (index >= 0 && run->store->messages()[index].body.isEmpty()) {
                    const QString friendly = ChatStreamTexts::streamErrorText(error);
                    run->store->editMessage(index, [&](ChatMessageDisplay& m) {
                        m.body = friendly;
                        m.role = ChatRole::system;
                    });
                }
            }
        }
    } else if (selected && run->store) {
        run->store->setLastError(std::nullopt);
    }
    finishStreamedReply(*run);
}

void ChatController::finishStreamedReply(const ChatReplyRun& run)
{
    if (run.store)
        StreamingReply::finishStreamingMessage(*run.store, run.streamingMessageID);
    // A newer reply took over the key (a second send without a session): the streaming state and
    // the queue are its to settle.
    const auto current = m_streamingService->task(run.sendKey);
    if (current && current->id != run.taskID)
        return;
    clearStreaming(run.sendKey);
    sendNextFollowUp(run.sendKey);
}

void ChatController::clearStreaming(const QString& sendKey)
{
    m_composerStore->editStreamingSessionIDs([&](QSet<QString>& ids) { ids.remove(sendKey); });
}

void ChatController::sendNextFollowUp(const QString& sendKey)
{
    QList<QueuedFollowUp> queue = m_composerStore->followUpQueue(sendKey);
    if (queue.isEmpty())
        return;
    const QueuedFollowUp next = queue.takeFirst();
    m_composerStore->editQueuedFollowUps([&](QMap<QString, QList<QueuedFollowUp>>& queues) {
        if (queue.isEmpty())
            queues.remove(sendKey);
        else
            queues.insert(sendKey, queue);
    });
    const std::optional<QString> sessionID
        = sendKey == noSessionKey ? std::nullopt : std::optional<QString>(sendKey);
    // Sent from a fresh turn of the event loop, once this reply has fully ended; a message sent
    // to the key meanwhile queues behind it. The file keeps it first in the queue until its send
    // records it as going out, in the same write.
    m_followUpsStarting.insert(sendKey, next);
    QTimer::singleShot(0, this, [this, next, sessionID, sendKey] {
        m_followUpsStarting.remove(sendKey);
        if (m_deletedSessionIDs.contains(sendKey))
            return;
        Vorix::startDetached(
            this,
            [this, next, sessionID] {
                return sendMessage(next.body, next.attachments, sessionID, false);
            },
            QStringLiteral("follow-up"));
    });
}

void ChatController::resumeFollowUps(const QString& sendKey)
{
    if (m_composerStore->streamingSessionIDs().contains(sendKey)
        || m_followUpsStarting.contains(sendKey))
        return;
    sendNextFollowUp(sendKey);
}

void ChatController::resumeRestoredQueues()
{
    QStringList restored;
    for (auto it = m_pendingStore->snapshots().cbegin(); it != m_pendingStore->snapshots().cend();
         ++it) {
        // A queue already in the composer, or whose first follow-up is on its way out (still
        // first on record until its send records it), is not restored a second time.
        if (!it->queue.isEmpty() && it.key() != noSessionKey
            && !m_composerStore->queuedFollowUps().contains(it.key())
            && !m_followUpsStarting.contains(it.key()))
            restored.append(it.key());
    }
    for (const QString& sessionID : std::as_const(restored)) {
        const QList<QueuedFollowUp> queue = m_pendingStore->snapshot(sessionID).queue;
        m_composerStore->editQueuedFollowUps(
            [&](QMap<QString, QList<QueuedFollowUp>>& queues) { queues.insert(sessionID, queue); });
        resumeFollowUps(sessionID);
    }
}

QCoro::Task<void> ChatController::stopStreaming(QString sendKey)
{
    // A follow-up already on its way out started a reply of its own, which this stop is not
    // about; the rest of the queue is dropped.
    const QList<QueuedFollowUp> dropped = takeQueue(sendKey, false);
    m_streamingService->cancel(sendKey);
    giveBackFollowUps(sendKey, dropped);
    co_return;
}

QList<QueuedFollowUp> ChatController::takeQueue(const QString& sendKey, bool withOneOnItsWay)
{
    QList<QueuedFollowUp> taken = m_composerStore->followUpQueue(sendKey);
    const bool onItsWay = m_followUpsStarting.contains(sendKey);
    // A queue on record that was never brought into the composer (its session not opened since
    // the launch) is the same queue.
    if (taken.isEmpty() && !onItsWay && sendKey != noSessionKey
        && !m_composerStore->queuedFollowUps().contains(sendKey))
        taken = m_pendingStore->snapshot(sendKey).queue;
    if (onItsWay && withOneOnItsWay)
        taken.prepend(m_followUpsStarting.take(sendKey));
    m_composerStore->editQueuedFollowUps(
        [&](QMap<QString, QList<QueuedFollowUp>>& queues) { queues.remove(sendKey); });
    storeQueue(sendKey);
    return taken;
}

QList<QueuedFollowUp> ChatController::endDeletedSession(const QString& sessionID)
{
    m_deletedSessionIDs.insert(sessionID);
    // The follow-up on its way out is held back too: nothing goes out to the session now.
    const QList<QueuedFollowUp> dropped = takeQueue(sessionID, true);
    m_streamingService->cancel(sessionID);
    return dropped;
}

QList<std::pair<QString, QList<QueuedFollowUp>>> ChatController::endVanishedSessions(
    const QList<ChatSessionSummary>& listed)
{
    QSet<QString> ids;
    for (const ChatSessionSummary& session : listed)
        ids.insert(session.id);
    QList<std::pair<QString, QList<QueuedFollowUp>>> ended;
    for (const ChatSessionSummary& session : m_sessionListStore->sessions()) {
        if (ids.contains(session.id) || m_deletedSessionIDs.contains(session.id))
            continue;
        const bool shown = m_sessionListStore->selectedSessionID() == session.id;
        const PendingMessageStore::PendingSession stored = m_pendingStore->snapshot(session.id);
        if (shown || m_composerStore->isStreaming(session.id) || !storedQueue(session.id).isEmpty()
            || !stored.queue.isEmpty() || !stored.draft.trimmed().isEmpty()) {
            ended.append({ session.id, endDeletedSession(session.id) });
            takeDeletedSessionDraft(session.id, ended.last().second);
        }
    }
    return ended;
}

void ChatController::takeDeletedSessionDraft(
    const QString& sessionID, QList<QueuedFollowUp>& unsent)
{
    if (m_deletingHere.contains(sessionID))
        return;
    QString title;
    if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0)
        title = m_sessionListStore->sessions()[index].title.value_or(QString());
    const auto givesBack = [&unsent] {
        return std::any_of(unsent.cbegin(), unsent.cend(), [](const QueuedFollowUp& f) {
            return !f.body.trimmed().isEmpty() || !f.attachments.isEmpty();
        });
    };
    if (m_sessionListStore->selectedSessionID() != sessionID) {
        // A session in the list, not shown: what was typed in it waits in its stored draft,
        // which would stay filed under the gone session. It goes with its unsent follow-ups to
        // the composer shown, and the user is told, as for the session shown.
        const QString stored = m_pendingStore->snapshot(sessionID).draft;
        if (!stored.trimmed().isEmpty()) {
            unsent.prepend({ stored, {}, QDateTime::currentDateTimeUtc() });
            m_pendingStore->setDraft(sessionID, QString());
        }
        if (givesBack())
            Q_EMIT otherSessionDeletedElsewhere(title);
        return;
    }
    if (m_composerStore->activeSessionIDForDraft() == sessionID) {
        const QString typed = m_composerStore->draft();
        // Out of the composer and out of the gone session's record at once: the selection that
        // follows would file it under the deleted session, where nobody finds it again, and keys
        // typed meanwhile must not add to it there.
        m_composerStore->setDraft(QString());
        if (!typed.trimmed().isEmpty())
            unsent.append({ typed, {}, QDateTime::currentDateTimeUtc() });
    }
    m_pendingStore->setDraft(sessionID, QString());
    Q_EMIT shownSessionDeletedElsewhere(title, givesBack());
}

void ChatController::giveBackFollowUps(
    const QString& sendKey, const QList<QueuedFollowUp>& followUps)
{
    QStringList texts;
    QList<ChatComposeAttachment> images;
    for (const QueuedFollowUp& followUp : followUps) {
        if (!followUp.body.trimmed().isEmpty())
            texts.append(followUp.body);
        images.append(followUp.attachments);
    }
    if (texts.isEmpty() && images.isEmpty())
        return;
    const QString given = texts.join(QStringLiteral("\n\n"));
    const auto joined = [&](const QString& typed) {
        if (given.isEmpty())
            return typed;
        if (typed.trimmed().isEmpty())
            return given;
        return typed + QStringLiteral("\n\n") + given;
    };
    const std::optional<QString> shown = m_composerStore->activeSessionIDForDraft();
    const bool keyShown = sendKey == noSessionKey ? !shown : shown == sendKey;
    const bool deleted = m_deletedSessionIDs.contains(sendKey);
    if (keyShown || deleted) {
        m_composerStore->setDraft(joined(m_composerStore->draft()));
        if (!images.isEmpty())
            m_composerStore->editPendingAttachments(
                [&](QList<ChatComposeAttachment>& pending) { pending.append(images); });
        // The user's own stop brings the keyboard to the text; a deletion seen from elsewhere
        // leaves the focus where it is.
        if (!deleted)
            m_composerStore->refreshFocus();
        return;
    }
    // Another session's stop: its draft keeps the text until it is opened.
    m_pendingStore->setDraft(sendKey, joined(m_pendingStore->snapshot(sendKey).draft));
}

void ChatController::removeQueuedFollowUp(const QString& sendKey, qsizetype index)
{
    if (!m_composerStore->queuedFollowUps().contains(sendKey))
        return;
    QList<QueuedFollowUp> queue = m_composerStore->followUpQueue(sendKey);
    if (index < 0 || index >= queue.size())
        return;
    queue.removeAt(index);
    m_composerStore->editQueuedFollowUps([&](QMap<QString, QList<QueuedFollowUp>>& queues) {
        if (queue.isEmpty())
            queues.remove(sendKey);
        else
            queues.insert(sendKey, queue);
    });
    storeQueue(sendKey);
}

QList<QueuedFollowUp> ChatController::storedQueue(const QString& sendKey) const
{
    QList<QueuedFollowUp> queue = m_composerStore->followUpQueue(sendKey);
    if (const auto taken = m_followUpsStarting.constFind(sendKey);
        taken != m_followUpsStarting.cend())
        queue.prepend(*taken);
    return queue;
}

void ChatController::storeQueue(const QString& sendKey)
{
    if (sendKey != noSessionKey)
        m_pendingStore->setQueue(sendKey, storedQueue(sendKey));
}
