/*
 * Keeps one snapshot of what the right panel shows and replaces it as a whole, telling views
 * through snapshotChanged. A refresh reads the provider's lists together, merges them into a new
 * snapshot and publishes it only if nothing newer was published since it began, which a running
 * generation number decides. Most user actions first claim a key, so that the same write is not
 * sent twice, and some change the snapshot at once; the provider or the working memory mutator is
 * then called, and success leads to a full refresh. Coroutines may outlive the controller, so they
 * check a QPointer after waiting before they touch members.
 */
#include "RightPanelController.h"

#include "Core/RightPanel/AttentionReplies.h"
#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelDataProviding.h"
#include "Core/RightPanel/RightPanelErrorText.h"
#include "Core/RightPanel/WorkingMemoryMutating.h"

#include "Support/AsyncKit.h"
#include "Support/BackendReachability.h"
#include "Support/VorixError.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

using VorixL10n::Key;

namespace {

// Bounds the items asked for in one feed read. The pending count comes from the page's own field
// and not from the number of items, so the two may differ.
constexpr qint64 kAttentionFeedLimit = 200;

// An optional read: any failure, a cancellation included, gives its default and the refresh goes
// on. An answer refused for its size is also told to `refused` (when given): its part then keeps
// what the panel shows for it and says why, since shown empty it would read as a list the
// account does not have.
template <typename T>
QCoro::Task<T> orDefault(
    QCoro::Task<T> task, T fallback, std::function<void(UserErrorMessage)> failed = {})
{
    // The await has to happen inside this try: handing the task on unawaited would let its
    // exception reach the caller. Whatever is thrown is turned into a message while the handler
    // still holds it, and without a callback the reason is dropped and only the default remains.
    try {
        co_return co_await std::move(task);
    } catch (...) {
        // Through either client, the raw one's error or the generated one's wrapping it.
        if (failed)
            failed(UserErrorText::explain(std::current_exception()));
    }
    co_return fallback;
}

// The part of `next` that `part` fills, as `shown` has it.
void keepShownPart(
    RightPanelSnapshot& next, const RightPanelSnapshot& shown, RightPanelOptionalPart part)
{
    // Called after the reads have ended, so `next` holds the default for this part and `shown`
    // holds what the panel has at that moment. The gateway has no case here because its read is
    // started without a callback and is never listed as refused.
    DashboardSnapshot& dashboard = next.dashboard;
    const DashboardSnapshot& was = shown.dashboard;
    switch (part) {
    case RightPanelOptionalPart::heartbeatEvents:
        dashboard.heartbeatEvents = was.heartbeatEvents;
        break;
    case RightPanelOptionalPart::heartbeatStatus:
        dashboard.heartbeat = was.heartbeat;
        break;
    // One read fills both the tasks and the pulses, so both are kept together; keeping one alone
    // would pair old tasks with empty pulses.
    case RightPanelOptionalPart::heartbeatTasks:
        dashboard.heartbeatTasks = was.heartbeatTasks;
        dashboard.heartbeatPulses = was.heartbeatPulses;
        break;
    case RightPanelOptionalPart::activeSessionCount:
        dashboard.activeSessionCount = was.activeSessionCount;
        break;
    case RightPanelOptionalPart::nodes:
        dashboard.nodes = was.nodes;
        break;
    case RightPanelOptionalPart::cronJobs:
        dashboard.cronJobs = was.cronJobs;
        break;
    // Items and pending count come from the same page and must stay a pair, or the count would
    // speak of a different list.
    case RightPanelOptionalPart::attention:
        next.attention = shown.attention;
        next.attentionPendingCount = shown.attentionPendingCount;
        break;
    case RightPanelOptionalPart::usage:
        next.usage = shown.usage;
        break;
    }
}

// Awaits one required read. After the first failure the others are still awaited to their end
// (they are cancelled), but only that first failure counts.
template <typename T>
QCoro::Task<void> take(
    QCoro::Task<T>& task, T& out, std::exception_ptr& failure, const Vorix::CancelToken& cancel)
{
    // "First" means first in the order of awaiting, not in time: a read that failed early is
    // noticed only when its turn comes. The cancel therefore happens at that turn as well.
    try {
        T value = co_await std::move(task);
        // Once a failure is known the snapshot will be thrown away, so a late value is awaited but
        // not stored.
        if (!failure)
            out = std::move(value);
    } catch (...) {
        // Reads that end because of this cancel throw too. Without the check their cancellation
        // would replace the real cause in `failure`.
        if (!failure) {
            failure = std::current_exception();
            cancel.cancel();
        }
    }
}

// Copies the list without the entries that match, in their old order. Every match goes, not just
// the first, and when nothing matches the result equals the input.
template <typename T, typename Matches> QList<T> without(const QList<T>& list, Matches matches)
{
    QList<T> kept;
    kept.reserve(list.size());
    for (const T& entry : list) {
        if (!matches(entry))
            kept.append(entry);
    }
    return kept;
}

} // namespace

// Without a provider or mutator the panel shows the placeholder, and refreshes and actions return
// before they do anything.
RightPanelController::RightPanelController(QObject* parent)
    : RightPanelController(nullptr, nullptr, RightPanelSnapshot::placeholder(), parent)
{
}

