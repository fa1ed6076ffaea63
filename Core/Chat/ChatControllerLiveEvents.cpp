// The live session events of the chat controller: the reconnecting loop, the coalescing of
// appended messages, and how each event changes the stores.
#include "ChatController.h"

#include "API/ChatMessagesPage.h"
#include "Core/Chat/AgentResponseMapper.h"
#include "Core/Chat/ChatBackendProtocols.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Support/AnswerTooLargeError.h"
#include "Support/AsyncKit.h"
#include "Support/BackendReachability.h"
#include "Support/CancelToken.h"
#include "Support/Logging.h"
#include "Support/VorixError.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// After a reconnect, the newest page and as many older ones as it takes to reach what is shown.
constexpr qint64 kResyncPageSize = 15;
// Bounds the paging when no shown message turns up: 20 pages of 15 messages, so at most 300 are
// fetched in one resync.
constexpr int kResyncPageLimit = 20;

// The role is compared without regard to case, while the metadata type has to match exactly; a
// message without that type gives false.
bool isRoundThinking(const RawChatMessage& raw)
{
    return raw.role.toLower() == QLatin1String("assistant")
        && raw.metadata.value(QStringLiteral("type")) == QLatin1String("round_thinking");
}

} // namespace

// Calling this again replaces the running loop: the old token is cancelled before a new one is
// made, so the earlier loop ends at its next check instead of applying events beside the new one.
void ChatController::startLiveEvents()
{
    if (!m_liveEventsAPI)
        return;
    if (m_liveEventsCancel)
        m_liveEventsCancel->cancel();
    m_liveEventsCancel = std::make_unique<Vorix::CancelToken>();
    // The task gets its own copy of the token because a later start replaces the member, and the
    // old loop must go on watching the token it was started with.
    const Vorix::CancelToken token = *m_liveEventsCancel;
    Vorix::startDetached(
        this,
        [self = QPointer<ChatController>(this), token]() -> QCoro::Task<void> {
            if (self)
                co_await self->runLiveEventLoop(token);
        },
        QStringLiteral("live session events"));
}

