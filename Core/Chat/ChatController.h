#pragma once

#include "API/ChatSessionEvent.h"
#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/ChatSessionSummary.h"
#include "Core/Chat/ModelSelectionState.h"
#include "Core/Chat/QueuedFollowUp.h"
#include "Core/Chat/SessionListLoadOrder.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"
#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace VorixL10n {
enum class Key : quint16;
}

class AgentMessaging;
class AgentStreaming;
class ChatSessionEventStreaming;
class ChatSessionMutating;
class ChatSessionProviding;
class ChatStreamingService;
class ComposerStore;
class HeaderViewModel;
class LastOpenSession;
class MultimodalMessaging;
class PendingMessageStore;
class SessionListStore;
class TranscriptStore;
class TranscriptStoreRegistry;
struct RawChatMessage;
struct ChatReplyRun;

namespace Vorix {
class VorixURLSessionAPI;
class CancelToken;
struct ChatMessagesPage;
}
namespace VorixAPI {
class Client;
}

// The one object behind the chat column and the session sidebar. It owns the stores the views
// read (session list, header, composer, one transcript per session, the pending record of every
// session) and reaches the backend only through its optional services. Views observe the stores
// and call the operations below; every operation runs on the GUI thread, and the asynchronous
// ones may be started and forgotten (they never throw). Destroying the controller cancels its
// live-event loop and every running reply.
class ChatController : public QObject
{
    Q_OBJECT
public:
    // The key of traffic that belongs to no session, and the id of the fallback transcript.
    static inline const QString noSessionKey = QStringLiteral("__no_session__");

    struct Services
    {
        std::shared_ptr<AgentMessaging> agentAPI;
        std::shared_ptr<AgentStreaming> streamAPI;
        // When absent, `streamAPI` serves when it also sends text with images.
        std::shared_ptr<MultimodalMessaging> multimodalAPI;
        std::shared_ptr<ChatSessionProviding> sessionsAPI;
        // When absent, `sessionsAPI` serves when it can also change sessions.
        std::shared_ptr<ChatSessionMutating> sessionMutator;
        std::shared_ptr<ChatSessionEventStreaming> liveEventsAPI;
        bool prefersStreaming = true;
        // Cancelled when the controller goes (sign-out): backend work still running then ends
        // with its requests instead of going on to the next one.
        Vorix::CancelToken lifetime;
        // Where the open session is kept between runs; the launch opens it again and asks for
        // its messages together with the session list. None: the launch opens the first session.
        std::shared_ptr<LastOpenSession> lastOpenSession;
    };

    // The services the application uses with a backend: the agent wrapper for plain messages,
    // the raw client for streams and images, the live session provider for sessions.
    static Services backendServices(
        const Vorix::VorixURLSessionAPI& rawClient, const VorixAPI::Client& generatedClient);

    // `pendingRoot`: the folder of the pending-send files (default: the state folder's).
    ChatController(Services services, const ChatSessionDisplayState& initialState,
        const QList<ChatSessionSummary>& initialSessions,
        const std::optional<QString>& pendingRoot = std::nullopt, QObject* parent = nullptr);
    ~ChatController() override;

    // A controller without backend that shows the welcome transcript.
    static ChatController* offline(
        const std::optional<QString>& pendingRoot = std::nullopt, QObject* parent = nullptr);
    // A controller without backend holding a few sample sessions and messages, for previews,
    // screenshots and view tests.
    static ChatController* preview(
        const std::optional<QString>& pendingRoot = std::nullopt, QObject* parent = nullptr);
    // The offline welcome state: one assistant message explaining that no backend is set.
    static ChatSessionDisplayState welcomeState();