RightPanelController::RightPanelController(std::shared_ptr<RightPanelDataProviding> provider,
    std::shared_ptr<WorkingMemoryMutating> wmMutator, RightPanelSnapshot snapshot, QObject* parent)
    : QObject(parent)
    , m_snapshot(std::move(snapshot))
    , m_provider(std::move(provider))
    , m_wmMutator(std::move(wmMutator))
{
    // The set of running writes is shared with the claims, which may live longer than this object.
    // The back pointer lets a claim that ends publish the change, and the destructor clears it.
    m_writesOnTheirWay->owner = this;
    m_replies = new AttentionReplies(this);
    // A provider that also implements the mutating interface serves as the mutator and shares its
    // ownership. If it does not, or there is no provider, the pointer stays null and the working
    // memory actions do nothing.
    if (!m_wmMutator)
        m_wmMutator = std::dynamic_pointer_cast<WorkingMemoryMutating>(m_provider);
    if (m_provider) {
        // The backend went away or came back: what is shown says so at once, not at the next
        // poll (a refresh while it is away marks everything as no longer current).
        Vorix::BackendReachability* reachability = Vorix::BackendReachability::instance();
        // Both signals below use this quiet refresh, which leaves the loading flag alone. The
        // coroutine holds a QPointer and not only `this`, because the controller may be gone by
        // the time it runs.
        const auto refreshNow = [this] {
            Vorix::startDetached(
                this,
                [self = QPointer<RightPanelController>(this)]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->refresh(true);
                },
                QStringLiteral("right panel refresh on reachability"));
        };
        connect(reachability, &Vorix::BackendReachability::answeredAgain, this, refreshNow);
        // Handles only the loss of the backend: its return is served by answeredAgain above. A
        // panel already marked out of date needs no second mark, so repeated signals while
        // unreachable start no further refreshes.
        connect(reachability, &Vorix::BackendReachability::stateChanged, this, [this, refreshNow] {
            if (!Vorix::BackendReachability::instance()->isUnreachable() || m_snapshot.isOutOfDate)
                return;
            // The refresh takes its generation first, and marking the data as old takes none. So
            // the refresh started here can still publish its answer over the mark when it ends.
            refreshNow();
            // A backend that takes connections and never answers holds that refresh until
            // its requests time out: what is shown is no longer current from now.
            if (m_snapshot.isLoaded && !m_snapshot.isOutOfDate)
                markOutOfDate(std::nullopt);
        });
    }
}

RightPanelController::~RightPanelController()
{
    // Claims that end after the controller publish nothing.
    m_writesOnTheirWay->owner = nullptr;
}

// Has neither provider nor mutator, so the snapshot stays as given and actions have no effect.
// With a null parent the caller has to delete the result.
RightPanelController* RightPanelController::preview(QObject* parent)
{
    return new RightPanelController(nullptr, nullptr, previewSnapshot(), parent);
}

// Used by later grant writes only; grants taken before the mirror was set are not replayed to it.
void RightPanelController::setToolGrantMirror(LocalToolGrantMirror mirror)
{
    m_toolGrantMirror = std::move(mirror);
}

// Judges by the data alone: an empty tool list counts as unavailable tools, whether the read
// brought nothing or the account has none. refresh() may afterwards take the credits reason out
// again.
QList<RightPanelDegradedReason> RightPanelController::degradedReasons(
    const QList<ToolDisplay>& tools, const UsageSnapshot& usage)
{
    QList<RightPanelDegradedReason> reasons;
    if (tools.isEmpty())
        reasons.append(RightPanelDegradedReason::toolsUnavailable);
    if (!usage.isAvailable)
        reasons.append(RightPanelDegradedReason::creditsUnavailable);
    return reasons;
}