// Each turn subscribes, catches up if this is a reconnect, reads events until the stream ends or
// fails, then waits before the next turn. The controller may be destroyed during any co_await, so
// self is tested again after each one before a member is used.
QCoro::Task<void> ChatController::runLiveEventLoop(Vorix::CancelToken cancel)
{
    QPointer<ChatController> self(this);
    const std::shared_ptr<ChatSessionEventStreaming> api = m_liveEventsAPI;
    bool reconnect = false;
    int delay = m_timings.reconnectFirstMs;
    while (!cancel.isCancelled() && self) {
        // Read anew on each turn, so a reconnect subscribes for the session selected now and not
        // for the one selected when the loop started.
        const std::optional<QString> sessionID = m_sessionListStore->selectedSessionID();
        // Shared with the callback given to the stream, so the flag stays valid for whichever of
        // the two lives longer.
        const auto accepted = std::make_shared<bool>(false);
        auto stream = api->sessionEventStream(sessionID, cancel, [accepted] { *accepted = true; });
        Q_EMIT liveEventsSubscribed(sessionID);
        // The first turn skips this. After a reconnect, the transcript and then the session list
        // are brought up to date before the first new event is read, so events are applied to
        // current rows.
        if (reconnect) {
            co_await resyncSelectedSession();
            if (!self || cancel.isCancelled())
                co_return;
            co_await refreshSessionList();
            if (!self || cancel.isCancelled())
                co_return;
        }
        bool failed = false;
        bool tooLarge = false;
        bool ended = false;
        bool received = false;
        try {
            auto it = co_await stream.begin();
            while (it != stream.end()) {
                if (cancel.isCancelled())
                    break;
                // One event is enough to count as a working connection, even if the stream fails
                // right afterwards.
                received = true;
                if (self) {
                    const Vorix::ChatSessionEvent& event = *it;
                    const auto* appended
                        = std::get_if<Vorix::ChatSessionEvent::MessageAppended>(&event.value);
                    const std::optional<QString> selected = m_sessionListStore->selectedSessionID();
                    // Messages for the selected session are collected and applied together. The
                    // timer is started only when it is idle, so the delay counts from the first
                    // waiting message and a steady flow cannot keep pushing it back.
                    if (appended && selected && appended->sessionID == *selected) {
                        m_pendingLiveEvents.append(event);
                        if (!m_liveEventsCoalesce->isActive())
                            m_liveEventsCoalesce->start(m_timings.liveCoalesceMs);
                    } else {
                        // Waiting messages go first to keep the order of arrival: a clear that
                        // follows two appended messages must find them applied, or they would
                        // reappear after it.
                        flushPendingLiveEvents();
                        applyLive(event);
                    }
                }
                co_await ++it;
            }
        } catch (const Vorix::CancelledError&) {
            // A cancelled stream leaves the loop for good; the other errors go on to the back-off
            // below.
            ended = true;
        } catch (const Vorix::AnswerTooLargeError& error) {
            failed = tooLarge = true;
            qCDebug(lcCoreLiveEvents).noquote() << "live events ended:" << error.what();
        } catch (const std::exception& error) {
            failed = true;
            qCDebug(lcCoreLiveEvents).noquote() << "live events ended:" << error.what();
        }
        if (ended || cancel.isCancelled() || !self)
            co_return;
        // A stream the backend accepted (quiet or not), or one that ended cleanly, was a
        // working connection: start the back-off again. Only connects that fail in a row wait
        // twice as long each time, up to the limit; so does a stream that sent more than the
        // client reads, which the next connection would do again.
        const bool worked = !tooLarge && (!failed || received || *accepted);
        if (worked)
            delay = m_timings.reconnectFirstMs;
        const int wait = delay;
        Q_EMIT liveEventsReconnectScheduled(wait);
        // Doubled after the current wait was copied, so the longer delay applies to the next
        // failure. With a first delay of 1000 ms and a limit of 5000 ms, failed connects in a row
        // would wait 1000, 2000, 4000, 5000 and then 5000 again.
        if (!worked)
            delay = std::min(delay * 2, m_timings.reconnectMaxMs);
        // The wait ends early when the backend answers another request: it is back, and what
        // happened meanwhile is fetched at once.
        const Vorix::CancelToken wake;
        // Stopping the loop also ends the wait, so a cancelled loop does not linger until the
        // delay has run out.
        cancel.onCancel(wake.state(), [wake] { wake.cancel(); });
        // This copy is what wakeLiveEvents cancels to cut the wait short.
        m_liveEventsWake = wake;
        updateReachabilityProbe();
        try {
            // A cancelled sleep ends with an exception, which is swallowed because waking early
            // and waiting to the end lead to the same next step. The check that follows tells a
            // wake from a stop.
            co_await Vorix::sleepFor(std::chrono::milliseconds(wait), wake);
        } catch (const std::exception&) {
        }
        if (!self || cancel.isCancelled())
            co_return;
        // Clears the member only if it still holds this turn's token; wakeLiveEvents may have
        // emptied it already, or another loop may have put its own there.
        if (m_liveEventsWake == wake)
            m_liveEventsWake.reset();
        reconnect = true;
    }
}

void ChatController::wakeLiveEvents()
{
    // The member is emptied before the token is cancelled, so code resumed by the cancel finds no
    // used token there, and a second call has nothing to cancel.
    if (m_liveEventsWake)
        std::exchange(m_liveEventsWake, std::nullopt)->cancel();
    // A launch load waiting to be tried again is tried now.
    if (m_launchRetry && m_launchRetry->isActive())
        m_launchRetry->start(0);
    updateReachabilityProbe();
}

