// Construction, the launch load, the list reload, selection and message loading, and the
// application lifecycle of the chat controller.
#include "ChatController.h"

#include "API/AgentAPI.h"
#include "API/ChatMessagesPage.h"
#include "API/SessionsAPI.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Chat/AgentResponseMapper.h"
#include "Core/Chat/ChatBackendProtocols.h"
#include "Core/Chat/ChatStreamingService.h"
#include "Core/Chat/ChatTexts.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/HeaderViewModel.h"
#include "Core/Chat/LastOpenSession.h"
#include "Core/Chat/LiveChatSessionProvider.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Core/Chat/URLSessionChatBackend.h"
#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "Core/Platform/ProcessHeap.h"
#include "Support/AsyncKit.h"
#include "Support/BackendReachability.h"
#include "Support/CancelToken.h"
#include "Support/VorixError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace {

constexpr qint64 kNewestPageSize = 15;
constexpr qint64 kFillLimit = 40;
constexpr double kStaleSendingAge = 1800.0;
// How long after a session is left the memory it freed goes back to the system: by then the views
// that showed it have let go of its rows too (they follow the switch a frame later).
constexpr int kGiveBackAfterLeavingMs = 1000;

bool isLocal(const ChatMessageDisplay& message)
{
    return message.id.startsWith(QLatin1String("stream_"));
}

bool isCancellation(const std::exception& error)
{
    return dynamic_cast<const Vorix::CancelledError*>(&error) != nullptr;
}

// A message the transcript holds already with the same text keeps the text it has: the page's
// copy is let go of at once, so a reply of megabytes is not held twice, and what compares the
// message later (its rows, its pieces) finds the very same text instead of reading both again.
void keepHeldText(ChatMessageDisplay& message, const TranscriptStore& transcript)
{
    const qsizetype index = transcript.indexOfMessage(message.id);
    if (index < 0)
        return;
    const ChatMessageDisplay& held = transcript.messages()[index];
    const QString page = message.body;
    if (message.body != held.body)
        return;
    message.body = held.body;
    if (!message.segments || !held.segments || message.segments->size() != held.segments->size())
        return;
    for (qsizetype i = 0; i < message.segments->size(); ++i) {
        AssistantSegment& segment = (*message.segments)[i];
        const AssistantSegment& before = (*held.segments)[i];
        auto* text = std::get_if<TextSegment>(&segment.value);
        // The usual reply: its one text is its body, compared just now.
        if (text && before.asText() && text->text.constData() == page.constData()
            && text->text.size() == page.size())
            text->text = held.body;
        else if (segment == before)
            segment = before;
    }
}

// Local rows (in transcript order) placed among the stored messages (oldest first): each at its
// time, but never above a message it followed on screen, above the question it answers (the user
// message with its request id) or above the local row before it. A reply stopped or failed here
// therefore stays under its question even when the stored question carries a later time than
// the reply: the backend stamps it when it stores it, on its own clock.
QList<ChatMessageDisplay> placeLocalRows(const QList<ChatMessageDisplay>& stored,
    const QList<ChatMessageDisplay>& local, const QList<ChatMessageDisplay>& held)
{
    if (local.isEmpty())
        return stored;
    QHash<QString, qsizetype> storedAt;
    QHash<QString, qsizetype> questionAt;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        storedAt.insert(stored[i].id, i);
        if (stored[i].role == ChatRole::user && stored[i].requestID
            && !stored[i].requestID->isEmpty())
            questionAt.insert(*stored[i].requestID, i);
    }
    QHash<QString, qsizetype> heldAt;
    for (qsizetype i = held.size() - 1; i >= 0; --i)
        heldAt.insert(held[i].id, i);
    // The slot right under the stored form of a held message, or 0 when it has none.
    const auto under = [&](const ChatMessageDisplay& message) -> qsizetype {
        if (const auto it = storedAt.constFind(message.id); it != storedAt.cend())
            return *it + 1;
        if (message.role == ChatRole::user && message.requestID) {
            if (const auto it = questionAt.constFind(*message.requestID); it != questionAt.cend())
                return *it + 1;
        }
        return 0;
    };

    // With the room the stored list has, so messages sent next are appended in place.
    QList<ChatMessageDisplay> merged;
    merged.reserve(stored.capacity() + local.size());
    qsizetype copied = 0;
    qsizetype floor = 0;
    for (const ChatMessageDisplay& row : local) {
        // Slots count the stored messages above: after every one of its time or earlier.
        qsizetype slot = std::upper_bound(stored.cbegin(), stored.cend(), row.createdAt,
                             [](const QDateTime& time, const ChatMessageDisplay& message) {
                                 return time < message.createdAt;
                             })
            - stored.cbegin();
        if (row.role != ChatRole::user && row.requestID) {
            if (const auto it = questionAt.constFind(*row.requestID); it != questionAt.cend())
                slot = std::max(slot, *it + 1);
        }
        for (qsizetype i = heldAt.value(row.id, 0) - 1; i >= 0; --i) {
            if (const qsizetype above = under(held[i]); above > 0) {
                slot = std::max(slot, above);
                break;
            }
        }
        slot = std::max(slot, floor);
        while (copied < slot)
            merged.append(stored[copied++]);
        merged.append(row);
        floor = slot;
    }
    while (copied < stored.size())
        merged.append(stored[copied++]);
    return merged;
}

} // namespace