QCoro::Task<void> RightPanelController::refresh(bool quiet)
{
    // This local copy keeps the provider alive while the reads run, even if the controller is
    // destroyed in the meantime.
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    QPointer<RightPanelController> self(this);
    // Numbered at the start and not at the end, so the refresh begun last wins. If A takes 5 and B
    // takes 6 and B ends first, the published number is 6 and A's older answer is dropped, since 5
    // > 6 is false.
    const quint64 generation = m_nextGeneration++;
    if (!quiet) {
        setLoading(true);
        setLastError(std::nullopt);
    }

    // All twelve reads start at once; a failing required read cancels the rest.
    const Vorix::CancelToken cancel;
    std::exception_ptr failure;
    // The callbacks below write here by reference. That holds because each task is awaited before
    // this coroutine returns on any path, a failed required read included.
    QList<std::pair<RightPanelOptionalPart, UserErrorMessage>> refused;
    using Part = RightPanelOptionalPart;
    // orDefault does not know which list it reads, so the part is bound into the callback. The
    // result is a pair of part and reason.
    const auto refusedAs = [&refused](Part part) -> std::function<void(UserErrorMessage)> {
        return [&refused, part](UserErrorMessage reason) {
            refused.append({ part, std::move(reason) });
        };
    };
    QCoro::Task<QList<WorkingMemoryItemDisplay>> workingMemoryTask
        = provider->fetchWorkingMemory(cancel);
    QCoro::Task<QList<SkillDisplay>> skillsTask = provider->fetchSkills(cancel);
    QCoro::Task<QList<ToolDisplay>> toolsTask = provider->fetchTools(cancel);
    // Wrapped reads do not throw their failure on to the refresh and do not cancel the others;
    // they end with an empty value and leave a note in `refused`. Only working memory, skills and
    // tools can make the whole refresh fail.
    auto usageTask = orDefault(provider->fetchUsage(cancel), UsageSnapshot(), refusedAs(Part::usage));
    auto eventsTask = orDefault(provider->fetchHeartbeatEvents(cancel),
        QList<HeartbeatEventDisplay>(), refusedAs(Part::heartbeatEvents));
    auto statusTask = orDefault(provider->fetchHeartbeatStatus(cancel),
        std::optional<HeartbeatStatusDisplay>(), refusedAs(Part::heartbeatStatus));
    auto tasksTask = orDefault(provider->fetchHeartbeatTasks(cancel),
        std::optional<HeartbeatTasksDisplay>(), refusedAs(Part::heartbeatTasks));
    auto sessionsTask = orDefault(provider->fetchActiveSessionCount(cancel),
        std::optional<qint64>(), refusedAs(Part::activeSessionCount));
    // The health check answers for itself: offline, with its reason.
    auto gatewayTask
        = orDefault(provider->fetchGatewayHealth(cancel), std::optional<GatewayHealthDisplay>());
    auto nodesTask
        = orDefault(provider->fetchNodes(cancel), QList<NodeDisplay>(), refusedAs(Part::nodes));
    auto cronTask = orDefault(
        provider->fetchCronJobs(cancel), QList<CronJobDisplay>(), refusedAs(Part::cronJobs));
    auto attentionTask = orDefault(provider->fetchAttentionFeed(kAttentionFeedLimit, cancel),
        AttentionFeedPage(), refusedAs(Part::attention));

    // Built from scratch and not from the shown snapshot, so whatever must survive a refresh has
    // to be put in explicitly: refused parts, answer errors and, in setSnapshot, the running
    // writes.
    RightPanelSnapshot next;
    // The required reads are awaited first, so that a failure among them cancels the optional ones
    // still running before those are waited for.
    co_await take(workingMemoryTask, next.workingMemory, failure, cancel);
    co_await take(skillsTask, next.skills, failure, cancel);
    co_await take(toolsTask, next.tools, failure, cancel);
    next.usage = co_await std::move(usageTask);
    // Refers into `next`, so it must not be used once `next` has been moved away at the end.
    DashboardSnapshot& dashboard = next.dashboard;
    dashboard.heartbeatEvents = co_await std::move(eventsTask);
    dashboard.heartbeat = co_await std::move(statusTask);
    // Held apart from the dashboard because one answer fills two fields, and an empty optional
    // means there is nothing to copy.
    const std::optional<HeartbeatTasksDisplay> heartbeatTasks = co_await std::move(tasksTask);
    dashboard.activeSessionCount = co_await std::move(sessionsTask);
    dashboard.gateway = co_await std::move(gatewayTask);
    dashboard.nodes = co_await std::move(nodesTask);
    dashboard.cronJobs = co_await std::move(cronTask);
    const AttentionFeedPage attention = co_await std::move(attentionTask);
    // The first point after the awaits. From here on members are used without further suspension,
    // so one check is enough.
    if (!self)
        co_return;

    // A required read failed: the shown data stays but is marked as old, and nothing from this
    // round is used, not even the optional reads that succeeded.
    if (failure) {
        // A failure of an older refresh must not mark newer data as old. Taking the number here
        // also stops a still older, slower refresh from publishing its answer as current
        // afterwards.
        if (generation > m_publishedGeneration) {
            m_publishedGeneration = generation;
            markOutOfDate(RightPanelErrorText::explain(failure));
        }
        // A quiet refresh says that it failed only through the offline gateway and the out-of-date
        // mark. One the user can see also sets the error line, unless the error is of a kind that
        // should not be surfaced.
        if (!quiet) {
            try {
                // Rethrown only to get the exception's object, which shouldSurfaceError needs.
                // Something thrown that is not a std::exception cannot be asked and is always
                // told.
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                if (Vorix::shouldSurfaceError(error))
                    setLastError(RightPanelErrorText::explain(failure));
            } catch (...) {
                setLastError(RightPanelErrorText::explain(failure));
            }
            // A failed load is over once a later one succeeds, quiet or not.
            m_errorEndsWithAnswer = m_lastError.has_value();
            setLoading(false);
        }
        co_return;
    }

    // When the read failed both lists stay empty for now, and keepShownPart fills them below from
    // the shown snapshot.
    if (heartbeatTasks) {
        dashboard.heartbeatTasks = heartbeatTasks->tasks;
        dashboard.heartbeatPulses = heartbeatTasks->pulses;
    }
    next.attention = attention.items;
    next.attentionPendingCount = attention.pendingCount;
    // A part whose read failed keeps what is shown for it, marked with why, and every other part
    // is what this refresh read: one failed or oversized list holds up no other.
    std::stable_sort(refused.begin(), refused.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorting put entries of the same part next to each other, and being stable it left the
    // earliest reason in front. Skipping an entry whose predecessor has the same part therefore
    // keeps one refusal per part.
    for (qsizetype i = 0; i < refused.size(); ++i) {
        const RightPanelOptionalPart part = refused.at(i).first;
        if (i > 0 && refused.at(i - 1).first == part)
            continue;
        // Reads m_snapshot now, after the awaits, so changes published while the reads ran are
        // what is kept.
        keepShownPart(next, m_snapshot, part);
        // Tells a part that still shows older data from one that never had any. If the very first
        // load refuses it, isLoaded is false and so is the flag; a second refusal finds the
        // earlier one with false and stays false. If it was read once and then refused, there is
        // no earlier refusal and the flag is true, and it stays true on further refusals.
        const std::optional<RightPanelRefusedPart> before = m_snapshot.refusal(part);
        next.refusedForSize.append({ part,
            m_snapshot.isLoaded && (!before || before->keepsEarlierData), refused.at(i).second });
    }
    // The errors of failed answers are kept by this controller in a map of their own, so they are
    // laid over the freshly read items; otherwise a refresh would wipe them from the list.
    next.attention = withAttentionFailures(std::move(next.attention));
    // Three events give "3 recent"; none gives a dash. It is computed after the refused parts were
    // put back, so kept events count too.
    const qsizetype events = dashboard.heartbeatEvents.size();
    dashboard.heartbeatStatus
        = events > 0 ? QString::number(events) + QStringLiteral(" recent") : QStringLiteral("—");
    dashboard.workingMemoryCount = next.workingMemory.size();
    dashboard.toolkitStatus = next.tools.isEmpty()
        ? QStringLiteral("—")
        : QString::number(next.tools.size()) + QStringLiteral(" registered");
    next.extras = RightPanelSnapshot::defaultExtras();
    next.degradedReasons = degradedReasons(next.tools, next.usage);
    // Credits that could not be read say so themselves; they are not known to be unprovisioned.
    if (RightPanelRefusals::neverLoaded(next.refusedForSize, Part::usage))
        next.degradedReasons.removeAll(RightPanelDegradedReason::creditsUnavailable);
    next.isLoaded = true;

    // The number may have been overtaken during the reads by a later refresh or by a local change,
    // and then this result is dropped without a signal.
    if (generation > m_publishedGeneration) {
        m_publishedGeneration = generation;
        setSnapshot(std::move(next));
    }
    // Applies even when the data itself was dropped as overtaken: the reads did succeed, so
    // loading is over and the error is cleared. A quiet success clears only an error that was
    // marked to end with the next answer.
    if (!quiet) {
        setLastError(std::nullopt);
        setLoading(false);
    } else if (m_errorEndsWithAnswer) {
        setLastError(std::nullopt);
    }
}

void RightPanelController::markOutOfDate(std::optional<UserErrorMessage> detail)
{
    // Works on a copy of what is shown, so the lists stay readable while the gateway turns
    // offline. A panel that never had a gateway entry gets a fresh one to carry the status, and a
    // missing `detail` removes an earlier reason.
    RightPanelSnapshot kept = m_snapshot;
    GatewayHealthDisplay gateway = kept.dashboard.gateway.value_or(GatewayHealthDisplay {});
    gateway.status = GatewayHealthDisplay::Status::offline;
    gateway.latencyMs.reset();
    gateway.detail = std::move(detail);
    kept.dashboard.gateway = gateway;
    kept.isOutOfDate = true;
    // Goes through setSnapshot and takes no generation, so a refresh that is still running can
    // replace the mark.
    setSnapshot(std::move(kept));
}

// Returns an empty pointer when a write with this key is still running, and callers then give up.
// Otherwise the key stays taken until the last copy of the pointer is gone. A caller keeps it in
// its coroutine frame, so the key is also held through the refresh that follows a successful
// action.
std::shared_ptr<void> RightPanelController::claimWrite(const QString& key)
{
    const std::shared_ptr<WritesOnTheirWay> writing = m_writesOnTheirWay;
    if (writing->keys.contains(key))
        return nullptr;
    writing->keys.insert(key);
    publishWrites();
    // Points at the set (never deleted through it): a claim is a non-empty pointer.
    return std::shared_ptr<void>(static_cast<void*>(writing.get()), [writing, key](void*) {
        writing->keys.remove(key);
        if (writing->owner)
            writing->owner->publishWrites();
    });
}

void RightPanelController::publishWrites()
{
    // Changes only the keys inside the current snapshot and takes no generation. Starting or
    // ending a write thus does not discard a refresh that is under way.
    if (m_snapshot.writesOnTheirWay == m_writesOnTheirWay->keys)
        return;
    m_snapshot.writesOnTheirWay = m_writesOnTheirWay->keys;
    Q_EMIT snapshotChanged();
}

// Callers build `call` as a named std::function and move it in: g++ 12 destroys a lambda that
// is converted to std::function inside a co_await operand twice.
QCoro::Task<std::optional<QString>> RightPanelController::runAction(VorixL10n::Key what,
    std::function<QCoro::Task<void>()> call, std::function<void(const UserErrorMessage&)> onFailure)
{
    // Shared course of most actions: call, then either tell the failure or refresh. The result is
    // empty on success and holds the error text on failure, and a failing refresh afterwards does
    // not turn the success into a failure.
    QPointer<RightPanelController> self(this);
    std::exception_ptr failure;
    try {
        co_await call();
    } catch (...) {
        // Only stored here, because a catch handler may not contain a co_await and the refresh
        // further down needs one.
        failure = std::current_exception();
    }
    // Every failure is told, a cancellation included: the user asked for this.
    const std::optional<UserErrorMessage> reason
        = failure ? std::optional(RightPanelErrorText::explain(failure)) : std::nullopt;
    // Worked out before the controller is checked, so the caller gets the true outcome even when
    // the controller is gone.
    const std::optional<QString> text
        = reason ? std::optional<QString>(reason->text()) : std::nullopt;
    if (!self)
        co_return text;
    // `onFailure` is called only after the check above because the callbacks passed in hold a
    // plain `this`. It runs before the error line is set, so the list is already restored when
    // lastErrorChanged is emitted.
    if (text) {
        if (onFailure)
            onFailure(*reason);
        setLastError(reason->failed(what));
        co_return text;
    }
    // Awaited, so the action ends only after the panel has tried to read the new state.
    co_await refresh(false);
    co_return std::nullopt;
}

QList<AttentionItemDisplay> RightPanelController::withAttentionFailures(
    QList<AttentionItemDisplay> items) const
{
    // The map decides in both directions: an item with an entry gets its error, and an item
    // without one has any old error cleared.
    for (AttentionItemDisplay& item : items) {
        const auto failure = m_attentionFailures.constFind(item.feedId);
        item.failedActionError = failure == m_attentionFailures.cend()
            ? std::nullopt
            : std::optional<UserErrorMessage>(failure->error);
    }
    return items;
}

// Takes its arguments by value because the coroutine goes on after the caller's own variables are
// gone. The item is hidden at once, and comes back only if the backend refuses the answer.
QCoro::Task<void> RightPanelController::performAttentionAction(AttentionItemDisplay item,
    AttentionAction action, std::optional<qint64> snoozeMinutes,
    std::optional<QString> dismissReason, std::optional<QString> userResponse,
    std::optional<QString> responseOptionId)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    // Keyed by the item, so a second answer to the same item is ignored while the first is
    // running, but other items can be answered meanwhile.
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::attentionAnswer(item.feedId));
    if (!claim)
        co_return;
    // A new attempt starts clean: the old error leaves the map and also this copy, which is what
    // gets sent and perhaps put back.
    m_attentionFailures.remove(item.feedId);
    item.failedActionError.reset();
    // Every view of the item knows that its answer is on its way until it ended, taken or not;
    // the row the keyboard is in stays meanwhile, though the item leaves the list at once.
    const QPointer<AttentionReplies> replies = m_replies;
    replies->setAnswering(item.feedId, true);
    // Runs on each way out of the coroutine. It holds a QPointer because the replies object may be
    // destroyed before the answer ends.
    const auto answered = qScopeGuard([replies, feedId = item.feedId] {
        if (replies)
            replies->setAnswering(feedId, false);
    });
    // Must be found before the item is removed below. An item that is no longer listed gives the
    // list's size, which means the end.
    const qsizetype position = [&] {
        for (qsizetype i = 0; i < m_snapshot.attention.size(); ++i) {
            if (m_snapshot.attention[i].feedId == item.feedId)
                return i;
        }
        return m_snapshot.attention.size();
    }();
    RightPanelSnapshot changed = m_snapshot;
    changed.attention = without(changed.attention,
        [&](const AttentionItemDisplay& entry) { return entry.feedId == item.feedId; });
    patchSnapshot(std::move(changed));
    std::function<QCoro::Task<void>()> call = [=] {
        return provider->performAttentionAction(
            item, action, snoozeMinutes, dismissReason, userResponse, responseOptionId);
    };
    // The backend did not take the answer: the item comes back where it was, with the error
    // and the text the user typed, so nothing they wrote is lost.
    std::function<void(const UserErrorMessage&)> restore
        = [this, item, position, userResponse](const UserErrorMessage& error) {
              m_attentionFailures.insert(item.feedId, AttentionFailure { error });
              if (userResponse)
                  m_replies->restore(item.feedId, *userResponse);
              // Starts from the snapshot of this moment and not from the one before the call, as a
              // refresh may have published newer lists meanwhile.
              RightPanelSnapshot back = m_snapshot;
              const bool present = std::any_of(back.attention.cbegin(), back.attention.cend(),
                  [&](const AttentionItemDisplay& entry) { return entry.feedId == item.feedId; });
              // A refresh may have brought the item back already, and it must not appear twice.
              // The place is capped at the current size: an item from position 4 goes to position
              // 2 if only two entries are left.
              if (!present)
                  back.attention.insert(std::min(position, back.attention.size()), item);
              back.attention = withAttentionFailures(std::move(back.attention));
              patchSnapshot(std::move(back));
          };
    const std::optional<QString> failure
        = co_await runAction(Key::rightPanelFailedAttention, std::move(call), std::move(restore));
    // Uses locals only, so it needs no check of the controller itself.
    if (!failure && replies)
        replies->setAnswered(item.feedId);
}

