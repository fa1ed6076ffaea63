// Sending from the chat controller: the optimistic message and its unsent row, queued
// follow-ups, the three ways of getting a reply, stopping.
#include "ChatController.h"

#include "Core/Chat/ChatStreamingService.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/PendingMessageStore.h"

QCoro::Task<void> ChatController::sendDraft(QString, QList<ChatComposeAttachment>) { co_return; }

QCoro::Task<void> ChatController::send(
    QString, QList<ChatComposeAttachment>, std::optional<QString>)
{
    co_return;
}

QCoro::Task<void> ChatController::stopStreaming(QString) { co_return; }

void ChatController::removeQueuedFollowUp(const QString&, qsizetype) { }

void ChatController::clearStreaming(const QString&) { }

void ChatController::sendNextFollowUp(const QString&) { }
