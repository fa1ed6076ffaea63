#include "ChatPaneBinding.h"

#include "Core/Auth/AuthController.h"

#include "ChatPaneModel.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/HeaderViewModel.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Support/AsyncKit.h"
#include "Support/UserDefaults.h"
#include "Support/UserDefaultsSaving.h"

#include <QPointer>

#include <memory>

namespace ChatPaneBinding {

namespace {

// `withMessages`: the store's messages replace the model's (else the model keeps its own, which
// the store's signals have kept equal).
void pushTranscript(ChatPaneModel* model, const TranscriptStore* store, bool withMessages = true)
{
    ChatPaneModel::Transcript transcript;
    // A list of the model's own, with room for the messages to come, copied now while the whole
    // list changes anyway (a session opened, older messages put in front). Shared with the
    // store, the next message sent or streamed would copy every message of the session.
    transcript.messages = withMessages ? TranscriptStore::withRoomToGrow(store->messages())
                                       : model->transcript().messages;
    transcript.isLoading = store->isLoading();
    transcript.hasMoreOlderMessages = store->hasMoreOlderMessages();
    transcript.isLoadingOlderMessages = store->isLoadingOlderMessages();
    transcript.localToolsAvailable = store->localToolsAvailable();
    transcript.lastError = store->lastErrorMessage();
    model->setTranscript(std::move(transcript));
}

void pushComposer(ChatPaneModel* model, const ChatController* controller)
{
    const ComposerStore* composer = controller->composerStore();
    const std::optional<QString>& session = controller->sessionListStore()->selectedSessionID();
    model->setDraft(composer->draft());
    model->setPendingAttachments(composer->pendingAttachments());
    model->setAttachmentError(composer->attachmentError());
    model->setStreaming(composer->isStreaming(session));
    model->setQueuedFollowUps(composer->followUpQueue(session));
}

} // namespace

void bind(ChatPaneModel* model, ChatController* controller, Vorix::UserDefaults* defaults)
{
    QPointer<ChatController> guard(controller);
    ComposerStore* composer = controller->composerStore();
    SessionListStore* sessions = controller->sessionListStore();

    // The transcript: the active store's signals, reconnected when another store becomes active.
    auto storeConnections = std::make_shared<QList<QMetaObject::Connection>>();
    auto follow = [model, guard, storeConnections] {
        for (const QMetaObject::Connection& connection : std::as_const(*storeConnections))
            QObject::disconnect(connection);
        storeConnections->clear();
        if (!guard)
            return;
        TranscriptStore* store = guard->activeTranscript();
        auto push = [model, store] { pushTranscript(model, store, false); };
        // One message edited or added at the end goes over alone: the model's list stays apart
        // from the store's, so neither copies a long session for a streamed delta.
        auto pushMessages = [model, store](qsizetype editedIndex) {
            const QList<ChatMessageDisplay>& messages = store->messages();
            const qsizetype shown = model->transcript().messages.size();
            const bool edited = messages.size() == shown;
            const bool appended = messages.size() == shown + 1 && editedIndex == shown;
            if (editedIndex >= 0 && editedIndex < messages.size() && (edited || appended))
                model->setMessage(editedIndex, messages[editedIndex]);
            else
                pushTranscript(model, store);
        };
        *storeConnections = {
            QObject::connect(store, &TranscriptStore::messagesChanged, model, pushMessages),
            QObject::connect(store, &TranscriptStore::lastErrorChanged, model, push),
            QObject::connect(store, &TranscriptStore::isLoadingChanged, model, push),
            QObject::connect(store, &TranscriptStore::hasMoreOlderMessagesChanged, model, push),
            QObject::connect(store, &TranscriptStore::isLoadingOlderMessagesChanged, model, push),
            QObject::connect(store, &TranscriptStore::localToolsAvailableChanged, model, push),
        };
        pushTranscript(model, store);
    };
    auto session = [model, guard] {
        if (!guard)
            return;
        const std::optional<QString>& selected = guard->sessionListStore()->selectedSessionID();
        model->setSession(selected, selected);
        pushComposer(model, guard);
    };
    QObject::connect(
        controller->registry(), &TranscriptStoreRegistry::activeSessionIDChanged, model, follow);
    QObject::connect(sessions, &SessionListStore::selectedSessionIDChanged, model, session);
    QObject::connect(sessions, &SessionListStore::modelSelectionChanged, model, [model, guard] {
        if (!guard)
            return;
        const ModelSelectionState& selection = guard->sessionListStore()->modelSelection();
        model->setModelDisplayNames(selection.modelDisplayNames);
        model->setModelSelection(selection);
    });
    // A model chosen in the header shows at once: the column changes the selection, and the
    // store takes it over.
    QObject::connect(model, &ChatPaneModel::modelSelectionChanged, sessions, [model, sessions] {
        if (sessions->modelSelection() != model->modelSelection())
            sessions->editModelSelection(
                [model](ModelSelectionState& selection) { selection = model->modelSelection(); });
    });
    QObject::connect(
        controller->headerViewModel(), &HeaderViewModel::titleChanged, model, [model, guard] {
            if (guard)
                model->setTitle(guard->headerViewModel()->title());
        });

    // The composer, both ways: the stores and the model each notify only on a real change, so
    // a value written by one side and echoed by the other stops there.
    auto composerIn = [model, guard] {
        if (guard)
            pushComposer(model, guard);
    };
    for (auto signal : { &ComposerStore::draftChanged, &ComposerStore::pendingAttachmentsChanged,
             &ComposerStore::attachmentErrorChanged, &ComposerStore::streamingSessionIDsChanged,
             &ComposerStore::queuedFollowUpsChanged })
        QObject::connect(composer, signal, model, composerIn);
    QObject::connect(composer, &ComposerStore::composerFocusTokenChanged, model,
        &ChatPaneModel::requestComposerFocus);
    QObject::connect(controller, &ChatController::shownSessionDeletedElsewhere, model,
        &ChatPaneModel::sessionDeletedElsewhere);
    QObject::connect(controller, &ChatController::otherSessionDeletedElsewhere, model,
        &ChatPaneModel::otherSessionDeletedElsewhere);
    QObject::connect(model, &ChatPaneModel::composerChanged, composer, [model, composer] {
        composer->setDraft(model->draft());
        composer->setPendingAttachments(model->pendingAttachments());
        composer->setAttachmentError(model->attachmentError());
    });

    // Actions.
    model->onLoadOlder = [guard] {
        if (guard)
            Vorix::startDetached(
                guard, [guard] { return guard->loadOlderMessages(50); }, QStringLiteral("older"));
    };
    model->onSend
        = [guard](QString text, QList<ChatComposeAttachment> attachments) -> QCoro::Task<void> {
        if (guard)
            co_await guard->sendDraft(std::move(text), std::move(attachments));
    };
    model->onCancelStream = [guard](QString sessionID) -> QCoro::Task<void> {
        if (guard)
            co_await guard->stopStreaming(sessionID);
    };
    model->onCancelQueuedFollowUp = [guard](QString sessionID, int index) {
        if (guard)
            guard->removeQueuedFollowUp(sessionID, index);
    };
    // The controller shows a failed cancel in the transcript's error notice itself.
    model->onCancelSubSession = [guard](QString sessionID) -> QCoro::Task<std::optional<QString>> {
        if (guard)
            co_await guard->cancelSessionRun(std::move(sessionID));
        co_return std::nullopt;
    };
    // Like every other way of opening a session, the composer takes the focus afterwards.
    model->onOpenSubSession = [guard](QString sessionID) -> QCoro::Task<void> {
        if (!guard)
            co_return;
        co_await guard->selectSession(std::move(sessionID));
        if (guard)
            guard->composerStore()->setComposerFocusToken(QUuid::createUuid());
    };
    model->composeAttachments = [guard](const QString& messageID) {
        return guard ? guard->activeTranscript()->composeAttachments(messageID)
                     : QList<ChatComposeAttachment> {};
    };

    // Whether what is typed survives a restart.
    PendingMessageStore* pending = controller->pendingStore();
    QPointer<Vorix::UserDefaultsSaving> settings = defaults ? defaults->saving() : nullptr;
    auto saving = [model, pending, settings] {
        model->setLocalSavingFailed(
            pending->hasUnsavedRecords() || (settings && settings->failed()));
    };
    QObject::connect(pending, &PendingMessageStore::unsavedRecordsChanged, model, saving);
    if (settings)
        QObject::connect(settings, &Vorix::UserDefaultsSaving::failedChanged, model, saving);
    saving();

    model->setTitle(controller->headerViewModel()->title());
    model->setModelDisplayNames(sessions->modelSelection().modelDisplayNames);
    model->setModelSelection(sessions->modelSelection());
    // A chat controller exists only for a signed-in user; whether the user is staff is the
    // authentication controller's to say (`setViewer`).
    model->setViewer(true, model->viewerIsStaff());
    session();
    follow();
}

void bindViewer(ChatPaneModel* model, AuthController* auth)
{
    if (!model || !auth)
        return;
    auto update
        = [model, auth] { model->setViewer(auth->state().authenticated, auth->state().isStaff); };
    update();
    QObject::connect(auth, &AuthController::stateChanged, model, update);
}

} // namespace ChatPaneBinding