// Nothing is changed ahead of the answer: the new value appears with the refresh after success.
// The threshold is passed on as given, without a range check here.
QCoro::Task<void> RightPanelController::setSpendingCapAlertThreshold(double threshold)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::alertThreshold());
    if (!claim)
        co_return;
    std::function<QCoro::Task<void>()> call
        = [=] { return provider->setSpendingCapAlertThreshold(threshold); };
    co_await runAction(Key::rightPanelFailedThreshold, std::move(call));
}

// Like the threshold, but under its own key, so the two settings can be written at the same time.
QCoro::Task<void> RightPanelController::setSpendingCapHardStop(bool hardStop)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::hardStop());
    if (!claim)
        co_return;
    std::function<QCoro::Task<void>()> call
        = [=] { return provider->setSpendingCapHardStop(hardStop); };
    co_await runAction(Key::rightPanelFailedHardStop, std::move(call));
}

QCoro::Task<void> RightPanelController::unlockSpendingCap()
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::unlockCap());
    if (!claim)
        co_return;
    std::function<QCoro::Task<void>()> call = [=] { return provider->unlockSpendingCap(); };
    co_await runAction(Key::rightPanelFailedUnlock, std::move(call));
}

// The returned text lets the caller show the failure next to its form, while the same failure also
// goes to the error line. An empty result means success, or that there is no provider.
QCoro::Task<std::optional<QString>> RightPanelController::createSkill(SkillDraft draft)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return std::nullopt;
    std::function<QCoro::Task<void>()> call = [=] { return provider->createSkill(draft); };
    co_return co_await runAction(Key::rightPanelFailedCreateSkill, std::move(call));
}

