/*
 * Turns a choice made in a session list into a detached coroutine on the chat controller. The
 * changes to an existing session go through run, which records a key in a dynamic property of the
 * controller, starts the task and leaves it to a destructor inside the task to take the key out
 * again; isOnItsWay reads that same property. Selecting and creating a session keep no such record
 * and hand the keyboard to the composer afterwards. Pointers needed after a co_await are
 * QPointers, tested again before use.
 */
#include "SidebarSessionActions.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Support/AsyncKit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QUuid>

namespace SidebarSessionActions {

namespace {

// The controller's property that holds the changes on their way, as "change/session" keys.
constexpr const char* onTheirWayProperty = "vorixSessionChangesOnTheirWay";

// The number comes first and holds no slash, so two different pairs cannot share a key, whatever
// the id contains: renaming session "a/b" gives "0/a/b".
QString keyOf(Change change, const QString& sessionID)
{
    return QString::number(int(change)) + u'/' + sessionID;
}

// A property hands out a copy, so the list is read, edited and written back. Nothing locks these
// steps: calls have to stay on the controller's thread.
void mark(QObject* controller, const QString& key, bool onItsWay)
{
    QStringList keys = controller->property(onTheirWayProperty).toStringList();
    if (onItsWay)
        keys.append(key);
    else
        keys.removeOne(key);
    controller->setProperty(onTheirWayProperty, keys);
}

// The change ends with its task, however the task ends.
struct Ending
{
    QPointer<ChatController> controller;
    QString key;
    // Runs on a normal return and on an exception alike. When the controller is gone its property
    // went with it, so there is nothing to take out.
    ~Ending()
    {
        if (controller)
            mark(controller, key, false);
    }
};

// Runs one controller operation detached, holding the controller only by a guard; nothing when
// the same change to the same session is on its way.
void run(ChatController* controller, Change change, const QString& sessionID, const QString& label,
    std::function<QCoro::Task<void>(ChatController*)> work)
{
    if (!controller || isOnItsWay(controller, change, sessionID))
        return;
    const QString key = keyOf(change, sessionID);
    // Marked before the start: if the task finished inside startDetached, marking afterwards would
    // leave a key that nothing takes out.
    mark(controller, key, true);
    QPointer<ChatController> guard(controller);
    Vorix::startDetached(
        controller,
        [guard, key, work = std::move(work)]() -> QCoro::Task<void> {
            // Lives in the coroutine's frame across the co_await, so the key stays recorded while
            // the work is suspended.
            const Ending ending { guard, key };
            if (guard)
                co_await work(guard.data());
        },
        label);
}

} // namespace

// False for a null controller; a property that was never set reads as an empty list.
bool isOnItsWay(ChatController* controller, Change change, const QString& sessionID)
{
    return controller
        && controller->property(onTheirWayProperty)
               .toStringList()
               .contains(keyOf(change, sessionID));
}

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
            // The controller may have gone during the await, hence the second test. A fresh UUID
            // makes the token a new value even when the same session is chosen twice.
            if (guard)
                guard->composerStore()->setComposerFocusToken(QUuid::createUuid());
        },
        QStringLiteral("sidebar.select"));
}

void rename(ChatController* controller, const QString& sessionID, const QString& title)
{
    run(controller, Change::rename, sessionID, QStringLiteral("sidebar.rename"),
        [sessionID, title](ChatController* c) { return c->renameSession(sessionID, title); });
}

// The key holds the kind of change, not its value: choosing blue while red is still on its way
// drops blue.
void setColorLabel(
    ChatController* controller, const QString& sessionID, std::optional<SessionColorLabel> label)
{
    run(controller, Change::color, sessionID, QStringLiteral("sidebar.color"),
        [sessionID, label](
            ChatController* c) { return c->setSessionColorLabel(sessionID, label); });
}

void setEmoji(ChatController* controller, const QString& sessionID, std::optional<QString> emoji)
{
    run(controller, Change::emoji, sessionID, QStringLiteral("sidebar.emoji"),
        [sessionID, emoji](ChatController* c) { return c->setSessionEmoji(sessionID, emoji); });
}

// Archiving and restoring share one kind, so the two cannot overlap for a session.
void toggleArchive(ChatController* controller, const QString& sessionID, bool isArchived)
{
    run(controller, Change::archive, sessionID, QStringLiteral("sidebar.archive"),
        [sessionID, isArchived](ChatController* c) {
            return isArchived ? c->restoreSession(sessionID) : c->archiveSession(sessionID);
        });
}

// Asks nothing and starts at once, so a confirmation has to come before this call.
void deleteSession(ChatController* controller, const QString& sessionID)
{
    run(controller, Change::deletion, sessionID, QStringLiteral("sidebar.delete"),
        [sessionID](ChatController* c) { return c->deleteSession(sessionID); });
}

void createSession(ChatController* controller, QObject* list,
    std::function<void(bool created)> whenDone, const QString& label)
{
    QPointer<ChatController> chat(controller);
    QPointer<QObject> owner(list);
    Vorix::startDetached(
        controller,
        [chat, owner, whenDone = std::move(whenDone)]() -> QCoro::Task<void> {
            // Stays false when the controller is already gone or no session came back, and
            // whenDone is told so.
            bool made = false;
            if (chat) {
                const std::optional<ChatSessionSummary> created = co_await chat->createSession();
                made = created.has_value();
                // Typing goes on in the new session's composer.
                if (created && chat)
                    chat->composerStore()->setComposerFocusToken(QUuid::createUuid());
            }
            // The list may have been closed (and deleted) meanwhile.
            if (owner && whenDone)
                whenDone(made);
        },
        label);
}

void copySessionID(const QString& sessionID) { QGuiApplication::clipboard()->setText(sessionID); }

} // namespace SidebarSessionActions