// Brings the probe timer in line with the current state, so it can be called after any change. The
// timer runs while the backend counts as unreachable and either the live loop has not been
// cancelled or a launch retry is pending.
void ChatController::updateReachabilityProbe()
{
    if (!m_reachabilityProbe)
        return;
    const bool waiting = (m_liveEventsCancel && !m_liveEventsCancel->isCancelled())
        || (m_launchRetry && m_launchRetry->isActive());
    const bool wanted = Vorix::BackendReachability::instance()->isUnreachable() && waiting;
    // A timer that already runs is left alone; starting it again on each call would keep putting
    // off the probe.
    if (wanted && !m_reachabilityProbe->isActive())
        m_reachabilityProbe->start(m_timings.unreachableProbeMs);
    else if (!wanted)
        m_reachabilityProbe->stop();
}

// Applies the waiting messages now, in the order they came. Code that is about to act on the
// transcript calls this first, so that no older message is added afterwards.
void ChatController::flushPendingLiveEvents()
{
    m_liveEventsCoalesce->stop();
    if (m_pendingLiveEvents.isEmpty())
        return;
    // The queue is emptied before the first event is applied, so a flush or an append that happens
    // meanwhile neither applies an event twice nor changes the list being walked.
    const QList<Vorix::ChatSessionEvent> events = std::exchange(m_pendingLiveEvents, {});
    for (const Vorix::ChatSessionEvent& event : events)
        applyLive(event);
}

// Allows one messages_cleared event for this session, and must be called before that event is
// applied. The entries form a set, so two calls before the event still allow a single clear.
void ChatController::recordExpectedClear(const QString& sessionID)
{
    m_expectedClearSessionIDs.insert(sessionID);
}

// Sends an event to the method for its payload. The last branch takes whatever the others do not,
// and applySessionLifecycle reads it with std::get, so a new payload type needs its own branch
// here or that call throws.
void ChatController::applyLive(const Vorix::ChatSessionEvent& event)
{
    const std::optional<QString> selected = m_sessionListStore->selectedSessionID();
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Vorix::ChatSessionEvent::MessageAppended>) {
                // The selection is checked again at this point because a message may have been
                // queued for a session that was selected then but is no longer selected when the
                // queue is flushed.
                if (selected && *selected == payload.sessionID)
                    mergeLiveMessage(payload.message);
            } else if constexpr (std::is_same_v<Payload,
                                     Vorix::ChatSessionEvent::MessagesCleared>) {
                if (!selected || *selected != payload.sessionID)
                    return;
                // Removing the entry both tests for it and uses it up. The cursor and the flag for
                // older messages are reset with the rows, since they refer to history before the
                // messages that are now gone.
                if (m_expectedClearSessionIDs.remove(payload.sessionID)) {
                    activeTranscript()->setMessages({});
                    m_olderMessagesCursor.reset();
                    activeTranscript()->setHasMoreOlderMessages(false);
                    return;
                }
                // A clear nobody announced is only logged, and the transcript keeps its messages.
                qCCritical(lcCoreLiveEvents).noquote()
                    << QStringLiteral("applyLive: dropping unexpected messages_cleared session=%1 "
                                      "(no recordExpectedClear audit-trail entry)")
                           .arg(payload.sessionID);
            } else if constexpr (std::is_same_v<Payload,
                                     Vorix::ChatSessionEvent::SessionMetadataUpdated>) {
                applySessionMetadata(event);
            } else {
                applySessionLifecycle(event);
            }
        },
        event.value);
}