// `currentName` finds the skill and is passed apart from the draft, so the draft may carry a
// different name.
QCoro::Task<std::optional<QString>> RightPanelController::updateSkill(
    QString currentName, SkillDraft draft)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return std::nullopt;
    std::function<QCoro::Task<void>()> call
        = [=] { return provider->updateSkill(currentName, draft); };
    co_return co_await runAction(Key::rightPanelFailedUpdateSkill, std::move(call));
}

QCoro::Task<void> RightPanelController::deleteSkill(QString name)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::deleteSkill(name));
    if (!claim)
        co_return;
    // The skill disappears at once, matched by name. The patch also outdates refreshes already
    // running, which could otherwise show it again from an answer read before the deletion.
    RightPanelSnapshot changed = m_snapshot;
    changed.skills
        = without(changed.skills, [&](const SkillDisplay& skill) { return skill.name == name; });
    patchSnapshot(std::move(changed));
    std::function<QCoro::Task<void>()> call = [=] { return provider->deleteSkill(name); };
    co_await runAction(Key::rightPanelFailedDeleteSkill, std::move(call));
}

QCoro::Task<void> RightPanelController::toggleSkill(QString name, bool enabled)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::toggleSkill(name));
    if (!claim)
        co_return;
    // The switch moves before the backend has answered. A name that is not listed changes nothing
    // here, but the call is still made.
    RightPanelSnapshot changed = m_snapshot;
    for (SkillDisplay& skill : changed.skills) {
        if (skill.name == name)
            skill.enabled = enabled;
    }
    patchSnapshot(std::move(changed));
    std::function<QCoro::Task<void>()> call = [=] { return provider->toggleSkill(name, enabled); };
    co_await runAction(Key::rightPanelFailedToggleSkill, std::move(call));
}

