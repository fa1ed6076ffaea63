#include "SidebarSessionActions.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Support/AsyncKit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

namespace SidebarSessionActions {

namespace {

// Runs one controller operation detached, holding the controller only by a guard.
void run(ChatController* controller, const QString& label,
    std::function<QCoro::Task<void>(ChatController*)> work)
{
    if (!controller)
        return;
    QPointer<ChatController> guard(controller);
    Vorix::startDetached(
        controller,
        [guard, work = std::move(work)]() -> QCoro::Task<void> {
            if (guard)
                co_await work(guard.data());
        },
        label);
}

} // namespace

void selectSession(ChatController* controller, const QString& sessionID)
{
    if (!controller)
        return;
    QPointer<ChatController> guard(controller);
    Vorix::startDetached(
        controller,
        [guard, sessionID]() -> QCoro::Task<void> {
            if (!guard)
                co_return;
            co_await guard->selectSession(sessionID);
            if (guard)
                guard->composerStore()->setComposerFocusToken(QUuid::createUuid());
        },
        QStringLiteral("sidebar.select"));
}

void rename(ChatController* controller, const QString& sessionID, const QString& title)
{
    run(controller, QStringLiteral("sidebar.rename"),
        [sessionID, title](ChatController* c) { return c->renameSession(sessionID, title); });
}

void setColorLabel(
    ChatController* controller, const QString& sessionID, std::optional<SessionColorLabel> label)
{
    run(controller, QStringLiteral("sidebar.color"), [sessionID, label](ChatController* c) {
        return c->setSessionColorLabel(sessionID, label);
    });
}

void setEmoji(ChatController* controller, const QString& sessionID, std::optional<QString> emoji)
{
    run(controller, QStringLiteral("sidebar.emoji"),
        [sessionID, emoji](ChatController* c) { return c->setSessionEmoji(sessionID, emoji); });
}

void toggleArchive(ChatController* controller, const QString& sessionID, bool isArchived)
{
    run(controller, QStringLiteral("sidebar.archive"), [sessionID, isArchived](ChatController* c) {
        return isArchived ? c->restoreSession(sessionID) : c->archiveSession(sessionID);
    });
}

void deleteSession(ChatController* controller, const QString& sessionID)
{
    run(controller, QStringLiteral("sidebar.delete"),
        [sessionID](ChatController* c) { return c->deleteSession(sessionID); });
}

void createSession(
    ChatController* controller, QObject* list, std::function<void()> whenDone, const QString& label)
{
    QPointer<ChatController> chat(controller);
    QPointer<QObject> owner(list);
    Vorix::startDetached(
        controller,
        [chat, owner, whenDone = std::move(whenDone)]() -> QCoro::Task<void> {
            if (chat) {
                const std::optional<ChatSessionSummary> created = co_await chat->createSession();
                // Typing goes on in the new session's composer.
                if (created && chat)
                    chat->composerStore()->setComposerFocusToken(QUuid::createUuid());
            }
            // The list may have been closed (and deleted) meanwhile.
            if (owner && whenDone)
                whenDone();
        },
        label);
}

void copySessionID(const QString& sessionID) { QGuiApplication::clipboard()->setText(sessionID); }

} // namespace SidebarSessionActions
