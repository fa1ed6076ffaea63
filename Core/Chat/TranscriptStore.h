#pragma once

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/L10n/UserErrorMessage.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class PendingMessageStore;

// What the chat pane shows for one session: its messages (oldest first), whether they are
// loading, whether older ones can be paged in, the last error text and whether local tools are
// available. The controller computes every message list and writes it here; plain writes notify
// only on a real change, the `edit…` operations always notify.
//
// Invariant: a failed action's error stays shown until the user's next action (or a load the
// user started) replaces it, whatever the background does meanwhile; a failure to reach the
// service may stand over it for as long as it is true.
class TranscriptStore : public QObject
{
    Q_OBJECT
public:
    // How a trim to the cap ceiling would keep messages; nothing trims yet.
    enum class CapKeepStrategy { latest, oldest };

    TranscriptStore(QString sessionID, PendingMessageStore* pendingStore,
        QList<ChatMessageDisplay> messages = {},
        std::optional<UserErrorMessage> lastError = std::nullopt, bool isLoading = false,
        bool hasMoreOlderMessages = false, bool isLoadingOlderMessages = false,
        bool localToolsAvailable = true, QObject* parent = nullptr);

    const QString& sessionID() const { return m_sessionID; }
    PendingMessageStore* pendingStore() const;

    const QList<ChatMessageDisplay>& messages() const { return m_messages; }
    // Notifies (with index -1) only when the list differs element by element. The list is kept
    // with room to grow (see `withRoomToGrow`), copied when it comes without.
    void setMessages(const QList<ChatMessageDisplay>& messages);
    // Older messages put in front of the list; notifies (index -1) unless there are none.
    void prependMessages(const QList<ChatMessageDisplay>& older);
    // `first` then `second` in a list of its own with room for half as many again: appending to
    // a list of thousands of messages that has no room moves every one of them, which a message
    // sent or streamed must not pay for; a list built whole (a session opened, a page of older
    // messages) pays it once instead.
    static QList<ChatMessageDisplay> withRoomToGrow(
        const QList<ChatMessageDisplay>& first, const QList<ChatMessageDisplay>& second = {});
    // An in-place edit of the whole list; always notifies (index -1).
    void editMessages(const std::function<void(QList<ChatMessageDisplay>&)>& edit);
    // An in-place edit of one message; always notifies with that index, so a reader can redo
    // only that message's rows. Out of range does nothing.
    void editMessage(qsizetype index, const std::function<void(ChatMessageDisplay&)>& edit);
    // An in-place edit of one message that notifies (with that index) only when `edit` says it
    // changed something. Out of range does nothing.
    void changeMessage(qsizetype index, const std::function<bool(ChatMessageDisplay&)>& edit);
    // Adds a message at the end; notifies with its index, so a reader can build only what
    // follows the messages it has.
    void appendMessage(const ChatMessageDisplay& message);
    // The position of the first message with that id, or -1.
    qsizetype indexOfMessage(const QString& messageID) const;

    // The failure is kept as its kind and worded when read, in the language shown then.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const;
    // An action's failure, or none: it stays until the next action or load says otherwise.
    void setLastError(const std::optional<UserErrorMessage>& error);
    // A failure to load, send or stream: the transcript keeps its own notice of a failed reply,
    // so once the service answers a later load, the error is no longer true and goes
    // (clearTransientError). It is shown over an action's failure without ending it: when it
    // goes, the action's failure is shown again, since no action has said otherwise; unless it
    // is the failure of the user's next action itself (`endsActionError`: a send), which ends
    // the earlier one as its success would. An action's failure set meanwhile stays.
    void setTransientError(const UserErrorMessage& error, bool endsActionError = false);
    void clearTransientError();
    // A load that succeeds takes back the failure shown when it began, never one an action met
    // while it ran (a create whose answer was lost while the first load was on its way).
    void clearFailureOlderThanLoad();
    quint64 errorSerial() const { return m_errorSerial; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    bool hasMoreOlderMessages() const { return m_hasMoreOlderMessages; }
    void setHasMoreOlderMessages(bool more);
    bool isLoadingOlderMessages() const { return m_isLoadingOlderMessages; }
    void setIsLoadingOlderMessages(bool loading);
    bool localToolsAvailable() const { return m_localToolsAvailable; }
    void setLocalToolsAvailable(bool available);
    qint64 effectiveCapCeiling() const { return m_effectiveCapCeiling; }

    // Lifts the cap ceiling to the message count, at most 500, never down.
    void raiseCapToLoadedCount();
    // The images sent with a message, from the session's pending record.
    QList<ChatComposeAttachment> composeAttachments(const QString& messageID) const;

Q_SIGNALS:
    // `editedIndex` is the one message that changed or was added at the end, or -1 when any part
    // of the list may have.
    void messagesChanged(qsizetype editedIndex);
    void lastErrorChanged();
    void isLoadingChanged();
    void hasMoreOlderMessagesChanged();
    void isLoadingOlderMessagesChanged();
    void localToolsAvailableChanged();
    void effectiveCapCeilingChanged();

private:
    void showError(const std::optional<UserErrorMessage>& error);

    QString m_sessionID;
    QPointer<PendingMessageStore> m_pendingStore;
    QList<ChatMessageDisplay> m_messages;
    // What is shown: the transient failure while there is one, else the standing one.
    std::optional<UserErrorMessage> m_lastError;
    // The last action's (or user-started load's) failure, which only the next one replaces.
    std::optional<UserErrorMessage> m_standingError;
    bool m_lastErrorIsTransient = false;
    // Each failure shown takes the next number; the number when the running load began.
    quint64 m_errorSerial = 0;
    quint64 m_errorSerialAtLoad = 0;
    bool m_isLoading = false;
    bool m_hasMoreOlderMessages = false;
    bool m_isLoadingOlderMessages = false;
    bool m_localToolsAvailable = true;
    qint64 m_effectiveCapCeiling = 40;
};