QCoro::Task<std::optional<QString>> RightPanelController::createCronJob(CronJobDraft draft)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return std::nullopt;
    std::function<QCoro::Task<void>()> call = [=] { return provider->createCronJob(draft); };
    co_return co_await runAction(Key::rightPanelFailedCreateCronJob, std::move(call));
}

QCoro::Task<std::optional<QString>> RightPanelController::updateCronJob(
    QString jobId, CronJobDraft draft)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return std::nullopt;
    std::function<QCoro::Task<void>()> call = [=] { return provider->updateCronJob(jobId, draft); };
    co_return co_await runAction(Key::rightPanelFailedUpdateCronJob, std::move(call));
}

QCoro::Task<void> RightPanelController::deleteCronJob(QString jobId)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::deleteCronJob(jobId));
    if (!claim)
        co_return;
    // Taken out of the list by job id before the call, in the same way as a deleted skill.
    RightPanelSnapshot changed = m_snapshot;
    changed.dashboard.cronJobs = without(
        changed.dashboard.cronJobs, [&](const CronJobDisplay& job) { return job.jobId == jobId; });
    patchSnapshot(std::move(changed));
    std::function<QCoro::Task<void>()> call = [=] { return provider->deleteCronJob(jobId); };
    co_await runAction(Key::rightPanelFailedDeleteCronJob, std::move(call));
}

// The key contains the job id, so one job cannot be started again while its start is still being
// sent, but another can. The list is not changed ahead of the answer.
QCoro::Task<void> RightPanelController::runCronJob(QString jobId)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::runCronJob(jobId));
    if (!claim)
        co_return;
    std::function<QCoro::Task<void>()> call = [=] { return provider->runCronJob(jobId); };
    co_await runAction(Key::rightPanelFailedRunCronJob, std::move(call));
}

// Does not use runAction, since success needs no refresh. False means that the text was not taken,
// be it for a failure, a missing provider or another feedback still on its way, so the caller
// should not discard it.
QCoro::Task<bool> RightPanelController::submitFeedback(QString content)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return false;
    // One feedback at a time: a card built anew while one is on its way shows that it is busy
    // instead of sending its text a second time.
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::submitFeedback());
    if (!claim)
        co_return false;
    QPointer<RightPanelController> self(this);
    std::exception_ptr failure;
    try {
        co_await provider->submitFeedback(std::move(content));
    } catch (...) {
        failure = std::current_exception();
    }
    // Answers true even if the controller is gone by now, as the backend has the text. Only the
    // error line below needs the controller.
    if (!failure)
        co_return true;
    if (self)
        setLastError(
            RightPanelErrorText::failedMessage(Key::rightPanelFailedSendFeedback, failure));
    co_return false;
}