    // Stores the views read.
    TranscriptStoreRegistry* registry() const { return m_registry; }
    PendingMessageStore* pendingStore() const { return m_pendingStore; }
    TranscriptStore* fallbackTranscriptStore() const { return m_fallbackTranscriptStore; }
    ComposerStore* composerStore() const { return m_composerStore; }
    SessionListStore* sessionListStore() const { return m_sessionListStore; }
    HeaderViewModel* headerViewModel() const { return m_headerViewModel; }
    // The transcript the chat pane shows: the active session's, else the fallback one.
    TranscriptStore* activeTranscript() const;
    ChatStreamingService* streamingService() const { return m_streamingService.get(); }

    bool didLoadAtLaunch() const { return m_didLoadAtLaunch; }
    qint64 activeLoadCount() const { return m_activeLoadCount; }
    // Session list loads (shown or quiet) waiting for their answer; for tests and diagnostics.
    int sessionListLoadsRunning() const { return m_sessionListLoads.loadsRunning(); }
    const std::optional<QDateTime>& lastBackgroundedAt() const { return m_lastBackgroundedAt; }
    bool hasSessionMutator() const { return bool(m_sessionMutator); }
    bool hasMultimodalAPI() const { return bool(m_multimodalAPI); }

    // Launch: restores unsent rows, loads the list and the selected session, opens live events.
    QCoro::Task<void> loadAtLaunch();
    // Returns whether the reload completed. Quiet: no loading flag, no error shown.
    QCoro::Task<bool> reloadSessionList(bool quiet);

    // Selection and paging.
    void selectSidebarTab(SidebarSessionTab tab);
    QCoro::Task<void> selectSession(QString sessionID);
    QCoro::Task<void> loadOlderMessages(int limit = 50);

    // Session changes; each is shown at once where it can be and put back if the backend refuses.
    QCoro::Task<std::optional<ChatSessionSummary>> createSession();
    QCoro::Task<void> archiveSession(QString sessionID);
    QCoro::Task<void> deleteSession(QString sessionID);
    QCoro::Task<void> restoreSession(QString sessionID);
    QCoro::Task<void> cancelSessionRun(QString sessionID);
    QCoro::Task<void> renameSession(QString sessionID, QString title);
    QCoro::Task<void> setSessionEmoji(QString sessionID, std::optional<QString> emoji);
    QCoro::Task<void> setSessionColorLabel(
        QString sessionID, std::optional<SessionColorLabel> label);

    // Sending: the composer's text and images to the selected session.
    QCoro::Task<void> sendDraft(QString text, QList<ChatComposeAttachment> attachments);
    QCoro::Task<void> send(
        QString text, QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID);
    // Stops the reply of a send key (a session id, or `noSessionKey`) and drops its queue; the
    // dropped follow-ups' text goes back to the user (see `giveBackFollowUps`).
    QCoro::Task<void> stopStreaming(QString sendKey);
    void removeQueuedFollowUp(const QString& sendKey, qsizetype index);

    // Application lifecycle.
    void didEnterBackground();
    void didBecomeActive();

    // Live session events (normally fed by the live loop).
    void startLiveEvents();
    void applyLive(const Vorix::ChatSessionEvent& event);
    void mergeLiveMessage(const RawChatMessage& message);
    void recordExpectedClear(const QString& sessionID);

    // Text match of a local copy against the stored text: equal when trimmed, or the stored text
    // begins with the non-empty trimmed local text.
    static bool bodiesMatch(const QString& local, const QString& stored);