struct ChatController::PrefetchedPage
{
    QString sessionID;
    QCoro::Task<Vorix::ChatMessagesPage> page;
};

ChatController::Services ChatController::backendServices(
    const Vorix::VorixURLSessionAPI& rawClient, const VorixAPI::Client& generatedClient)
{
    Services services;
    auto raw = std::make_shared<URLSessionChatBackend>(rawClient);
    services.agentAPI = std::make_shared<AgentAPIMessaging>(Vorix::AgentAPI(generatedClient));
    services.streamAPI = raw;
    services.liveEventsAPI = raw;
    services.sessionsAPI = std::make_shared<LiveChatSessionProvider>(
        Vorix::SessionsAPI(generatedClient), rawClient, services.lifetime);
    services.prefersStreaming = true;
    return services;
}

ChatController::ChatController(Services services, const ChatSessionDisplayState& initialState,
    const QList<ChatSessionSummary>& initialSessions, const std::optional<QString>& pendingRoot,
    QObject* parent)
    : QObject(parent)
    , m_streamingService(std::make_unique<ChatStreamingService>())
{
    m_agentAPI = std::move(services.agentAPI);
    m_streamAPI = std::move(services.streamAPI);
    m_multimodalAPI = services.multimodalAPI
        ? std::move(services.multimodalAPI)
        : std::dynamic_pointer_cast<MultimodalMessaging>(m_streamAPI);
    m_sessionsAPI = std::move(services.sessionsAPI);
    m_lifetime = services.lifetime;
    m_sessionMutator = services.sessionMutator
        ? std::move(services.sessionMutator)
        : std::dynamic_pointer_cast<ChatSessionMutating>(m_sessionsAPI);
    m_liveEventsAPI = std::move(services.liveEventsAPI);
    m_prefersStreaming = services.prefersStreaming;
    m_lastOpenSession = std::move(services.lastOpenSession);

    m_pendingStore = new PendingMessageStore(
        pendingRoot.value_or(PendingMessageStore::defaultRootPath()), this);
    m_registry = new TranscriptStoreRegistry(m_pendingStore, this);
    m_fallbackTranscriptStore
        = new TranscriptStore(noSessionKey, m_pendingStore, initialState.messages, std::nullopt,
            false, false, false, initialState.localToolsAvailable, this);
    m_composerStore = new ComposerStore(
        initialState.draft, {}, std::nullopt, {}, {}, QUuid::createUuid(), this);
    m_composerStore->setPendingStore(m_pendingStore);
    const bool hasSessions = !initialSessions.isEmpty();
    m_sessionListStore = new SessionListStore(initialSessions,
        hasSessions ? std::optional<QString>(initialSessions.first().id) : std::nullopt,
        hasSessions ? initialSessions.first().sidebarTab() : SidebarSessionTab::my,
        initialState.modelSelection, this);
    m_headerViewModel = new HeaderViewModel(m_sessionListStore, ChatTexts::homeSession(), this);

    if (hasSessions) {
        const QString first = initialSessions.first().id;
        m_composerStore->setActiveSessionIDForDraft(first);
        TranscriptStore* store = m_registry->store(first);
        if (!initialState.messages.isEmpty())
            store->setMessages(initialState.messages);
        m_registry->activate(first);
    } else {
        m_composerStore->setActiveSessionIDForDraft(std::nullopt);
    }

    if (m_lastOpenSession) {
        connect(m_sessionListStore, &SessionListStore::selectedSessionIDChanged, this, [this] {
            if (const std::optional<QString>& selected = m_sessionListStore->selectedSessionID())
                m_lastOpenSession->remember(*selected);
        });
    }

    // At quit (also one a logout's SIGTERM asks for) a draft typed within the last moments is
    // saved at once, and the files hold every change before the process ends.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            m_composerStore->saveWaitingDraftNow();
            m_pendingStore->waitForWrites();
        });
    }

    m_liveEventsCoalesce = new QTimer(this);
    m_liveEventsCoalesce->setSingleShot(true);
    connect(m_liveEventsCoalesce, &QTimer::timeout, this, [this] { flushPendingLiveEvents(); });
    if (m_liveEventsAPI) {
        m_reachabilityProbe = new QTimer(this);
        connect(m_reachabilityProbe, &QTimer::timeout, this, [this] {
            if (m_isProbing)
                return;
            m_isProbing = true;
            Vorix::startDetached(
                this,
                [self = QPointer<ChatController>(this)]() -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    co_await self->refreshSessionList();
                    if (self)
                        self->m_isProbing = false;
                },
                QStringLiteral("backend probe"));
        });
        Vorix::BackendReachability* reachability = Vorix::BackendReachability::instance();
        connect(reachability, &Vorix::BackendReachability::answeredAgain, this,
            &ChatController::wakeLiveEvents);
        connect(reachability, &Vorix::BackendReachability::stateChanged, this,
            &ChatController::updateReachabilityProbe);
    }
}