// Catches nothing: a failed read throws into the caller, which has to handle it. The error line
// and the loading flag are not touched.
QCoro::Task<QList<FeedbackItem>> RightPanelController::loadFeedbackHistory()
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider)
        co_return QList<FeedbackItem>();
    co_return co_await provider->fetchFeedback();
}

// Three outcomes: no value for success or a missing mutator, an empty string when another pin is
// still running, and a text when the pin failed. Callers must test for a value and not for an
// empty text.
QCoro::Task<std::optional<QString>> RightPanelController::pinWorkingMemory(QString content)
{
    const std::shared_ptr<WorkingMemoryMutating> mutator = m_wmMutator;
    if (!mutator)
        co_return std::nullopt;
    // One pin at a time: a field built anew while one is on its way (after a language change)
    // shows that it is busy instead of sending its text a second time. A pin not sent is no
    // success: what was typed stays.
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::pinWorkingMemory());
    if (!claim)
        co_return QString();
    std::function<QCoro::Task<void>()> call = [=] { return mutator->pinNote(content); };
    co_return co_await runAction(Key::rightPanelFailedPin, std::move(call));
}

QCoro::Task<void> RightPanelController::unpinWorkingMemory(QString itemId)
{
    const std::shared_ptr<WorkingMemoryMutating> mutator = m_wmMutator;
    if (!mutator)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::unpin(itemId));
    if (!claim)
        co_return;
    std::function<QCoro::Task<void>()> call = [=] { return mutator->unpinItem(itemId); };
    co_await runAction(Key::rightPanelFailedUnpin, std::move(call));
}

// Hides the item at once and puts it back on failure. No value is returned on success, but also
// when there is no mutator or the same item is already being deleted.
QCoro::Task<std::optional<QString>> RightPanelController::deleteWorkingMemory(QString itemId)
{
    const std::shared_ptr<WorkingMemoryMutating> mutator = m_wmMutator;
    if (!mutator)
        co_return std::nullopt;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::deleteWorkingMemory(itemId));
    if (!claim)
        co_return std::nullopt;
    // A reference into the current snapshot, as is the iterator found in it. Both are used only up
    // to the patch below, which replaces that snapshot; the item itself is copied into `removed`
    // for later.
    const QList<WorkingMemoryItemDisplay>& items = m_snapshot.workingMemory;
    const auto found = std::find_if(items.cbegin(), items.cend(),
        [&](const WorkingMemoryItemDisplay& item) { return item.id == itemId; });
    const std::optional<WorkingMemoryItemDisplay> removed
        = found == items.cend() ? std::nullopt : std::optional<WorkingMemoryItemDisplay>(*found);
    // Equals the list's size when the item was not found; `removed` is then empty and the restore
    // does nothing.
    const qsizetype position = found - items.cbegin();
    RightPanelSnapshot changed = m_snapshot;
    changed.workingMemory = without(changed.workingMemory,
        [&](const WorkingMemoryItemDisplay& item) { return item.id == itemId; });
    patchSnapshot(std::move(changed));
    std::function<QCoro::Task<void>()> call = [=] { return mutator->deleteItem(itemId); };
    // The backend kept the item: it comes back where it was, unless a refresh brought it back.
    std::function<void(const UserErrorMessage&)> restore = [this, removed, position](
                                                               const UserErrorMessage&) {
        if (!removed)
            return;
        RightPanelSnapshot back = m_snapshot;
        const bool present = std::any_of(back.workingMemory.cbegin(), back.workingMemory.cend(),
            [&](const WorkingMemoryItemDisplay& item) { return item.id == removed->id; });
        if (present)
            return;
        // The list may have become shorter during the call, so the old place is capped at its end.
        back.workingMemory.insert(std::min(position, back.workingMemory.size()), *removed);
        patchSnapshot(std::move(back));
    };
    co_return co_await runAction(Key::rightPanelFailedDelete, std::move(call), std::move(restore));
}

// Takes no claim, so two edits of the same item may be under way together. The text it returns on
// failure lets the caller keep what was typed.
QCoro::Task<std::optional<QString>> RightPanelController::updateWorkingMemoryContent(
    QString itemId, QString content)
{
    const std::shared_ptr<WorkingMemoryMutating> mutator = m_wmMutator;
    if (!mutator)
        co_return std::nullopt;
    std::function<QCoro::Task<void>()> call
        = [=] { return mutator->updateContent(itemId, content); };
    co_return co_await runAction(Key::rightPanelFailedUpdate, std::move(call));
}

// A missing session id is a value of its own and is handed to the mutator as it is.
QCoro::Task<void> RightPanelController::setWorkingMemoryScope(
    QString itemId, std::optional<QString> sessionId)
{
    const std::shared_ptr<WorkingMemoryMutating> mutator = m_wmMutator;
    if (!mutator)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::scope(itemId));
    if (!claim)
        co_return;
    std::function<QCoro::Task<void>()> call = [=] { return mutator->setScope(itemId, sessionId); };
    co_await runAction(Key::rightPanelFailedScope, std::move(call));
}