    // Timings; tests shorten them.
    struct Timings
    {
        int liveCoalesceMs = 50;
        int reconnectFirstMs = 500;
        int reconnectMaxMs = 30'000;
        // While the backend cannot be reached, it is asked this often whether it is back, so the
        // live events need not wait out a long back-off.
        int unreachableProbeMs = 3000;
    };
    void setTimings(const Timings& timings) { m_timings = timings; }

Q_SIGNALS:
    // The live-event loop subscribed (again); for tests and diagnostics.
    void liveEventsSubscribed(const std::optional<QString>& sessionID);
    // The live-event loop waits this long before it connects again; for tests and diagnostics.
    void liveEventsReconnectScheduled(int delayMs);
    // The session shown was deleted elsewhere (another device, the agent), titled `title` (empty
    // when it had none). Said before another session is shown: what was typed in its composer
    // and its unsent follow-ups (`typedGivenBack` when there was any) are given back to the
    // composer of the session shown next, as a follow-up's text is. Not said for a deletion made
    // here.
    void shownSessionDeletedElsewhere(const QString& title, bool typedGivenBack);
    // A session not shown, titled `title`, was deleted elsewhere while it held what the user
    // typed (its stored draft, unsent follow-ups): that text is given to the composer of the
    // session shown, after what is typed there. Not said for a deletion made here, nor for a
    // session that held nothing typed.
    void otherSessionDeletedElsewhere(const QString& title);

private:
    // A load shown on the active transcript; it ends on that same transcript.
    TranscriptStore* beginLoad();
    void endLoad(TranscriptStore* store);
    void activateSession(const QString& sessionID, bool keepMessages);
    // A session left for another keeps only its newest page (and its rows that exist only here):
    // the newest page replaces the rest when it is opened again anyway, so what it cost to open
    // does not grow with how far back it was read. Not without a backend, which holds no copy.
    void keepNewestPageOf(const QString& sessionID);
    QCoro::Task<bool> loadMessagesPage(QString sessionID, qint64 generation, bool fill);
    // The backend's newest messages (`newest`, oldest first, with the cursor and flag of its
    // oldest page) written into `transcript` as the backend has them: every stored message they
    // no longer list goes, with the older messages the reader loaded kept when `keepOlderRead`
    // and the page reaches back to them; the local rows that are still only here stay in place.
    void applyNewestPage(
        TranscriptStore* transcript, const Vorix::ChatMessagesPage& newest, bool keepOlderRead);
    // The local rows of `transcript` that stay next to these stored messages: unsent ones, a
    // reply still streaming, one the backend holds no copy of, an open failure's notice.
    QList<ChatMessageDisplay> localRowsToKeep(
        const TranscriptStore& transcript, const QList<ChatMessageDisplay>& stored) const;
    // The newest page, its failure shown (unless quiet or stale) and the load begun on
    // `loading` ended there; no `loading`: a quiet load.
    QCoro::Task<bool> finishNewestPageLoad(
        QString sessionID, qint64 generation, bool fill, TranscriptStore* loading);
    // The whole selection path; quiet: no loading flag and no error shown.
    QCoro::Task<bool> selectSessionNow(QString sessionID, bool quiet);
    void restorePendingRows();
    // The launch load; a failed one is run again (quietly) after the live events' back-off.
    QCoro::Task<void> runLaunchLoad(bool retry);
    // Shows a failure in the active transcript, in plain words and the current language: alone,
    // or as the text of `what` (the action that failed) with its "{reason}" filled.
    void reportFailure(const std::exception& error, std::optional<VorixL10n::Key> what);
    // A messages page of `sessionID` that failed, said in its transcript while that session is
    // the open one; the rows shown stay. Any load (a quiet reload, a resync, an older page) says
    // it: otherwise only the sidebar would tell that what is shown may not be current.
    void reportPageFailure(const QString& sessionID, const std::exception& error);
    // A change to the sessions has had its answer; `loadsNext`: the list is loaded again next.
    // Loads the list quietly when an answer that may predate the change was, or will be, dropped
    // and nothing else would load it.
    void endSessionChange(bool loadsNext);
    QCoro::Task<void> performSessionAction(
        QString word, VorixL10n::Key what, QString sessionID, bool removes);
    QCoro::Task<void> resyncSelectedSession();
    QCoro::Task<void> refreshSessionList();
    // A list answer with every row whose activity is older than what is shown (a live event
    // came after the list was read, or the list lags the events) keeping what the live events
    // brought: a refresh never moves a row back.
    QList<ChatSessionSummary> withoutOlderActivity(QList<ChatSessionSummary> list) const;
    QCoro::Task<void> runLiveEventLoop(Vorix::CancelToken cancel);
    void flushPendingLiveEvents();
    // The backend answers again: a live-event loop waiting out its back-off connects at once.
    void wakeLiveEvents();
    // Runs the probe while the backend is unreachable and live events are wanted.
    void updateReachabilityProbe();
    void applySessionMetadata(const Vorix::ChatSessionEvent& event);
    void applySessionLifecycle(const Vorix::ChatSessionEvent& event);
    // The selected session's tab as the rows stand now; none without a selected row.
    std::optional<SidebarSessionTab> selectedSessionTab() const;
    // After the rows changed: the open tab follows the selected session only when that session's
    // own tab changed (archived, restored, another type); otherwise it stays where the user put it.
    void followSelectedSessionTab(std::optional<SidebarSessionTab> before);
    // After the stored copy of a user message arrived: its unsent row is done.
    void acknowledge(TranscriptStore* store, const ChatMessageDisplay& stored);
    // The line that says a message was not answered; it carries the message's request id, so it
    // lives as long as that failure does.
    static ChatMessageDisplay sendFailureNotice(
        const QString& requestID, const QString& text, const QDateTime& at);
    // Whether the failure notice of `requestID` still holds next to this page of the session.
    bool failureStillOpen(const QString& sessionID, const QString& requestID,
        const QList<ChatMessageDisplay>& page) const;