ChatController::~ChatController()
{
    m_lifetime.cancel();
    if (m_liveEventsCancel)
        m_liveEventsCancel->cancel();
    // A draft typed within the last moments is saved now rather than lost with the timer.
    m_composerStore->saveWaitingDraftNow();
    m_streamingService->cancelAll();
}

ChatController* ChatController::offline(const std::optional<QString>& pendingRoot, QObject* parent)
{
    return new ChatController(Services {}, welcomeState(), {}, pendingRoot, parent);
}

ChatController* ChatController::preview(const std::optional<QString>& pendingRoot, QObject* parent)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto row = [&](const char* id, const char* title, const char* type, int minutes) {
        ChatSessionSummary summary;
        summary.id = QLatin1String(id);
        summary.title = QString::fromUtf8(title);
        summary.type = QLatin1String(type);
        summary.status = QStringLiteral("active");
        summary.createdAt = start.addSecs(minutes * 60);
        summary.updatedAt = summary.createdAt;
        return summary;
    };
    QList<ChatSessionSummary> sessions = { row("preview-main", "Main", "main", 50),
        row("preview-trip", "Trip to Lisbon", "topic", 30),
        row("preview-digest", "Morning digest", "cron", 10) };
    sessions[1].colorLabel = SessionColorLabel::blue;
    sessions[1].emoji = QStringLiteral("✈️");
    const auto message = [&](const char* id, ChatRole role, const char* body, int minutes) {
        ChatMessageDisplay m;
        m.id = QLatin1String(id);
        m.role = role;
        m.body = QString::fromUtf8(body);
        m.createdAt = start.addSecs(minutes * 60);
        return m;
    };
    ChatSessionDisplayState state = ChatSessionDisplayState::withBackend();
    state.messages = { message("preview-1", ChatRole::user, "What can you do?", 48),
        message("preview-2", ChatRole::assistant,
            "I can plan, research and keep track of work in your sessions.", 49) };
    state.messages[1].modelName = QStringLiteral("Sonnet");
    return new ChatController(Services {}, state, sessions, pendingRoot, parent);
}

ChatSessionDisplayState ChatController::welcomeState()
{
    const auto uuidText
        = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    ChatMessageDisplay message;
    message.id = uuidText();
    message.role = ChatRole::assistant;
    message.body = QStringLiteral(
        "Welcome to the native Vorix client. This shell uses native chat primitives; live API "
        "calls are wired when the app has a configured backend.");
    message.createdAt = QDateTime::currentDateTimeUtc();
    message.toolCalls = { ToolCallDisplay { uuidText(), QStringLiteral("read_file"),
        QStringLiteral("completed"), QStringLiteral("Tool-call rendering placeholder."), {}, {} } };
    ChatSessionDisplayState state;
    state.title = ChatTexts::homeSession();
    state.messages = { message };
    state.localToolsAvailable = false;
    return state;
}

TranscriptStore* ChatController::activeTranscript() const
{
    if (TranscriptStore* store = m_registry->activeStore())
        return store;
    return m_fallbackTranscriptStore;
}

TranscriptStore* ChatController::beginLoad()
{
    ++m_activeLoadCount;
    TranscriptStore* store = activeTranscript();
    ++m_loadsByStore[store];
    store->setIsLoading(true);
    return store;
}

void ChatController::endLoad(TranscriptStore* store)
{
    // A load ends on the transcript it began on, even when another session is shown by now:
    // that one's flag is its own loads' to settle.
    m_activeLoadCount = std::max<qint64>(m_activeLoadCount - 1, 0);
    const auto loads = m_loadsByStore.find(store);
    if (loads == m_loadsByStore.end())
        return;
    if (--loads.value() > 0)
        return;
    m_loadsByStore.erase(loads);
    store->setIsLoading(false);
    if (std::exchange(m_olderWantedBy, nullptr) == store && store == activeTranscript()) {
        const int limit = m_olderWantedLimit;
        Vorix::startDetached(
            this, [this, limit] { return loadOlderMessages(limit); }, QStringLiteral("older"));
    }
}

void ChatController::reportPageFailure(const QString& sessionID, const std::exception& error)
{
    // A load that failed is always said, an unreachable backend included: an empty transcript
    // without a word would read as a session without messages, and one with its rows as current.
    if (isCancellation(error) || m_sessionListStore->selectedSessionID() != sessionID)
        return;
    activeTranscript()->setTransientError(
        UserErrorText::explain(error).failed(VorixL10n::Key::chatFailedMessages));
}

void ChatController::reportFailure(const std::exception& error, std::optional<VorixL10n::Key> what)
{
    if (isCancellation(error) || !Vorix::shouldSurfaceError(error))
        return;
    const UserErrorMessage reason = UserErrorText::explain(error);
    activeTranscript()->setLastError(what ? reason.failed(*what) : reason);
}