QCoro::Task<void> RightPanelController::setWorkingMemoryStatus(QString itemId, QString status)
{
    const std::shared_ptr<WorkingMemoryMutating> mutator = m_wmMutator;
    if (!mutator)
        co_return;
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::status(itemId));
    if (!claim)
        co_return;
    const auto item
        = std::find_if(m_snapshot.workingMemory.cbegin(), m_snapshot.workingMemory.cend(),
            [&](const WorkingMemoryItemDisplay& entry) { return entry.id == itemId; });
    // Only items of the kind task have a status to set. For another kind, or an item that a
    // refresh has removed, the call ends silently.
    if (item == m_snapshot.workingMemory.cend() || item->resolvedKind() != WorkingMemoryKind::task)
        co_return;
    const std::optional<WorkingMemoryLifecycleStatus> parsed
        = WorkingMemoryEnums::lifecycleStatusFromRaw(status);
    // A status that cannot be parsed is told with its raw text and nothing is sent. The claim ends
    // with the return, so the user can choose again.
    if (!parsed) {
        setLastError(UserErrorMessage::keyed(
            Key::rightPanelFailedUnknownStatus, { { QStringLiteral("status"), status } }));
        co_return;
    }
    // The plan exactly as read, with only its status replaced. The plan's reader is for display:
    // a plan rebuilt from it would turn statuses it does not know into known ones and drop
    // subtasks it cannot show.
    const QMap<QString, WorkingMemoryMetadataValue> metadata = item->metadata;
    const WorkingMemoryLifecycleStatus chosen = *parsed;
    std::function<QCoro::Task<void>()> call
        = [=] { return mutator->updateTaskStatus(itemId, metadata, chosen); };
    co_await runAction(Key::rightPanelFailedStatus, std::move(call));
}

// Does its own call instead of using runAction, because the local mirror has to be written between
// the backend's yes and the refresh.
QCoro::Task<void> RightPanelController::setDeviceToolEnabled(
    std::optional<QString> deviceId, QString toolName, bool enabled)
{
    const std::shared_ptr<RightPanelDataProviding> provider = m_provider;
    if (!provider || !deviceId || deviceId->isEmpty())
        co_return;
    // The key joins device and tool, so only the same switch on the same device is held back while
    // a grant is being written.
    const std::shared_ptr<void> claim = claimWrite(RightPanelWrite::toolGrant(*deviceId, toolName));
    if (!claim)
        co_return;
    QPointer<RightPanelController> self(this);
    std::exception_ptr failure;
    try {
        co_await provider->setDeviceToolGrant(*deviceId, toolName, enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure neither the mirror nor the snapshot is touched, so the panel goes on showing the
    // grant as last read.
    if (failure) {
        setLastError(RightPanelErrorText::failedMessage(Key::rightPanelFailedToolGrant, failure));
        co_return;
    }
    // Only once the backend took the grant does this machine's daemon learn of it.
    mirrorToolGrant(*deviceId, toolName, enabled);
    co_await refresh(false);
}

void RightPanelController::mirrorToolGrant(
    const QString& deviceId, const QString& toolName, bool enabled)
{
    if (!m_toolGrantMirror.isUsable())
        return;
    try {
        // The mirror speaks for this machine alone, so grants for other devices stop here. Ids are
        // compared without regard to case, as the two sides may write them differently.
        const std::optional<QString> localDevice = m_toolGrantMirror.readDeviceID();
        if (!localDevice || localDevice->toLower() != deviceId.toLower())
            return;
        // Passes the state of the one tool that changed, not the full list of grants.
        m_toolGrantMirror.applyToolStates({ { toolName, enabled } });
    } catch (...) {
        // The backend holds the grant; the daemon picks it up at the next write of the file.
    }
}

void RightPanelController::setSnapshot(RightPanelSnapshot snapshot)
{
    // The running writes belong to the controller and not to the answer of a read. Without this
    // line each refresh would clear the busy marks of writes that are still on their way.
    snapshot.writesOnTheirWay = m_writesOnTheirWay->keys;
    // An equal snapshot sends no signal, so a refresh that finds nothing new does not make the
    // views rebuild. Generations are not looked at here; callers have to check them first.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

void RightPanelController::patchSnapshot(RightPanelSnapshot snapshot)
{
    // A local change counts as the newest state. If a refresh started with 7 and this takes 8,
    // that refresh finds 7 > 8 false and is dropped, so it cannot undo the change with data read
    // before it. The refresh after the action takes 9 and may publish.
    m_publishedGeneration = m_nextGeneration++;
    snapshot.writesOnTheirWay = m_writesOnTheirWay->keys;
    m_snapshot = std::move(snapshot);
    Q_EMIT snapshotChanged();
}

void RightPanelController::setLoading(bool loading)
{
    // Signals only a real change, so setting the same state again is silent.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// The message is stored and its text is made at each call, so the text is not fixed at the time of
// the failure.
std::optional<QString> RightPanelController::lastError() const
{
    return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
}

void RightPanelController::setLastError(std::optional<UserErrorMessage> error)
{
    // A failure met while the backend could not be reached is withdrawn by the next load that
    // succeeds; any other stays until the user acts again.
    m_errorEndsWithAnswer
        = error.has_value() && Vorix::BackendReachability::instance()->isUnreachable();
    // The flag above is set before this comparison on purpose of order: the same error met again,
    // now with the backend unreachable, sends no signal but does change when it is withdrawn.
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}