// Places one stored message in the transcript by the first rule that fits: replace the row with
// the same id, take over a local row with the same role and a matching body, or insert by time.
// The order matters, because inserting first would show a message twice.
void ChatController::mergeLiveMessage(const RawChatMessage& raw)
{
    TranscriptStore* t = activeTranscript();
    const ChatMessageDisplay d = AgentResponseMapper::displayMessage(raw);
    // A stored thinking message empties what the streaming rows have shown so far. Their
    // isStreaming flag stays set, so they still count as streaming, and a row that is already
    // empty is not edited.
    if (isRoundThinking(raw)) {
        for (qsizetype i = 0; i < t->messages().size(); ++i) {
            const ChatMessageDisplay& m = t->messages()[i];
            if (!m.isStreaming)
                continue;
            ChatMessageDisplay reset = m;
            reset.segments.reset();
            reset.body.clear();
            reset.liveReasoning.clear();
            reset.streamingPhase = StreamingPhase::idle;
            reset.streamingToolLabel.reset();
            reset.streamingProgressLabel.reset();
            if (!(reset == m))
                t->editMessage(i, [&](ChatMessageDisplay& message) { message = reset; });
        }
    }
    // Done before the rules below, two of which return early, so a user message is acknowledged
    // whichever way it is placed.
    if (d.role == ChatRole::user)
        acknowledge(t, d);

    // An event that arrives twice ends here: the row is overwritten in place and no second one is
    // added.
    if (const qsizetype index = t->indexOfMessage(d.id); index >= 0) {
        t->editMessage(index, [&](ChatMessageDisplay& message) { message = d; });
        return;
    }
    for (qsizetype i = t->messages().size() - 1; i >= 0; --i) {
        const ChatMessageDisplay& m = t->messages()[i];
        if (!m.id.startsWith(QLatin1String("stream_")) || m.role != d.role
            || !bodiesMatch(m.body, d.body))
            continue;
        ChatMessageDisplay r = d;
        r.isStreaming = false;
        r.streamingPhase = StreamingPhase::idle;
        r.streamingToolLabel.reset();
        r.streamingProgressLabel.reset();
        // The backend's copy takes the local one's place with the backend's time: ordered by
        // that, the question stays above its reply whatever this machine's clock says.
        if (d.role == ChatRole::user) {
            // Attachments are kept under the message id, so they move to the new id along with the
            // row. This has to happen before the edit, because m refers to the row in the store
            // and its id is overwritten there.
            if (m.id != d.id && t->pendingStore())
                t->pendingStore()->moveComposeAttachments(t->sessionID(), m.id, d.id);
        }
        t->editMessage(i, [&](ChatMessageDisplay& message) { message = r; });
        return;
    }
    t->editMessages([&](QList<ChatMessageDisplay>& messages) {
        if (messages.isEmpty() || !(d.createdAt < messages.last().createdAt)) {
            messages.append(d);
            return;
        }
        // Finds the last row that is not newer than the message and inserts after it. With rows at
        // 10:00, 10:02 and 10:05, a message from 10:02 skips 10:05, stops at index 1 and goes in
        // at index 2, behind the row with the same time. A message older than all rows goes to the
        // front.
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (!(messages[i].createdAt > d.createdAt)) {
                messages.insert(i + 1, d);
                return;
            }
        }
        messages.prepend(d);
    });
}

// Changes just the fields the update carries and leaves the others as they are. An update for a
// session that is not in the list is ignored.
void ChatController::applySessionMetadata(const Vorix::ChatSessionEvent& event)
{
    const auto& update = std::get<Vorix::ChatSessionEvent::SessionMetadataUpdated>(event.value);
    const qsizetype index = m_sessionListStore->indexOfSession(update.sessionID);
    if (index < 0)
        return;
    // Taken before the edits, because they may change which tab the session belongs to and the old
    // tab could not be found out afterwards.
    const std::optional<SidebarSessionTab> tabBefore = selectedSessionTab();
    // Each edit reuses the index found above, so a change passed in here may alter its row but
    // must not add, remove or move rows.
    const auto edit = [&](auto change) {
        m_sessionListStore->editSessions(
            [&](QList<ChatSessionSummary>& sessions) { change(sessions[index]); });
    };
    if (update.title)
        edit([&](ChatSessionSummary& row) { row.title = update.title; });
    if (update.lastActiveAt)
        edit([&](ChatSessionSummary& row) { row.lastActiveAt = update.lastActiveAt; });
    if (update.messageCount)
        edit([&](ChatSessionSummary& row) { row.messageCount = *update.messageCount; });
    if (update.status)
        edit([&](ChatSessionSummary& row) { row.status = update.status; });
    // The outer check tells whether the update mentions this field at all; the value inside is
    // then stored as it is.
    if (update.runningSince)
        edit([&](ChatSessionSummary& row) { row.runningSince = update.runningSince->value; });
    if (update.activityCount)
        edit([&](ChatSessionSummary& row) { row.activityCount = *update.activityCount; });
    followSelectedSessionTab(tabBefore);
}