void ChatController::restorePendingRows()
{
    m_pendingStore->purgeStaleSending(kStaleSendingAge);
    const QList<PendingMessageStore::PendingSession> records = m_pendingStore->loadAll();
    for (const PendingMessageStore::PendingSession& record : records) {
        TranscriptStore* store = m_registry->store(record.sessionID);
        for (const PendingMessageStore::PendingRow& row : record.optimisticRows) {
            ChatMessageDisplay message;
            message.id = QStringLiteral("stream_") + row.requestID;
            message.role = ChatRole::user;
            message.body = row.body;
            message.createdAt = row.createdAt;
            message.requestID = row.requestID;
            // A row already on screen (sent in this run) is not shown twice.
            if (store->indexOfMessage(message.id) >= 0)
                continue;
            // A row still going out when the last run ended was on record before its request
            // left: it may have arrived. It is never sent again by itself; the user is told that
            // no answer came, and decides.
            std::optional<QString> lastError = row.lastError;
            if (row.status == PendingMessageStore::SendStatus::sending) {
                lastError = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
                m_pendingStore->markFailed(record.sessionID, row.requestID, *lastError);
            }
            // A failed row says why it failed, as it did before the restart.
            std::optional<ChatMessageDisplay> notice;
            if (row.status != PendingMessageStore::SendStatus::acknowledged)
                notice = sendFailureNotice(row.requestID,
                    UserErrorText::actionFailed(VorixL10n::Key::chatFailedSend,
                        lastError.value_or(VorixL10n::text(VorixL10n::Key::chatFailedNotSent))),
                    row.createdAt);
            store->editMessages([&](QList<ChatMessageDisplay>& messages) {
                messages.append(message);
                if (notice
                    && !std::any_of(messages.cbegin(), messages.cend(),
                        [&](const ChatMessageDisplay& m) { return m.id == notice->id; }))
                    messages.append(*notice);
            });
        }
    }
}

QCoro::Task<void> ChatController::loadAtLaunch() { co_await runLaunchLoad(false); }

QCoro::Task<void> ChatController::runLaunchLoad(bool retry)
{
    if (m_didLoadAtLaunch || m_isLaunchLoadInFlight)
        co_return;
    m_isLaunchLoadInFlight = true;
    if (!m_didRestorePendingRows) {
        m_didRestorePendingRows = true;
        restorePendingRows();
    }
    // The session open last time is opened again, and its newest page is asked for now, with
    // the session list, instead of once the list has come: the conversation is what the window
    // is opened for, and it would otherwise queue behind every other panel's first reads.
    if (m_lastOpenSession && m_sessionsAPI && !m_sessionListStore->selectedSessionID()) {
        m_launchSessionID = m_lastOpenSession->sessionID();
        if (m_launchSessionID && !retry) {
            const std::shared_ptr<ChatSessionProviding> provider = m_sessionsAPI;
            m_prefetchedPage = std::make_unique<PrefetchedPage>(PrefetchedPage { *m_launchSessionID,
                provider->messagesPage(*m_launchSessionID, kNewestPageSize, std::nullopt) });
        }
    }
    QPointer<ChatController> self(this);
    // A retry runs quietly: the first failure stays shown until a load succeeds.
    TranscriptStore* retried = activeTranscript();
    const quint64 failuresBefore = retried->errorSerial();
    const bool ok = co_await reloadSessionList(retry);
    if (!self)
        co_return;
    m_isLaunchLoadInFlight = false;
    // A page asked for with a list that failed is not kept: a retry asks again.
    m_prefetchedPage.reset();
    if (ok) {
        m_launchSessionID.reset();
        m_didLoadAtLaunch = true;
        m_launchRetryDelayMs = 0;
        // Only the failure the retry answers goes, not one an action met meanwhile.
        if (retry && activeTranscript() == retried && retried->errorSerial() == failuresBefore)
            retried->setLastError(std::nullopt);
        // Follow-ups queued before the last run ended wait for no reply: the backend answers,
        // so they go out now.
        resumeRestoredQueues();
        // Selecting the first session has started them already: a second start would open
        // and drop a connection at every launch.
        if (!m_liveEventsCancel || m_liveEventsCancel->isCancelled())
            startLiveEvents();
        co_return;
    }
    // Tried again with the live events' back-off until the backend answers.
    m_launchRetryDelayMs = m_launchRetryDelayMs == 0
        ? m_timings.reconnectFirstMs
        : std::min(m_launchRetryDelayMs * 2, m_timings.reconnectMaxMs);
    if (!m_launchRetry) {
        m_launchRetry = new QTimer(this);
        m_launchRetry->setSingleShot(true);
        connect(m_launchRetry, &QTimer::timeout, this, [this] {
            Vorix::startDetached(
                this,
                [self = QPointer<ChatController>(this)]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->runLaunchLoad(true);
                },
                QStringLiteral("chat launch load retry"));
        });
    }
    m_launchRetry->start(m_launchRetryDelayMs);
    updateReachabilityProbe();
}

