// Session changes of the chat controller: create, archive, delete, restore, cancel, and the
// optimistic title, emoji and colour changes that are put back when the backend refuses them.
#include "ChatController.h"

#include "Core/Chat/ChatBackendProtocols.h"
#include "Core/Chat/LiveChatSessionProvider.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/L10n/VorixL10n.h"

#include <QPointer>

using VorixL10n::Key;

// Gives the new session's summary once it is listed and selected, or nothing when there is no
// mutator, the backend refuses, or the controller is destroyed during a wait.
QCoro::Task<std::optional<ChatSessionSummary>> ChatController::createSession()
{
    if (!m_sessionMutator)
        co_return std::nullopt;
    // The controller can be destroyed while the coroutine is suspended, so self is tested after a
    // wait before any member is touched. The local copy of the shared pointer keeps the mutator
    // alive for the whole call.
    QPointer<ChatController> self(this);
    const std::shared_ptr<ChatSessionMutating> mutator = m_sessionMutator;
    std::optional<ChatSessionSummary> summary;
    m_sessionListLoads.beginChange();
    try {
        summary = co_await mutator->createSession();
    } catch (const std::exception& error) {
        if (self)
            reportFailure(error, std::nullopt);
    }
    if (!self)
        co_return std::nullopt;
    // Closes the change begun above on success and failure alike, which is why it stands before
    // the return for a missing summary.
    endSessionChange(false);
    if (!summary)
        co_return std::nullopt;
    // The backend's live events may have listed the new session before the create's answer
    // came: it is one row, at the top, as the answer describes it.
    m_sessionListStore->editSessions([&](QList<ChatSessionSummary>& sessions) {
        sessions.removeIf([&](const ChatSessionSummary& s) { return s.id == summary->id; });
        sessions.prepend(*summary);
    });
    co_await selectSession(summary->id);
    if (!self)
        co_return std::nullopt;
    // Asked for only after the selection has been awaited, so the error is cleared on the
    // transcript active now and not on the one active when the create began.
    activeTranscript()->setLastError(std::nullopt);
    co_return summary;
}

// The row leaves the list, but unlike a deletion this path neither cancels a running reply nor
// takes the session's queued follow-ups.
QCoro::Task<void> ChatController::archiveSession(QString sessionID)
{
    co_await performSessionAction(
        QStringLiteral("archive"), Key::chatFailedArchive, sessionID, true);
}

QCoro::Task<void> ChatController::deleteSession(QString sessionID)
{
    co_await performSessionAction(QStringLiteral("delete"), Key::chatFailedDelete, sessionID, true);
}

// No row is added or removed here; the list is only reloaded once the backend has accepted.
QCoro::Task<void> ChatController::restoreSession(QString sessionID)
{
    co_await performSessionAction(
        QStringLiteral("restore"), Key::chatFailedRestore, sessionID, false);
}

QCoro::Task<void> ChatController::cancelSessionRun(QString sessionID)
{
    co_await performSessionAction(
        QStringLiteral("cancel"), Key::chatFailedCancel, sessionID, false);
}

// Shared course of the four actions: word picks the backend call, what words the failure, and
// removes says whether the row leaves the list. Local state changes only after the backend has
// accepted, so a refused action has no row to put back.
QCoro::Task<void> ChatController::performSessionAction(
    QString word, VorixL10n::Key what, QString sessionID, bool removes)
{
    if (!m_sessionMutator)
        co_return;
    QPointer<ChatController> self(this);
    const std::shared_ptr<ChatSessionMutating> mutator = m_sessionMutator;
    bool succeeded = false;
    m_sessionListLoads.beginChange();
    const bool deleting = removes && word == QLatin1String("delete");
    // While the id is in this set, takeDeletedSessionDraft returns at once. A list arriving during
    // the request that already lacks the session is therefore not announced as a deletion made
    // elsewhere.
    if (deleting)
        m_deletingHere.insert(sessionID);
    try {
        if (word == QLatin1String("archive")) {
            co_await mutator->archiveSession(sessionID);
        } else if (word == QLatin1String("cancel")) {
            co_await mutator->cancelSession(sessionID);
        } else if (word == QLatin1String("restore")) {
            co_await mutator->restoreSession(sessionID);
        } else {
            // The backend deletes archived sessions; a session that is already archived makes
            // the archive step fail, which does not matter.
            bool archived = false;
            // The inner try keeps a failed archive from skipping the delete; only an exception
            // from deleteSession reaches the outer handler and counts as failure.
            try {
                co_await mutator->archiveSession(sessionID);
                archived = true;
            } catch (const std::exception&) {
            }
            Q_UNUSED(archived);
            co_await mutator->deleteSession(sessionID);
        }
        succeeded = true;
    } catch (const std::exception& error) {
        if (self)
            reportFailure(error, what);
    }
    if (!self)
        co_return;
    // Taken out after a failure too, or a later deletion of this session from elsewhere would go
    // unannounced.
    if (deleting)
        m_deletingHere.remove(sessionID);
    endSessionChange(succeeded);
    if (!succeeded)
        co_return;
    // A deleted session's reply ends here and its follow-ups are never sent; their text goes to
    // the composer of whatever session is shown once the selection has moved on.
    QList<QueuedFollowUp> unsent;
    const bool deleted = removes && word == QLatin1String("delete");
    // Must come before giveBackFollowUps: it marks the id as deleted, and that mark sends the
    // texts to the composer instead of to the stored draft of the gone session.
    if (deleted)
        unsent = endDeletedSession(sessionID);
    if (removes) {
        m_sessionListStore->editSessions([&](QList<ChatSessionSummary>& sessions) {
            sessions.removeIf([&](const ChatSessionSummary& s) { return s.id == sessionID; });
        });
        // The row is already gone, so the first of the rest is never the removed session. With A,
        // B, C listed, removing a selected A selects B, and removing a selected C selects A. With
        // no row left, the selection is cleared and the active transcript emptied.
        if (m_sessionListStore->selectedSessionID() == sessionID) {
            const QList<ChatSessionSummary>& rest = m_sessionListStore->sessions();
            if (!rest.isEmpty()) {
                co_await selectSession(rest.first().id);
                if (!self)
                    co_return;
            } else {
                m_sessionListStore->setSelectedSessionID(std::nullopt);
                activeTranscript()->setMessages({});
            }
        }
    }
    // Joined behind what the composer holds after the selection has changed: with "c" in the draft
    // and "a" and "b" unsent, it becomes c, a, b, separated by blank lines.
    if (deleted)
        giveBackFollowUps(sessionID, unsent);
    co_await reloadSessionList(false);
    if (!self)
        co_return;
    activeTranscript()->setLastError(std::nullopt);
}