std::optional<SidebarSessionTab> ChatController::selectedSessionTab() const
{
    if (const auto session = m_sessionListStore->selectedSession())
        return session->sidebarTab();
    return std::nullopt;
}

// Moves the sidebar only when the selected session itself changed tabs. If the user is looking at
// another tab and the session stays where it was, before and now are equal and the view is left
// alone. Callers must read the old tab before they edit the list.
void ChatController::followSelectedSessionTab(std::optional<SidebarSessionTab> before)
{
    const std::optional<SidebarSessionTab> now = selectedSessionTab();
    if (now && now != before)
        m_sessionListStore->setSelectedSidebarTab(*now);
}

void ChatController::applySessionLifecycle(const Vorix::ChatSessionEvent& event)
{
    const auto& change = std::get<Vorix::ChatSessionEvent::SessionLifecycleChanged>(event.value);
    // A copy from before any change, which the deleted case still compares with after the row has
    // been removed.
    const std::optional<QString> selected = m_sessionListStore->selectedSessionID();
    switch (change.phase) {
    case Vorix::ChatSessionLifecyclePhase::archived:
    case Vorix::ChatSessionLifecyclePhase::restored: {
        const qsizetype index = m_sessionListStore->indexOfSession(change.sessionID);
        if (index < 0)
            return;
        // The phase gives a default status; a status in the event's summary takes precedence over
        // it.
        QString status = change.phase == Vorix::ChatSessionLifecyclePhase::archived
            ? QStringLiteral("archived")
            : QStringLiteral("active");
        if (change.summary && change.summary->status)
            status = *change.summary->status;
        const std::optional<SidebarSessionTab> tabBefore = selectedSessionTab();
        m_sessionListStore->editSessions(
            [&](QList<ChatSessionSummary>& sessions) { sessions[index].status = status; });
        followSelectedSessionTab(tabBefore);
        return;
    }
    case Vorix::ChatSessionLifecyclePhase::created: {
        // Without a summary there is nothing to build a row from, and a session already listed
        // must not get a second row when the event is repeated.
        if (!change.summary || m_sessionListStore->indexOfSession(change.sessionID) >= 0)
            return;
        const ChatSessionSummary row = ChatSessionSummary::fromRawSummary(*change.summary);
        m_sessionListStore->editSessions(
            [&](QList<ChatSessionSummary>& sessions) { sessions.prepend(row); });
        return;
    }
    case Vorix::ChatSessionLifecyclePhase::deleted: {
        // Deleted elsewhere: its reply ends and its follow-ups are never sent; their text goes
        // to the composer of whatever session is shown once the selection has moved on.
        const QString deleted = change.sessionID;
        // Both calls come before the row is removed below, and the unsent follow-ups are held here
        // until it is clear which session will be shown.
        QList<QueuedFollowUp> unsent = endDeletedSession(deleted);
        takeDeletedSessionDraft(deleted, unsent);
        m_sessionListStore->editSessions([&](QList<ChatSessionSummary>& sessions) {
            sessions.removeIf([&](const ChatSessionSummary& s) { return s.id == deleted; });
        });
        // The shown session is not the deleted one, so the selection stays and the text can be
        // given back at once.
        if (selected != deleted) {
            giveBackFollowUps(deleted, unsent);
            return;
        }
        // Selecting the next session happens later in a detached task, so the deleted session's
        // messages and cursor are dropped now and do not stay on screen until then.
        activeTranscript()->setMessages({});
        m_olderMessagesCursor.reset();
        activeTranscript()->setHasMoreOlderMessages(false);
        const QList<ChatSessionSummary>& rest = m_sessionListStore->sessions();
        // With no session left, the selection is cleared before the text is given back, so the
        // text does not go to the deleted session.
        if (rest.isEmpty()) {
            m_sessionListStore->setSelectedSessionID(std::nullopt);
            giveBackFollowUps(deleted, unsent);
            return;
        }
        // The next session goes through the whole selection: its store, draft, subscription
        // and messages, not just the highlighted row.
        const QString next = rest.first().id;
        // The task holds copies of the id and the follow-ups, as the session list may change
        // before it runs. The text is given back after the selection has finished, when the new
        // session's composer is in place.
        Vorix::startDetached(
            this,
            [self = QPointer<ChatController>(this), next, deleted, unsent]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                co_await self->selectSession(next);
                if (self)
                    self->giveBackFollowUps(deleted, unsent);
            },
            QStringLiteral("select after deletion"));
        return;
    }
    }
}