void ChatController::endSessionChange(bool loadsNext)
{
    if (!m_sessionListLoads.endChange(loadsNext))
        return;
    Vorix::startDetached(
        this,
        [self = QPointer<ChatController>(this)]() -> QCoro::Task<void> {
            if (self)
                co_await self->refreshSessionList();
        },
        QStringLiteral("session list after a change"));
}

QCoro::Task<bool> ChatController::reloadSessionList(bool quiet)
{
    if (!m_sessionsAPI)
        co_return true;
    QPointer<ChatController> self(this);
    const quint64 load = m_sessionListLoads.startLoad();
    TranscriptStore* loading = nullptr;
    if (!quiet) {
        loading = beginLoad();
        activeTranscript()->setLastError(std::nullopt);
    }
    const std::shared_ptr<ChatSessionProviding> provider = m_sessionsAPI;
    std::optional<QList<ChatSessionSummary>> list;
    // Shown only with the answer it stands for.
    std::optional<UserErrorMessage> failure;
    try {
        list = co_await provider->listSessions();
    } catch (const std::exception& error) {
        if (!isCancellation(error))
            failure = UserErrorText::explain(error);
    }
    if (!self)
        co_return false;
    if (!m_sessionListLoads.finishLoad(load)) {
        // The answer may predate a session change, or a newer one is shown: a later load brings
        // the list. A failure dropped so says nothing of a later load either: it stays a
        // failure, so a launch load is tried again.
        if (!quiet)
            endLoad(loading);
        co_return list.has_value();
    }
    if (failure && !quiet)
        activeTranscript()->setTransientError(*failure);
    m_sessionListStore->setOutOfDate(!list);
    if (!list) {
        if (!quiet)
            endLoad(loading);
        co_return false;
    }

    const std::optional<QString> previous = m_sessionListStore->selectedSessionID();
    const bool keepMessages = quiet && previous && m_composerStore->isStreaming(previous);
    const std::optional<SidebarSessionTab> tabBefore = selectedSessionTab();
    const auto listed = [&](const std::optional<QString>& id) {
        return id && std::any_of(list->cbegin(), list->cend(), [&](const ChatSessionSummary& s) {
            return s.id == *id;
        });
    };
    const QList<std::pair<QString, QList<QueuedFollowUp>>> vanished = endVanishedSessions(*list);
    const auto giveBackVanished = [this, vanished] {
        for (const auto& [sessionID, unsent] : vanished)
            giveBackFollowUps(sessionID, unsent);
    };
    m_sessionListStore->setSessions(withoutOlderActivity(*list));
    std::optional<QString> selection;
    if (listed(previous))
        selection = previous;
    else if (!previous && listed(m_launchSessionID))
        selection = m_launchSessionID;
    else if (!list->isEmpty())
        selection = list->first().id;

    if (selection && selection != previous) {
        // Another session is now selected: it goes through the whole selection, so its store,
        // its draft, the live subscription and its messages all follow.
        const bool ok = co_await selectSessionNow(*selection, quiet);
        if (!self)
            co_return false;
        giveBackVanished();
        if (!quiet)
            endLoad(loading);
        co_return ok;
    }

    m_sessionListStore->setSelectedSessionID(selection);
    giveBackVanished();
    followSelectedSessionTab(tabBefore);
    if (keepMessages)
        co_return true;
    if (!selection) {
        TranscriptStore* transcript = activeTranscript();
        transcript->setMessages({});
        m_olderMessagesCursor.reset();
        transcript->setHasMoreOlderMessages(false);
        if (!quiet) {
            transcript->setLastError(std::nullopt);
            endLoad(loading);
        }
        co_return true;
    }

    // A load of this session the reader sees on its way brings the newest page anyway. A quiet
    // one started now would supersede it, and its loading state would end with nothing shown:
    // the empty session's notice would flash until the quiet page came.
    if (quiet && activeTranscript()->isLoading())
        co_return true;
    const qint64 generation = ++m_messageLoadGeneration;
    if (!quiet)
        activateSession(*selection, false);
    co_return co_await finishNewestPageLoad(*selection, generation, false, loading);
}

QCoro::Task<bool> ChatController::finishNewestPageLoad(
    QString sessionID, qint64 generation, bool fill, TranscriptStore* loading)
{
    const bool quiet = loading == nullptr;
    QPointer<ChatController> self(this);
    bool ok = false;
    try {
        ok = co_await loadMessagesPage(sessionID, generation, fill);
    } catch (const std::exception& error) {
        if (self && m_messageLoadGeneration == generation)
            reportPageFailure(sessionID, error);
    }
    if (!self)
        co_return false;
    if (!quiet) {
        if (ok)
            activeTranscript()->clearFailureOlderThanLoad();
        endLoad(loading);
    } else if (ok && m_sessionListStore->selectedSessionID() == sessionID) {
        activeTranscript()->clearTransientError();
    }
    co_return ok;
}

void ChatController::selectSidebarTab(SidebarSessionTab tab)
{
    if (tab != m_sessionListStore->selectedSidebarTab())
        m_sessionListStore->setSelectedSidebarTab(tab);
}