    // Sending internals.
    QCoro::Task<void> runStreamedReply(
        std::shared_ptr<ChatReplyRun> run, Vorix::CancelToken cancel);
    // `fromComposer`: the user's own send, which clears the composer; a queued follow-up going
    // out leaves whatever is being typed meanwhile alone.
    QCoro::Task<void> sendMessage(QString text, QList<ChatComposeAttachment> attachments,
        std::optional<QString> sessionID, bool fromComposer);
    void finishStreamedReply(const ChatReplyRun& run);
    void clearStreaming(const QString& sendKey);
    // Sends the oldest follow-up of the key from a fresh turn of the event loop; until then a
    // send to the key queues behind it.
    void sendNextFollowUp(const QString& sendKey);
    // A queue with no reply of its key running (restored after a restart) goes out now, oldest
    // first, ahead of anything sent to the key later.
    void resumeFollowUps(const QString& sendKey);
    // At launch: the queues of every session on record, into the composer and on their way.
    void resumeRestoredQueues();
    // The queue of `sendKey` as it is kept on disk: the composer's, behind the follow-up taken
    // from it and not yet recorded as going out.
    QList<QueuedFollowUp> storedQueue(const QString& sendKey) const;
    // The queue of `sendKey` written as it stands (not for traffic without a session).
    void storeQueue(const QString& sendKey);
    // Empties the key's queue, in memory and on record, and returns what it held, oldest first;
    // with `withOneOnItsWay`, the follow-up taken from it and not yet sent too. None of it is
    // sent.
    QList<QueuedFollowUp> takeQueue(const QString& sendKey, bool withOneOnItsWay);
    // A session deleted here or elsewhere: its reply ends and nothing more goes out to it. Returns
    // the follow-ups that were waiting, for `giveBackFollowUps` once the selection has settled.
    QList<QueuedFollowUp> endDeletedSession(const QString& sessionID);
    // The backend lists archived sessions too: a session shown, or with a reply running or
    // follow-ups waiting, that is missing from a list answer was deleted (elsewhere, its event
    // missed). Ends each as a deletion seen live is (the one shown with what is typed in its
    // composer, and the user told); returns their waiting follow-ups by session, to be given
    // back once the selection has settled.
    QList<std::pair<QString, QList<QueuedFollowUp>>> endVanishedSessions(
        const QList<ChatSessionSummary>& listed);
    // The session `sessionID` left the list because it was deleted elsewhere: when it is the one
    // shown, what is typed in its composer leaves the composer (and its record), to be given
    // back with `unsent` (appended to it), and the user is told. The composer shows the next
    // session's draft once the selection has moved on.
    void takeDeletedSessionDraft(const QString& sessionID, QList<QueuedFollowUp>& unsent);
    // Follow-ups that will not be sent are still the user's text: it goes into the composer the
    // user has in front of them (the key's own, or the one shown when the key's session is gone),
    // after what is typed there, joined with blank lines; a key not shown keeps it in its draft.
    void giveBackFollowUps(const QString& sendKey, const QList<QueuedFollowUp>& followUps);