// Shows the trimmed title before the backend answers; a title of nothing but spaces is ignored. A
// session without a row in the list is still renamed on the backend.
QCoro::Task<void> ChatController::renameSession(QString sessionID, QString title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || !m_sessionMutator)
        co_return;
    QPointer<ChatController> self(this);
    std::optional<QString> previous;
    bool hadRow = false;
    if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0) {
        hadRow = true;
        previous = m_sessionListStore->sessions()[index].title;
        m_sessionListStore->editSessions(
            [&](QList<ChatSessionSummary>& sessions) { sessions[index].title = trimmed; });
    }
    const std::shared_ptr<ChatSessionMutating> mutator = m_sessionMutator;
    bool succeeded = false;
    m_sessionListLoads.beginChange();
    try {
        co_await mutator->renameSession(sessionID, trimmed);
        succeeded = true;
    } catch (const std::exception& error) {
        if (self) {
            // Looked up again because the list can change during the wait: if a session was put on
            // top meanwhile, the row once at 2 is now at 3, and the old index would retitle its
            // neighbour.
            const qsizetype index = m_sessionListStore->indexOfSession(sessionID);
            if (hadRow && previous && index >= 0)
                m_sessionListStore->editSessions(
                    [&](QList<ChatSessionSummary>& sessions) { sessions[index].title = previous; });
            reportFailure(error, Key::chatFailedRename);
        }
    }
    if (!self)
        co_return;
    endSessionChange(succeeded);
    if (!succeeded)
        co_return;
    co_await reloadSessionList(false);
    if (self)
        activeTranscript()->setLastError(std::nullopt);
}

// Shows the emoji at once and puts the previous one back if the backend refuses.
QCoro::Task<void> ChatController::setSessionEmoji(QString sessionID, std::optional<QString> emoji)
{
    if (!m_sessionMutator)
        co_return;
    const std::optional<QString> normalized = normalizedSessionEmoji(emoji);
    QPointer<ChatController> self(this);
    std::optional<QString> previous;
    if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0) {
        previous = m_sessionListStore->sessions()[index].emoji;
        // Compared after normalizing, so a choice that comes to the emoji already shown sends no
        // request.
        if (previous == normalized)
            co_return;
        m_sessionListStore->editSessions(
            [&](QList<ChatSessionSummary>& sessions) { sessions[index].emoji = normalized; });
    }
    const std::shared_ptr<ChatSessionMutating> mutator = m_sessionMutator;
    bool succeeded = false;
    m_sessionListLoads.beginChange();
    try {
        co_await mutator->setEmoji(sessionID, normalized);
        succeeded = true;
    } catch (const std::exception& error) {
        if (self) {
            // The previous value is put back even when it is empty, so a row that had no emoji has
            // none again.
            if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0)
                m_sessionListStore->editSessions(
                    [&](QList<ChatSessionSummary>& sessions) { sessions[index].emoji = previous; });
            reportFailure(error, Key::chatFailedEmoji);
        }
    }
    if (!self)
        co_return;
    endSessionChange(succeeded);
    if (!succeeded)
        co_return;
    co_await reloadSessionList(false);
    if (self)
        activeTranscript()->setLastError(std::nullopt);
}

// Works like setSessionEmoji, except that the label is compared and sent as given.
QCoro::Task<void> ChatController::setSessionColorLabel(
    QString sessionID, std::optional<SessionColorLabel> label)
{
    if (!m_sessionMutator)
        co_return;
    QPointer<ChatController> self(this);
    std::optional<SessionColorLabel> previous;
    if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0) {
        previous = m_sessionListStore->sessions()[index].colorLabel;
        // Two empty labels count as equal, so clearing a row that has no colour ends here, before
        // a change is begun.
        if (previous == label)
            co_return;
        m_sessionListStore->editSessions(
            [&](QList<ChatSessionSummary>& sessions) { sessions[index].colorLabel = label; });
    }
    const std::shared_ptr<ChatSessionMutating> mutator = m_sessionMutator;
    bool succeeded = false;
    m_sessionListLoads.beginChange();
    try {
        co_await mutator->setColorLabel(sessionID, label);
        succeeded = true;
    } catch (const std::exception& error) {
        if (self) {
            if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0)
                m_sessionListStore->editSessions([&](QList<ChatSessionSummary>& sessions) {
                    sessions[index].colorLabel = previous;
                });
            reportFailure(error, Key::chatFailedColor);
        }
    }
    if (!self)
        co_return;
    // Both outcomes end the change; only a success goes on to reload the list and clear the last
    // error, so a reported failure is not wiped here.
    endSessionChange(succeeded);
    if (!succeeded)
        co_return;
    co_await reloadSessionList(false);
    if (self)
        activeTranscript()->setLastError(std::nullopt);
}