// Collects pages first and applies them in one step at the end, so a failed request or a changed
// selection leaves the shown messages as they were. For example, with messages up to 30 shown and
// 50 stored, the first page holds 36 to 50 and the second 21 to 35; the second contains 30, so
// paging stops with 21 to 50.
QCoro::Task<void> ChatController::resyncSelectedSession()
{
    const std::optional<QString> sessionID = m_sessionListStore->selectedSessionID();
    if (!m_sessionsAPI || !sessionID)
        co_return;
    // Waiting messages are applied first, so they count as shown when the pages are compared and
    // are not merged later on top of the fetched state.
    flushPendingLiveEvents();
    QPointer<ChatController> self(this);
    const std::shared_ptr<ChatSessionProviding> provider = m_sessionsAPI;
    // Every message that came while the stream was away: pages back from the newest until one
    // holds a message already shown. A transcript with no stored message yet takes the newest
    // page only, as a first load would.
    const auto isShown = [this](const RawChatMessage& message) {
        return activeTranscript()->indexOfMessage(message.id) >= 0;
    };
    // Local rows have ids that a page cannot match. Without this test, a transcript holding
    // nothing else would be paged back to the end or to the limit.
    const bool hasStored = std::any_of(activeTranscript()->messages().cbegin(),
        activeTranscript()->messages().cend(),
        [](const ChatMessageDisplay& m) { return !m.id.startsWith(QLatin1String("stream_")); });
    Vorix::ChatMessagesPage newest;
    std::optional<QString> cursor;
    for (int pages = 0; pages < kResyncPageLimit; ++pages) {
        std::optional<Vorix::ChatMessagesPage> page;
        try {
            page = co_await provider->messagesPage(*sessionID, kResyncPageSize, cursor);
        } catch (const std::exception& error) {
            if (self)
                reportPageFailure(*sessionID, error);
        }
        // The user may have selected another session during the request; going on would put this
        // session's messages into that one's transcript.
        if (!page || !self || m_sessionListStore->selectedSessionID() != sessionID)
            co_return;
        // The service answers again: a failure to reach it is no longer the state to show.
        activeTranscript()->clearTransientError();
        // Each page is older than the ones before it and goes in front. The cursor and hasMore are
        // overwritten each time, so they end up describing the oldest page fetched, which is where
        // loading older messages has to continue.
        newest.messages = page->messages + newest.messages;
        newest.cursor = page->cursor;
        newest.hasMore = page->hasMore;
        const bool reachedShown
            = std::any_of(page->messages.cbegin(), page->messages.cend(), isShown);
        if (!hasStored || reachedShown || !page->hasMore || !page->cursor)
            break;
        cursor = page->cursor;
    }
    // Oldest first, each once: a message that moved onto the next page while paging is one.
    QSet<QString> seen;
    QList<RawChatMessage> once;
    for (const RawChatMessage& message : std::as_const(newest.messages)) {
        // The first copy is kept, which is the one from the older page, since older pages were put
        // in front.
        if (!seen.contains(message.id)) {
            seen.insert(message.id);
            once.append(message);
        }
    }
    newest.messages = once;
    // What the backend lists now is the transcript from there on, not news to add to it: after
    // a backend's restart, messages it no longer has go, and the ones it still has are not
    // shown twice.
    applyNewestPage(activeTranscript(), newest, true);
}

