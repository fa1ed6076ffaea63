#pragma once

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ModelSelectionState.h"
#include "Core/Chat/QueuedFollowUp.h"
#include "Core/L10n/UserErrorMessage.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The inputs of the chat column in one object: what it shows of the chat controller's stores (the
// shown session's transcript, the composer's draft, attachments and streaming state, the header
// title) and the actions it calls. The shell fills the state from the stores and points the
// actions at the controller; the column reads nothing else and changes nothing else. The composer
// writes its draft, attachments and error back through the setters, which the shell forwards to
// the composer store.
//
// Setters notify only on a real change. An absent action hides its control or makes its gesture
// do nothing. GUI thread only.
class ChatPaneModel : public QObject
{
    Q_OBJECT
public:
    struct Transcript
    {
        QList<ChatMessageDisplay> messages;
        bool isLoading = false;
        bool hasMoreOlderMessages = false;
        bool isLoadingOlderMessages = false;
        bool localToolsAvailable = true;
        // Worded when shown, so that it follows the language.
        std::optional<UserErrorMessage> lastError;
        bool operator==(const Transcript&) const = default;
    };

    explicit ChatPaneModel(QObject* parent = nullptr);

    const Transcript& transcript() const { return m_transcript; }
    // Always notifies: the stores publish real changes only, and comparing a long session's
    // messages on every streamed delta would cost more than the update. Messages that are not
    // the very list the model holds count as all changed.
    void setTranscript(Transcript transcript);
    // Replaces the message at `index`, or adds one at the end when `index` is the count, so the
    // column builds again only the rows from that message on. Out of range does nothing.
    void setMessage(qsizetype index, const ChatMessageDisplay& message);
    // Goes up with every change of the messages.
    quint64 messagesRevision() const { return m_revision; }
    // The first message that may differ from the messages at `revision`: 0 when any may, the
    // count when none does.
    qsizetype firstMessageChangedSince(quint64 revision) const;

    // Keys the transcript's scroll position: another identity opens at its end.
    const std::optional<QString>& sessionIdentity() const { return m_sessionIdentity; }
    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    void setSession(std::optional<QString> selectedSessionID, std::optional<QString> identity);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    const QMap<QString, QString>& modelDisplayNames() const { return m_modelDisplayNames; }
    void setModelDisplayNames(const QMap<QString, QString>& names);

    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const QList<ChatComposeAttachment>& pendingAttachments() const { return m_pending; }
    void setPendingAttachments(const QList<ChatComposeAttachment>& attachments);
    const std::optional<QString>& attachmentError() const { return m_attachmentError; }
    void setAttachmentError(const std::optional<QString>& error);
    // The selected session streams a reply.
    bool isStreaming() const { return m_streaming; }
    void setStreaming(bool streaming);
    const QList<QueuedFollowUp>& queuedFollowUps() const { return m_queued; }
    void setQueuedFollowUps(const QList<QueuedFollowUp>& followUps);
    // The controller asks for the composer to take the keyboard focus.
    void requestComposerFocus();
    // Drafts and unsent messages could not be saved on this computer: they are kept only while
    // the application runs.
    bool localSavingFailed() const { return m_localSavingFailed; }
    void setLocalSavingFailed(bool failed);

    // What the header's model chooser offers and shows.
    const ModelSelectionState& modelSelection() const { return m_modelSelection; }
    void setModelSelection(const ModelSelectionState& selection);
    // The signed-in viewer, as the transcript's cards need it: a signed-in user may open a
    // sub-session, staff see a continuation's raw prompt.
    bool viewerAuthenticated() const { return m_viewerAuthenticated; }
    bool viewerIsStaff() const { return m_viewerIsStaff; }
    void setViewer(bool authenticated, bool isStaff);

    // The chooser's choices. A model becomes the main chat model at once (the label follows the
    // chooser entry of that id) and `onSelectMainChatModel` persists it; the custom preset opens
    // its settings instead of being applied; managing models opens the model settings.
    void selectMainChatModel(const QString& modelID);
    void selectPreset(const QString& presetID);
    void manageModels();

    // Actions, wired by the shell.
    std::function<void()> onLoadOlder;
    std::function<QCoro::Task<void>(QString text, QList<ChatComposeAttachment> attachments)> onSend;
    std::function<QCoro::Task<void>(QString sessionID)> onCancelStream;
    std::function<void(QString sessionID, int index)> onCancelQueuedFollowUp;
    std::function<void()> onToggleRightPanel;
    std::function<void()> onShowSessions;
    std::function<void()> onShowSidebar;
    // The composer images kept for a message that is still being sent, by message identifier.
    std::function<QList<ChatComposeAttachment>(const QString& messageID)> composeAttachments;
    std::function<QCoro::Task<void>(QString modelID)> onSelectMainChatModel;
    std::function<QCoro::Task<void>(QString presetID)> onSelectPreset;
    std::function<void()> onTapCustomPreset;
    std::function<void()> onTapManageModels;
    // A task report card's Stop: answers an error text when the cancel failed, which the card
    // shows. Its open button: shows the sub-session.
    std::function<QCoro::Task<std::optional<QString>>(QString sessionID)> onCancelSubSession;
    std::function<QCoro::Task<void>(QString sessionID)> onOpenSubSession;
    // The perception helper program the composer's screen capture runs; absent: looked up where
    // the application installs it.
    std::optional<QString> perceptionHelperPath;

Q_SIGNALS:
    void transcriptChanged();
    void sessionChanged();
    void headerChanged();
    void composerChanged();
    void composerFocusRequested();
    // The session shown was deleted elsewhere (see ChatController::shownSessionDeletedElsewhere);
    // said before the next session is shown.
    void sessionDeletedElsewhere(const QString& title, bool typedGivenBack);
    // Another session, holding what the user typed, was deleted elsewhere (see
    // ChatController::otherSessionDeletedElsewhere); its text is in the composer shown.
    void otherSessionDeletedElsewhere(const QString& title);
    void modelSelectionChanged();
    void viewerChanged();
    void localSavingChanged();

private:
    Transcript m_transcript;
    quint64 m_revision = 0;
    // The messages changed one by one since revision `m_logStart`: (revision, index).
    QList<std::pair<quint64, qsizetype>> m_changeLog;
    quint64 m_logStart = 0;
    std::optional<QString> m_selectedSessionID;
    std::optional<QString> m_sessionIdentity;
    QString m_title;
    QMap<QString, QString> m_modelDisplayNames;
    QString m_draft;
    QList<ChatComposeAttachment> m_pending;
    std::optional<QString> m_attachmentError;
    bool m_streaming = false;
    QList<QueuedFollowUp> m_queued;
    ModelSelectionState m_modelSelection;
    bool m_viewerAuthenticated = false;
    bool m_viewerIsStaff = false;
    bool m_localSavingFailed = false;
};