void ChatController::activateSession(const QString& sessionID, bool keepMessages)
{
    if (m_registry->activeSessionID() != sessionID)
        m_registry->activate(sessionID);
    TranscriptStore* store = m_registry->store(sessionID);
    if (!keepMessages) {
        const PendingMessageStore::PendingSession record = m_pendingStore->snapshot(sessionID);
        QList<ChatMessageDisplay> kept;
        for (const ChatMessageDisplay& message : store->messages()) {
            const bool pendingRow = message.requestID
                && std::any_of(record.optimisticRows.cbegin(), record.optimisticRows.cend(),
                    [&](const PendingMessageStore::PendingRow& row) {
                        return row.requestID == *message.requestID;
                    });
            if (pendingRow || isLocal(message))
                kept.append(message);
        }
        store->setMessages(kept);
    }
    m_olderMessagesCursor.reset();
    store->setHasMoreOlderMessages(false);
}

void ChatController::keepNewestPageOf(const QString& sessionID)
{
    // Without a backend the store holds the only copy of its messages.
    if (!m_sessionsAPI)
        return;
    TranscriptStore* store = m_registry->stores().value(sessionID);
    if (!store || store->messages().size() <= kNewestPageSize)
        return;
    const QList<ChatMessageDisplay> all = store->messages();
    const qsizetype cut = all.size() - kNewestPageSize;
    QList<ChatMessageDisplay> kept;
    kept.reserve(kNewestPageSize);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i >= cut || isLocal(all[i]))
            kept.append(all[i]);
    }
    store->setMessages(kept);
    store->setHasMoreOlderMessages(true);
    // The older messages are let go after this frame, not inside the switch. Their memory, and
    // that of the rows the views showed for them, goes back to the system a moment later.
    QTimer::singleShot(0, this, [all] {});
    QTimer::singleShot(kGiveBackAfterLeavingMs, this, [] {
        // The parses kept for the rows read in the left session go too: the rows shown now hold
        // their own, and the left session's newest page is parsed again if it is opened again.
        VorixChatMarkdownCache::shared().removeAll();
        ProcessHeap::giveBackFreedMemory();
    });
}

QCoro::Task<void> ChatController::selectSession(QString sessionID)
{
    co_await selectSessionNow(sessionID, false);
}

QCoro::Task<bool> ChatController::selectSessionNow(QString sessionID, bool quiet)
{
    const std::optional<QString> previous = m_sessionListStore->selectedSessionID();
    m_sessionListStore->setSelectedSessionID(sessionID);
    if (previous && *previous != sessionID)
        m_pendingStore->setDraft(*previous, m_composerStore->draft());
    m_registry->activate(sessionID);
    if (previous && *previous != sessionID)
        keepNewestPageOf(*previous);
    const PendingMessageStore::PendingSession record = m_pendingStore->snapshot(sessionID);
    m_composerStore->setActiveSessionIDForDraft(sessionID);
    m_composerStore->setDraft(record.draft);
    // A follow-up on its way out is still first on record until its send records it.
    QList<QueuedFollowUp> queue = record.queue;
    if (m_followUpsStarting.contains(sessionID) && !queue.isEmpty())
        queue.removeFirst();
    m_composerStore->editQueuedFollowUps([&](QMap<QString, QList<QueuedFollowUp>>& queues) {
        if (queue.isEmpty())
            queues.remove(sessionID);
        else
            queues.insert(sessionID, queue);
    });
    if (!queue.isEmpty())
        resumeFollowUps(sessionID);
    if ((!previous || *previous != sessionID) && m_liveEventsAPI)
        startLiveEvents();
    if (const qsizetype index = m_sessionListStore->indexOfSession(sessionID); index >= 0)
        m_sessionListStore->setSelectedSidebarTab(
            m_sessionListStore->sessions()[index].sidebarTab());
    activateSession(sessionID, true);
    const qint64 generation = ++m_messageLoadGeneration;
    TranscriptStore* loading = nullptr;
    if (!quiet) {
        loading = beginLoad();
        loading->setLastError(std::nullopt);
    }
    co_return co_await finishNewestPageLoad(sessionID, generation, true, loading);
}