    TranscriptStoreRegistry* m_registry = nullptr;
    PendingMessageStore* m_pendingStore = nullptr;
    TranscriptStore* m_fallbackTranscriptStore = nullptr;
    ComposerStore* m_composerStore = nullptr;
    SessionListStore* m_sessionListStore = nullptr;
    HeaderViewModel* m_headerViewModel = nullptr;
    std::unique_ptr<ChatStreamingService> m_streamingService;
    std::shared_ptr<AgentMessaging> m_agentAPI;
    std::shared_ptr<AgentStreaming> m_streamAPI;
    std::shared_ptr<MultimodalMessaging> m_multimodalAPI;
    std::shared_ptr<ChatSessionProviding> m_sessionsAPI;
    std::shared_ptr<ChatSessionMutating> m_sessionMutator;
    std::shared_ptr<ChatSessionEventStreaming> m_liveEventsAPI;
    bool m_prefersStreaming = true;
    std::shared_ptr<LastOpenSession> m_lastOpenSession;
    // The session the launch opens when the list still has it, and its newest page, asked for
    // with the session list.
    std::optional<QString> m_launchSessionID;
    // Which list answers may be shown against the session changes made meanwhile.
    SessionListLoadOrder m_sessionListLoads;
    struct PrefetchedPage;
    std::unique_ptr<PrefetchedPage> m_prefetchedPage;

    bool m_didLoadAtLaunch = false;
    bool m_isLaunchLoadInFlight = false;
    int m_launchRetryDelayMs = 0;
    class QTimer* m_launchRetry = nullptr;
    bool m_didRestorePendingRows = false;
    qint64 m_activeLoadCount = 0;
    QHash<TranscriptStore*, qint64> m_loadsByStore;
    qint64 m_messageLoadGeneration = 0;
    std::optional<QString> m_olderMessagesCursor;
    // Older messages asked for while this transcript's page was still loading: fetched once
    // that load ends, since the view asks only once per appearance of its top row. Compared,
    // never read through.
    const TranscriptStore* m_olderWantedBy = nullptr;
    int m_olderWantedLimit = 0;
    std::unique_ptr<Vorix::CancelToken> m_liveEventsCancel;
    // Cancelled to end the live-event loop's current back-off early; set only while it waits.
    std::optional<Vorix::CancelToken> m_liveEventsWake;
    class QTimer* m_reachabilityProbe = nullptr;
    bool m_isProbing = false;
    Vorix::CancelToken m_lifetime;
    QList<Vorix::ChatSessionEvent> m_pendingLiveEvents;
    class QTimer* m_liveEventsCoalesce = nullptr;
    QSet<QString> m_expectedClearSessionIDs;
    // Keys whose next follow-up is on its way to being sent, with that follow-up: until its send
    // records it as going out, it is still the first of its queue on disk.
    QHash<QString, QueuedFollowUp> m_followUpsStarting;
    // Sessions deleted while this controller ran: nothing is sent to them any more.
    QSet<QString> m_deletedSessionIDs;
    // Sessions whose deletion asked here is on its way: their deletion seen live is this one.
    QSet<QString> m_deletingHere;
    std::optional<QDateTime> m_lastBackgroundedAt;
    Timings m_timings;
};
