#pragma once

#include "Core/Chat/ChatSessionSummary.h"

#include <QString>

#include <functional>
#include <optional>

class ChatController;
class QObject;

// The session changes both session lists start: each runs as a task of its own on the GUI thread
// that nobody awaits; the controller reports failures in the active transcript's error text. A
// task that starts after the controller is gone does nothing.
//
// A change goes out once per choice: while a change of one kind to a session is on its way,
// another of that kind to the same session sends nothing, and the menus built meanwhile grey its
// item (isOnItsWay), which a screen reader reads as unavailable. It is live again once the
// change ended, taken or failed. Both session lists see the same changes on their way: they are
// kept with the controller.
namespace SidebarSessionActions {

enum class Change { rename, color, emoji, archive, deletion };
bool isOnItsWay(ChatController* controller, Change change, const QString& sessionID);

// Selects the session, then moves the keyboard focus into the composer.
void selectSession(ChatController* controller, const QString& sessionID);
void rename(ChatController* controller, const QString& sessionID, const QString& title);
void setColorLabel(
    ChatController* controller, const QString& sessionID, std::optional<SessionColorLabel> label);
void setEmoji(ChatController* controller, const QString& sessionID, std::optional<QString> emoji);
// Restores an archived session, archives any other; decided by the caller's entry.
void toggleArchive(ChatController* controller, const QString& sessionID, bool isArchived);
void deleteSession(ChatController* controller, const QString& sessionID);
// Creates a session and moves the keyboard focus into the composer when it was made; then
// `whenDone` runs, if the list that asked still lives, told whether a session was made.
void createSession(ChatController* controller, QObject* list,
    std::function<void(bool created)> whenDone, const QString& label);
// Puts the full id on the clipboard as plain text.
void copySessionID(const QString& sessionID);

} // namespace SidebarSessionActions