QCoro::Task<bool> ChatController::loadMessagesPage(QString sessionID, qint64 generation, bool fill)
{
    if (!m_sessionsAPI)
        co_return true;
    QPointer<ChatController> self(this);
    const std::shared_ptr<ChatSessionProviding> provider = m_sessionsAPI;
    // The launch's page of this session, when it was asked for with the session list.
    std::unique_ptr<PrefetchedPage> prefetched;
    if (m_prefetchedPage && m_prefetchedPage->sessionID == sessionID)
        prefetched = std::move(m_prefetchedPage);
    QCoro::Task<Vorix::ChatMessagesPage> asked = prefetched
        ? std::move(prefetched->page)
        : provider->messagesPage(sessionID, kNewestPageSize, std::nullopt);
    const Vorix::ChatMessagesPage page = co_await std::move(asked);
    if (!self || m_messageLoadGeneration != generation
        || m_sessionListStore->selectedSessionID() != sessionID)
        co_return false;

    TranscriptStore* transcript = activeTranscript();
    // A quiet reload of the open session keeps the older pages the reader loaded, and with them
    // the reader's place; a selection starts from the newest page.
    applyNewestPage(transcript, page, !fill);

    if (!fill)
        co_return true;
    const auto hasUserMessage = [](const QList<ChatMessageDisplay>& messages) {
        return std::any_of(messages.cbegin(), messages.cend(),
            [](const ChatMessageDisplay& m) { return m.role == ChatRole::user; });
    };
    while (transcript->hasMoreOlderMessages() && !hasUserMessage(transcript->messages())
        && transcript->messages().size() + kNewestPageSize <= kFillLimit && m_olderMessagesCursor) {
        std::optional<Vorix::ChatMessagesPage> older;
        try {
            older = co_await provider->messagesPage(
                sessionID, kNewestPageSize, m_olderMessagesCursor);
        } catch (const std::exception& error) {
            if (self && m_messageLoadGeneration == generation)
                reportPageFailure(sessionID, error);
        }
        if (!self)
            co_return false;
        if (!older)
            break;
        if (m_messageLoadGeneration != generation
            || m_sessionListStore->selectedSessionID() != sessionID)
            co_return false;
        transcript = activeTranscript();
        QList<ChatMessageDisplay> front;
        for (const RawChatMessage& raw : older->messages) {
            ChatMessageDisplay message = AgentResponseMapper::displayMessage(raw);
            if (transcript->indexOfMessage(message.id) < 0)
                front.append(std::move(message));
        }
        transcript->prependMessages(front);
        m_olderMessagesCursor = older->cursor;
        transcript->setHasMoreOlderMessages(older->hasMore);
    }
    co_return true;
}

QList<ChatMessageDisplay> ChatController::localRowsToKeep(
    const TranscriptStore& transcript, const QList<ChatMessageDisplay>& stored) const
{
    QSet<QString> storedRequestIDs;
    for (const ChatMessageDisplay& message : stored) {
        if (message.requestID && !message.requestID->isEmpty())
            storedRequestIDs.insert(*message.requestID);
    }
    QList<ChatMessageDisplay> kept;
    for (const ChatMessageDisplay& message : transcript.messages()) {
        if (!isLocal(message))
            continue;
        const bool hasRequest = message.requestID && !message.requestID->isEmpty();
        if (message.role == ChatRole::user) {
            // Unsent: its row is still pending and the backend does not list it yet.
            if (hasRequest
                && m_pendingStore->containsRow(transcript.sessionID(), *message.requestID)
                && !storedRequestIDs.contains(*message.requestID))
                kept.append(message);
            continue;
        }
        if (message.role != ChatRole::assistant) {
            if (hasRequest && failureStillOpen(transcript.sessionID(), *message.requestID, stored))
                kept.append(message);
            continue;
        }
        // A reply made here: it stays while the backend has no copy of it, and while it streams
        // even before its first words (the rest of the reply is written into it).
        if (!message.isStreaming && message.body.isEmpty() && message.liveReasoning.isEmpty())
            continue;
        const bool matched
            = std::any_of(stored.cbegin(), stored.cend(), [&](const ChatMessageDisplay& m) {
                  return m.role == message.role && bodiesMatch(message.body, m.body);
              });
        if (!matched)
            kept.append(message);
    }
    return kept;
}

void ChatController::applyNewestPage(
    TranscriptStore* transcript, const Vorix::ChatMessagesPage& newest, bool keepOlderRead)
{
    QList<ChatMessageDisplay> mapped;
    mapped.reserve(newest.messages.size());
    QSet<QString> listed;
    for (const RawChatMessage& raw : newest.messages) {
        mapped.append(AgentResponseMapper::displayMessage(raw));
        keepHeldText(mapped.last(), *transcript);
        listed.insert(mapped.last().id);
    }
    const QList<ChatMessageDisplay> held = transcript->messages();
    const QList<ChatMessageDisplay> kept = localRowsToKeep(*transcript, mapped);
    // The backend holds these messages now: their unsent rows are done.
    for (const ChatMessageDisplay& message : std::as_const(mapped)) {
        if (message.role == ChatRole::user)
            acknowledge(transcript, message);
    }
    // The newest messages are the backend's word on everything from the first of them the
    // transcript holds: a stored message there that they no longer list is gone from the backend
    // (a restarted backend, a message deleted elsewhere). What lies before it stays. A page that
    // reaches back to nothing held (more came meanwhile than it lists) cannot be joined to it and
    // replaces it all.
    qsizetype join = -1;
    if (keepOlderRead && newest.hasMore) {
        for (qsizetype i = 0; i < held.size() && join < 0; ++i) {
            if (listed.contains(held[i].id))
                join = i;
        }
    }
    QList<ChatMessageDisplay> older;
    for (qsizetype i = 0; i < join; ++i) {
        if (!isLocal(held[i]) && !listed.contains(held[i].id))
            older.append(held[i]);
    }
    const bool keepsOlder = !older.isEmpty();
    // Built with room, so the store keeps this list as it is and the messages sent next are
    // appended in place.
    QList<ChatMessageDisplay> stored = TranscriptStore::withRoomToGrow(older, mapped);
    std::stable_sort(
        stored.begin(), stored.end(), [](const ChatMessageDisplay& a, const ChatMessageDisplay& b) {
            return a.createdAt < b.createdAt;
        });
    transcript->setMessages(placeLocalRows(stored, kept, held));
    // Kept older messages: the cursor already points past the oldest of them.
    if (!keepsOlder) {
        m_olderMessagesCursor = newest.cursor;
        transcript->setHasMoreOlderMessages(newest.hasMore);
    }
}