// Fetches the session list and reconciles the selection with it. If the request fails, the old
// rows stay and the store is marked out of date.
QCoro::Task<void> ChatController::refreshSessionList()
{
    if (!m_sessionsAPI)
        co_return;
    QPointer<ChatController> self(this);
    const std::shared_ptr<ChatSessionProviding> provider = m_sessionsAPI;
    const quint64 load = m_sessionListLoads.startLoad();
    std::optional<QList<ChatSessionSummary>> list;
    try {
        list = co_await provider->listSessions();
    } catch (const std::exception&) {
    }
    // The load number taken before the request decides whether its answer may still be used. If
    // finishLoad refuses it, neither the list nor the out-of-date mark is touched.
    if (!self || !m_sessionListLoads.finishLoad(load))
        co_return;
    m_sessionListStore->setOutOfDate(!list);
    if (!list)
        co_return;
    const std::optional<SidebarSessionTab> tabBefore = selectedSessionTab();
    // Must run while the store still holds the old rows; after setSessions it would no longer name
    // the sessions that are missing from the new list.
    const QList<std::pair<QString, QList<QueuedFollowUp>>> vanished = endVanishedSessions(*list);
    m_sessionListStore->setSessions(withoutOlderActivity(*list));
    const std::optional<QString> selected = m_sessionListStore->selectedSessionID();
    // The selected session is gone from the new list, so the first one takes its place, or none if
    // the list is empty.
    if (selected && m_sessionListStore->indexOfSession(*selected) < 0) {
        if (list->isEmpty()) {
            m_sessionListStore->setSelectedSessionID(std::nullopt);
        } else {
            co_await selectSessionNow(list->first().id, true);
            if (!self)
                co_return;
        }
    }
    // Given back once the selection is settled, so the text does not go to a session that has just
    // vanished.
    for (const auto& [sessionID, unsent] : vanished)
        giveBackFollowUps(sessionID, unsent);
    // Another selected session brought its tab through the selection; the same one moves the
    // open tab only when it moved to another tab itself.
    if (m_sessionListStore->selectedSessionID() == selected)
        followSelectedSessionTab(tabBefore);
}

// A list answer can be older than live events applied while it was on its way. Which sessions
// appear, and in what order, follows the given list; the shown rows only lend their newer fields.
QList<ChatSessionSummary> ChatController::withoutOlderActivity(QList<ChatSessionSummary> list) const
{
    const QList<ChatSessionSummary>& shown = m_sessionListStore->sessions();
    if (shown.isEmpty())
        return list;
    QHash<QString, const ChatSessionSummary*> shownByID;
    shownByID.reserve(shown.size());
    // Walked from the back because a later insert replaces an earlier one, so the first row with
    // an id wins. The pointers refer to the store's own list, which must not be edited while this
    // map is in use.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        shownByID.insert(it->id, &*it);
    for (ChatSessionSummary& row : list) {
        const ChatSessionSummary* now = shownByID.value(row.id);
        // A session that is not shown yet keeps the list's values, and so does one with equal
        // times. If the list says 10:00 and the shown row 10:03, the fields below come from the
        // shown row.
        if (!now || !(row.lastActivityAt() < now->lastActivityAt()))
            continue;
        // The fields live events change; the rest (colour, emoji, type) is the list's.
        row.title = now->title;
        row.updatedAt = now->updatedAt;
        row.lastActiveAt = now->lastActiveAt;
        row.messageCount = now->messageCount;
        row.status = now->status;
        row.runningSince = now->runningSince;
        row.activityCount = now->activityCount;
    }
    return list;
}