QCoro::Task<void> ChatController::loadOlderMessages(int limit)
{
    const std::optional<QString> selected = m_sessionListStore->selectedSessionID();
    TranscriptStore* transcript = activeTranscript();
    if (selected && transcript->isLoading()) {
        m_olderWantedBy = transcript;
        m_olderWantedLimit = limit;
        co_return;
    }
    if (!selected || !m_olderMessagesCursor || !transcript->hasMoreOlderMessages()
        || transcript->isLoadingOlderMessages())
        co_return;
    const qint64 generation = ++m_messageLoadGeneration;
    transcript->setIsLoadingOlderMessages(true);
    transcript->setLastError(std::nullopt);
    if (!m_sessionsAPI) {
        transcript->setIsLoadingOlderMessages(false);
        co_return;
    }
    QPointer<ChatController> self(this);
    QPointer<TranscriptStore> store(transcript);
    const std::shared_ptr<ChatSessionProviding> provider = m_sessionsAPI;
    std::optional<Vorix::ChatMessagesPage> page;
    try {
        page = co_await provider->messagesPage(*selected, limit, m_olderMessagesCursor);
    } catch (const std::exception& error) {
        if (self && m_messageLoadGeneration == generation)
            reportPageFailure(*selected, error);
    }
    if (!self || !store)
        co_return;
    if (page && m_messageLoadGeneration == generation
        && m_sessionListStore->selectedSessionID() == selected) {
        QList<ChatMessageDisplay> front;
        for (const RawChatMessage& raw : page->messages) {
            ChatMessageDisplay message = AgentResponseMapper::displayMessage(raw);
            if (store->indexOfMessage(message.id) < 0)
                front.append(std::move(message));
        }
        const bool added = !front.isEmpty();
        store->prependMessages(front);
        store->raiseCapToLoadedCount();
        m_olderMessagesCursor = page->cursor;
        store->setHasMoreOlderMessages(added && page->hasMore);
    }
    store->setIsLoadingOlderMessages(false);
}

ChatMessageDisplay ChatController::sendFailureNotice(
    const QString& requestID, const QString& text, const QDateTime& at)
{
    ChatMessageDisplay notice;
    notice.id = QStringLiteral("stream_failed_") + requestID;
    notice.role = ChatRole::system;
    notice.body = text;
    notice.createdAt = at;
    notice.requestID = requestID;
    return notice;
}

bool ChatController::failureStillOpen(
    const QString& sessionID, const QString& requestID, const QList<ChatMessageDisplay>& page) const
{
    // The backend holds the message: the failure stands until a reply follows it.
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (page[i].role != ChatRole::user || page[i].requestID != requestID)
            continue;
        return std::none_of(page.cbegin() + i + 1, page.cend(),
            [](const ChatMessageDisplay& m) { return m.role == ChatRole::assistant; });
    }
    // Not on the page: it stands while the message is still unsent.
    return m_pendingStore->containsRow(sessionID, requestID);
}

bool ChatController::bodiesMatch(const QString& local, const QString& stored)
{
    // Views: a reply of megabytes is compared, not copied.
    const QStringView a = QStringView(local).trimmed();
    const QStringView b = QStringView(stored).trimmed();
    return a == b || (!a.isEmpty() && b.startsWith(a));
}

void ChatController::acknowledge(TranscriptStore* store, const ChatMessageDisplay& stored)
{
    if (!stored.requestID || stored.requestID->isEmpty())
        return;
    const QString& requestID = *stored.requestID;
    const QString sessionID = store->sessionID();
    if (!m_pendingStore->containsRow(sessionID, requestID))
        return;
    // The images leave the file with the row; the stored message still shows them this run.
    for (const ChatMessageDisplay& message : store->messages()) {
        if (isLocal(message) && message.role == ChatRole::user && message.requestID == requestID)
            m_pendingStore->retireComposeAttachments(sessionID, message.id, stored.id);
    }
    m_pendingStore->retireComposeAttachments(sessionID, stored.id, stored.id);
    m_pendingStore->removeRow(sessionID, requestID);
}

void ChatController::didEnterBackground()
{
    m_lastBackgroundedAt = QDateTime::currentDateTimeUtc();
}

void ChatController::didBecomeActive()
{
    Vorix::startDetached(
        this,
        [self = QPointer<ChatController>(this)]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            co_await self->reloadSessionList(true);
            if (!self)
                co_return;
            co_await self->refreshSessionList();
        },
        QStringLiteral("chat refresh on activation"));
}
