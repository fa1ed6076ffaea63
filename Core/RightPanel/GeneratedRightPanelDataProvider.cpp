/*
 * Reads the panel's data from the backend and sends the user's changes to it, through a generated
 * typed client and a raw JSON client that may be absent. Without the raw one, a read uses the
 * generated client or gives an empty result, while many changes throw through requireRaw. Lists
 * read raw are decoded on the background pool, small single answers in the coroutine itself.
 * Requests use copies of the clients, so that one in flight does not depend on the provider's
 * lifetime. Separate body builders turn drafts and task plans into the JSON that is sent.
 */
#include "GeneratedRightPanelDataProvider.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Core/RightPanel/RightPanelParsing.h"
#include "Core/RightPanel/RightPanelRecordList.h"

#include "API/AuthAPI.h"
#include "API/Generated/Operations/CountSessionsApiAgentSessionsCountGet.h"
#include "API/Generated/Operations/DeleteWmItemApiAgentWorkingMemoryItemIdDelete.h"
#include "API/Generated/Operations/ListSkillsApiAgentSkillsGet.h"
#include "API/Generated/Operations/ListWmItemsApiAgentWorkingMemoryGet.h"
#include "API/Generated/Operations/PinWmItemApiAgentWorkingMemoryPost.h"
#include "API/Generated/Operations/UnpinWmItemApiAgentWorkingMemoryItemIdUnpinPost.h"
#include "API/VorixAPIError.h"

#include "Support/BackendReachability.h"
#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <QElapsedTimer>

using Vorix::VorixAPIError;
using Vorix::VorixURLSessionAPI;
namespace Operations = VorixAPI::Operations;
using namespace RightPanelJsonReading;

namespace {

// Shared by the list read, the two creating requests and the item addresses, which append to it.
const QString kWorkingMemoryPath = QStringLiteral("/api/agent/working-memory");

// How long the backend's health check may go without an answer before it counts as failed.
constexpr std::chrono::milliseconds healthCheckTimeout { 10'000 };

// One identifier as one path segment: "/", "?", "#" and "%" are encoded, "." and ".." refused.
QString segment(const QString& identifier)
{
    return QString::fromLatin1(Vorix::PathSegment::encode(identifier));
}

QString workingMemoryItemPath(const QString& itemId)
{
    return kWorkingMemoryPath + QLatin1Char('/') + segment(itemId);
}

// One read through the raw client, its answer decoded; without that client, `fallback`. The
// client is taken by value: the read outlives the call that started it.
template <typename Result, typename Decode>
QCoro::Task<Result> readRaw(std::optional<VorixURLSessionAPI> rawAPI, QString path,
    Vorix::CancelToken cancel, Result fallback, Decode decode)
{
    // No request is made in this case; the task ends at once with the fallback.
    if (!rawAPI)
        co_return fallback;
    const QJsonObject answer = co_await rawAPI->getJSON(path, {}, cancel);
    // Runs in the coroutine after the await, not on the background pool as in readInBackground, so
    // it suits small answers.
    co_return decode(answer);
}

// The client of the panel's refresh reads: they go on the connections of the reads the
// application makes by itself, so however slow the backend is to answer them, they never hold the
// connections of the user's requests (a message sent, a session opened, a save).
std::optional<VorixURLSessionAPI> refreshRead(std::optional<VorixURLSessionAPI> rawAPI)
{
    // The parameter is a copy: the setting is made for this read's client and not on the
    // provider's member, which the user's own requests use.
    if (rawAPI)
        rawAPI->setReadsInBackground(true);
    return rawAPI;
}

// The client of a read the panel repeats at every refresh whose answer is one small object: its
// answer is capped far below an ordinary call's.
std::optional<VorixURLSessionAPI> polledObject(std::optional<VorixURLSessionAPI> rawAPI)
{
    // Builds on refreshRead, so a polled read also stays off the connections of the user's
    // requests.
    rawAPI = refreshRead(std::move(rawAPI));
    if (rawAPI)
        rawAPI->setAnswerKind(Vorix::AnswerLimit::Kind::polledObject);
    return rawAPI;
}

// One list the panel shows whole, read through the raw client: its answer is parsed, turned
// into what `decode` makes of it and let go on the background pool, however large it is
// (VorixURLSessionAPI::readJSON): only that comes back to the GUI thread.
template <typename Result>
QCoro::Task<Result> readInBackground(VorixURLSessionAPI api, QString path, Vorix::QueryItems query,
    std::function<Result(const QJsonObject&)> decode, Vorix::CancelToken cancel)
{
    // Shared between this coroutine and the callback on the pool, so the target stays valid
    // whichever of them ends last. Result must be default-constructible, as it exists before there
    // is an answer.
    auto result = std::make_shared<Result>();
    QCoro::Task<void> reading = api.readJSON(
        std::move(path), std::move(query),
        [result, decode = std::move(decode)](
            const QJsonObject& answer) { *result = decode(answer); },
        std::move(cancel));
    co_await std::move(reading);
    // Reached only when the read has succeeded, as a failure is thrown by the await above; a
    // result that was never filled is not returned.
    co_return std::move(*result);
}

// One list read through the raw client: the records under `key` that `reader` accepts; without
// that client, none.
template <typename Record, typename Reader>
QCoro::Task<QList<Record>> readRawList(std::optional<VorixURLSessionAPI> rawAPI, QString path,
    QString key, Reader reader, Vorix::CancelToken cancel)
{
    if (!rawAPI)
        co_return QList<Record>();
    // The key is moved and the reader copied into the callback, because it runs on another thread.
    // A reader passed here must therefore not touch anything that belongs to the GUI thread.
    QCoro::Task<QList<Record>> reading = readInBackground<QList<Record>>(
        *rawAPI, std::move(path), {},
        [key = std::move(key), reader](
            const QJsonObject& answer) { return records<Record>(objectList(answer, key), reader); },
        std::move(cancel));
    co_return co_await std::move(reading);
}

// One credit read's answer, or how it failed.
QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> settled(QCoro::Task<QJsonObject> task)
{
    // Keeping the failure as a value lets the caller await several reads and look at the errors
    // afterwards, where a throw would leave at the first one.
    try {
        co_return { co_await std::move(task), nullptr };
    } catch (...) {
        co_return { QJsonObject(), std::current_exception() };
    }
}

// The success case of a generated operation, or its error: "validation_error" for a 422,
// "HTTP <code>" for anything undocumented.
template <typename Case, typename Output> const Case& expect(const Output& output)
{
    // The reference points into `output`, so callers keep the output in a variable of their own
    // for as long as they read from it.
    if (const auto* success = std::get_if<Case>(&output.value))
        return *success;
    // The pointer is null when the answer is a documented failure, which is how the two kinds of
    // error are told apart. The call has to throw, as there is nothing to return after it.
    Vorix::throwUnexpectedAuthResponse(std::get_if<Vorix::OpenAPI::Undocumented>(&output.value));
}

QJsonArray texts(const QStringList& list) { return QJsonArray::fromStringList(list); }

QJsonObject skillBody(const SkillDraft& draft, bool withName)
{
    QJsonObject body { { QStringLiteral("description"), draft.description },
        { QStringLiteral("instructions"), draft.instructions },
        { QStringLiteral("trigger_conditions"), texts(draft.triggerConditions) },
        { QStringLiteral("required_tools"), texts(draft.requiredTools) },
        { QStringLiteral("priority"), draft.priority },
        { QStringLiteral("enabled"), draft.enabled } };
    // An update leaves the name out because its address already names the skill.
    if (withName)
        body.insert(QStringLiteral("name"), draft.name);
    return body;
}

// The client comes by value, so the coroutine owns the one it calls through while it waits.
QCoro::Task<void> pinThroughGeneratedClient(VorixAPI::Client client, QString content)
{
    Operations::PinWmItemApiAgentWorkingMemoryPost::Input input;
    input.body.json.content = std::move(content);
    auto call = client.pinWmItemApiAgentWorkingMemoryPost(std::move(input));
    const auto output = co_await std::move(call);
    // Called for its throw alone: any answer but Created fails the pin, and the created item
    // itself is not used.
    expect<Operations::PinWmItemApiAgentWorkingMemoryPost::Output::Created>(output);
}

} // namespace

GeneratedRightPanelDataProvider::GeneratedRightPanelDataProvider(
    const VorixAPI::Client& client, std::optional<VorixURLSessionAPI> urlSessionAPI)
    : m_client(std::make_shared<const VorixAPI::Client>(client))
    , m_urlSessionAPI(std::move(urlSessionAPI))
{
}

GeneratedRightPanelDataProvider::~GeneratedRightPanelDataProvider() = default;

const VorixURLSessionAPI& GeneratedRightPanelDataProvider::requireRaw() const
{
    // Callers run this before their request, so a missing client fails the action with nothing
    // sent. They copy the returned client, since the reference points into the provider.
    if (!m_urlSessionAPI)
        throw VorixAPIError::unexpectedAuthResponse(QStringLiteral("missing_url_session_api"));
    return *m_urlSessionAPI;
}

// Reads ---------------------------------------------------------------------------------------

QCoro::Task<QList<WorkingMemoryItemDisplay>> GeneratedRightPanelDataProvider::fetchWorkingMemory(
    Vorix::CancelToken cancel)
{
    if (m_urlSessionAPI) {
        // refreshRead gives back a client whenever it is given one, so the dereference holds after
        // the check above.
        const VorixURLSessionAPI api = *refreshRead(m_urlSessionAPI);
        QCoro::Task<QList<WorkingMemoryItemDisplay>> reading
            = readRawList<WorkingMemoryItemDisplay>(
                api, kWorkingMemoryPath, QStringLiteral("items"),
                [clock = api.clock()](const QJsonObject& object) {
                    // The clock was captured by value, because this reader runs on the background
                    // pool, away from the provider.
                    return WorkingMemoryItemDisplay::fromJSONObject(object, clock);
                },
                cancel);
        co_return co_await std::move(reading);
    }
    // Without a raw client the generated operation supplies the same rows, built from its typed
    // records instead of from JSON.
    VorixAPI::Client client = *m_client;
    auto call = client.listWmItemsApiAgentWorkingMemoryGet(
        Operations::ListWmItemsApiAgentWorkingMemoryGet::Input {});
    const auto output = co_await std::move(call);
    // Anything but Ok throws here, so an empty result means an empty list and not a failed read.
    const auto& ok = expect<Operations::ListWmItemsApiAgentWorkingMemoryGet::Output::Ok>(output);
    QList<WorkingMemoryItemDisplay> items;
    for (const auto& response : ok.body.json.items)
        items.append(WorkingMemoryItemDisplay::fromItemResponse(response));
    co_return items;
}

QCoro::Task<QList<SkillDisplay>> GeneratedRightPanelDataProvider::fetchSkills(
    Vorix::CancelToken cancel)
{
    if (m_urlSessionAPI) {
        // Read as the skill list the service documents (a skill without a name fails the whole
        // list), and turned into rows, where the answer is parsed: the generated records and the
        // parsed document never reach the GUI thread.
        QCoro::Task<QList<SkillDisplay>> reading = readInBackground<QList<SkillDisplay>>(
            *refreshRead(m_urlSessionAPI), QStringLiteral("/api/agent/skills"), {},
            [](const QJsonObject& answer) {
                // A document that does not fit the schema throws inside the callback, before any
                // row is made.
                const auto list = VorixAPI::Components::Schemas::decode<
                    VorixAPI::Components::Schemas::SkillsListResponse>(answer);
                QList<SkillDisplay> skills;
                skills.reserve(list.skills.size());
                for (const auto& response : list.skills)
                    skills.append(SkillDisplay::fromSkillResponse(response));
                return skills;
            },
            cancel);
        co_return co_await std::move(reading);
    }
    // The same rows through the generated client; here they are built in this coroutine after the
    // await.
    VorixAPI::Client client = *m_client;
    auto call
        = client.listSkillsApiAgentSkillsGet(Operations::ListSkillsApiAgentSkillsGet::Input {});
    const auto output = co_await std::move(call);
    const auto& ok = expect<Operations::ListSkillsApiAgentSkillsGet::Output::Ok>(output);
    QList<SkillDisplay> skills;
    for (const auto& response : ok.body.json.skills)
        skills.append(SkillDisplay::fromSkillResponse(response));
    co_return skills;
}

QCoro::Task<QList<ToolDisplay>> GeneratedRightPanelDataProvider::fetchTools(
    Vorix::CancelToken cancel)
{
    // Not a coroutine itself: it hands back the task of readRaw, whose parameters hold all the
    // read needs. fetchNodes reads the same address for its "devices" list.
    return readRaw(polledObject(m_urlSessionAPI), QStringLiteral("/api/devices/tools-summary"),
        cancel, QList<ToolDisplay>(), RightPanelParsing::parseToolsSummary);
}

QCoro::Task<UsageSnapshot> GeneratedRightPanelDataProvider::fetchUsage(Vorix::CancelToken cancel)
{
    // Without the raw client the snapshot is marked unavailable instead of being filled with
    // zeros.
    if (!m_urlSessionAPI)
        co_return UsageSnapshot::unavailable();
    const VorixURLSessionAPI api = *polledObject(m_urlSessionAPI);
    // A failed read fails the usage as a whole: read as empty, it would show a balance of 0 and
    // no spending cap, figures the account does not have.
    auto balance = settled(api.getJSON(QStringLiteral("/api/credits/balance"), {}, cancel));
    // A QCoro task starts when it is created, so the three reads are under way before the first
    // await. The wait is then about that of the slowest read, not the sum of all three.
    auto cap = settled(api.getJSON(QStringLiteral("/api/credits/spending-cap"), {}, cancel));
    auto config = settled(api.getJSON(QStringLiteral("/api/credits/config"), {}, cancel));
    const auto [balanceAnswer, balanceFailure] = co_await std::move(balance);
    const auto [capAnswer, capFailure] = co_await std::move(cap);
    const auto [configAnswer, configFailure] = co_await std::move(config);
    // Looked at only after all three have ended, so no read is left behind when an error leaves
    // this method. With several failures the first in this order, balance, cap, config, is the one
    // thrown.
    for (const std::exception_ptr& failure : { balanceFailure, capFailure, configFailure }) {
        if (failure)
            std::rethrow_exception(failure);
    }
    co_return RightPanelParsing::assembleUsageSnapshot(
        balanceAnswer, capAnswer, configAnswer, {}, {}, {});
}

QCoro::Task<QList<HeartbeatEventDisplay>> GeneratedRightPanelDataProvider::fetchHeartbeatEvents(
    Vorix::CancelToken cancel)
{
    if (!m_urlSessionAPI)
        co_return QList<HeartbeatEventDisplay>();
    // This read and fetchHeartbeatStatus ask the same address, each with a request of its own, and
    // take different parts of the answer.
    const VorixURLSessionAPI api = *polledObject(m_urlSessionAPI);
    const QJsonObject summary
        = co_await api.getJSON(QStringLiteral("/api/heartbeat/summary"), {}, cancel);
    // The events may stand under either of two keys. Capturing by reference is enough for this
    // reader, since it is called here, before the coroutine ends, and not on the pool.
    co_return records<HeartbeatEventDisplay>(
        firstObjectList(summary, QStringLiteral("recent_events"), QStringLiteral("events")),
        [&](const QJsonObject& object) {
            return HeartbeatEventDisplay::fromJSONObject(object, api.clock());
        });
}

QCoro::Task<std::optional<HeartbeatStatusDisplay>>
GeneratedRightPanelDataProvider::fetchHeartbeatStatus(Vorix::CancelToken cancel)
{
    // The absent optional is the fallback, so a panel without the raw client shows no status
    // instead of an invented one.
    return readRaw(polledObject(m_urlSessionAPI), QStringLiteral("/api/heartbeat/summary"), cancel,
        std::optional<HeartbeatStatusDisplay>(),
        [](const QJsonObject& answer) { return HeartbeatStatusDisplay::fromJSONObject(answer); });
}

QCoro::Task<std::optional<HeartbeatTasksDisplay>>
GeneratedRightPanelDataProvider::fetchHeartbeatTasks(Vorix::CancelToken cancel)
{
    // readRaw sends no separate query, so the parameter is part of the path text.
    return readRaw(polledObject(m_urlSessionAPI), QStringLiteral("/api/heartbeat/tasks?pulses=20"),
        cancel, std::optional<HeartbeatTasksDisplay>(),
        RightPanelParsing::parseHeartbeatTasksResponse);
}

QCoro::Task<std::optional<qint64>> GeneratedRightPanelDataProvider::fetchActiveSessionCount(
    Vorix::CancelToken)
{
    // Goes through the generated client whether or not there is a raw one. The optional it returns
    // is therefore filled whenever the task succeeds.
    VorixAPI::Client client = *m_client;
    auto call = client.countSessionsApiAgentSessionsCountGet(
        Operations::CountSessionsApiAgentSessionsCountGet::Input {});
    const auto output = co_await std::move(call);
    // Any other answer is a failed read, never a count of none.
    co_return expect<Operations::CountSessionsApiAgentSessionsCountGet::Output::Ok>(output)
        .body.json.count;
}

QCoro::Task<std::optional<GatewayHealthDisplay>>
GeneratedRightPanelDataProvider::fetchGatewayHealth(Vorix::CancelToken cancel)
{
    // No value means that health cannot be asked for at all, which differs from a gateway found
    // offline.
    if (!m_urlSessionAPI)
        co_return std::nullopt;
    VorixURLSessionAPI api = *polledObject(m_urlSessionAPI);
    // A health check is answered at once or not at all: a backend that takes the connection and
    // says nothing (frozen, overloaded) is found out within this time, not after the minute an
    // ordinary request may wait.
    api.setIdleTimeout(healthCheckTimeout);
    // Nor does it wait for a connection behind other answers, however slow they are: the backend
    // that answers it is there.
    api.setOwnConnection(true);
    // Started after the client is set up and just before the request, so only the exchange itself
    // is measured.
    QElapsedTimer timer;
    timer.start();
    GatewayHealthDisplay health;
    try {
        const QJsonObject answer = co_await api.getJSON(QStringLiteral("/health"), {}, cancel);
        // Taken first after the await, so that reading the answer's members does not add to the
        // latency.
        health.latencyMs = timer.elapsed();
        // An answer without a status text gives unknown, even though the request succeeded;
        // {"status": "starting"} gives degraded.
        health.status
            = GatewayHealthDisplay::statusFromStatusText(text(answer, QStringLiteral("status")));
        health.version = nonEmptyText(answer, QStringLiteral("version"));
        // The service's words are shown; a bare code of its own is not: the status says it.
        if (const std::optional<QString> detail = text(answer, QStringLiteral("detail"));
            detail && !UserErrorText::isBareCode(*detail))
            health.detail = UserErrorMessage::plain(*detail);
    } catch (const std::exception& error) {
        // The whole record is replaced, so no version or latency from the try block can remain
        // beside the offline status. The failure ends here: the caller gets a health value, not an
        // exception.
        health = { GatewayHealthDisplay::Status::offline, std::nullopt, std::nullopt,
            UserErrorText::explain(error) };
        // No answer at all (refused, timed out): every indicator of the backend says so, the
        // sidebar's status first. An answer of any status is the backend there, which the
        // request itself has reported.
        if (dynamic_cast<const Vorix::NetworkError*>(&error))
            Vorix::BackendReachability::instance()->noteUnreachable();
    }
    co_return health;
}

QCoro::Task<QList<NodeDisplay>> GeneratedRightPanelDataProvider::fetchNodes(
    Vorix::CancelToken cancel)
{
    // Takes the devices out of the summary that fetchTools reads for its tools. Unlike there, the
    // answer is decoded on the background pool, because the result is a list of records.
    return readRawList<NodeDisplay>(polledObject(m_urlSessionAPI),
        QStringLiteral("/api/devices/tools-summary"), QStringLiteral("devices"),
        NodeDisplay::fromJSONObject, cancel);
}

QCoro::Task<AttentionFeedPage> GeneratedRightPanelDataProvider::fetchAttentionFeed(
    qint64 limit, Vorix::CancelToken cancel)
{
    // Without the raw client the page is a default one, with no request made.
    if (!m_urlSessionAPI)
        co_return AttentionFeedPage();
    const VorixURLSessionAPI api = *refreshRead(m_urlSessionAPI);
    // Built apart from the co_await: g++ 12 miscompiles a braced QStringLiteral list inside one.
    const Vorix::QueryItems query { Vorix::QueryItem {
        QStringLiteral("limit"), QString::number(limit) } };
    QCoro::Task<AttentionFeedPage> reading = readInBackground<AttentionFeedPage>(
        api, QStringLiteral("/api/attention/feed"), query,
        [](const QJsonObject& answer) {
            // The items and the pending count come from one answer and so describe the same
            // moment. The count is read from the answer, not from the length of the list, which
            // `limit` bounds.
            return AttentionFeedPage { records<AttentionItemDisplay>(
                                           objectList(answer, QStringLiteral("items")),
                                           AttentionItemDisplay::fromJSONObject),
                RightPanelParsing::readPendingCount(answer) };
        },
        cancel);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<FeedbackItem>> GeneratedRightPanelDataProvider::fetchFeedback(
    Vorix::CancelToken cancel)
{
    // The reader is FeedbackItem's own parser, so messages without an id or content do not appear
    // in the list.
    return readRawList<FeedbackItem>(refreshRead(m_urlSessionAPI), QStringLiteral("/api/feedback"),
        QStringLiteral("items"), FeedbackItem::fromJSONObject, cancel);
}

QCoro::Task<QList<CronJobDisplay>> GeneratedRightPanelDataProvider::fetchCronJobs(
    Vorix::CancelToken cancel)
{
    // Jobs without a usable id are dropped by the reader; a job without a valid schedule stays in
    // the list as unscheduled.
    return readRawList<CronJobDisplay>(refreshRead(m_urlSessionAPI),
        QStringLiteral("/api/cron/jobs"), QStringLiteral("items"), CronJobDisplay::fromJSONObject,
        cancel);
}

// Actions -------------------------------------------------------------------------------------

QCoro::Task<void> GeneratedRightPanelDataProvider::setDeviceToolGrant(
    QString deviceId, QString toolName, bool enabled)
{
    // The copy belongs to the coroutine frame and outlives the provider if that is destroyed while
    // the request waits. The other actions that call requireRaw do the same.
    const VorixURLSessionAPI api = requireRaw();
    const QString path
        = QStringLiteral("/api/devices/") + segment(deviceId) + QStringLiteral("/grants");
    // The tool name is a key in the body, so it needs no path encoding as the device id does.
    // Turning off a tool "t" sends {"capabilities": {"t": {"enabled": false}}}, with no other tool
    // mentioned.
    const QJsonObject body { { QStringLiteral("capabilities"),
        QJsonObject { { toolName, QJsonObject { { QStringLiteral("enabled"), enabled } } } } } };
    co_await api.putJSON(path, body);
}

QJsonObject GeneratedRightPanelDataProvider::attentionActionBody(AttentionAction action,
    std::optional<qint64> snoozeMinutes, const std::optional<QString>& dismissReason,
    const std::optional<QString>& userResponse, const std::optional<QString>& userResponseOptionId,
    const QDateTime& now)
{
    QJsonObject body { { QStringLiteral("action"), AttentionActions::resultStatus(action) } };
    // A snooze without a length is sent without "snoozed_until"; minutes given with another action
    // are ignored.
    if (action == AttentionAction::snooze && snoozeMinutes) {
        // Beyond a century the length is a mistake, not a wish; refuse it instead of wrapping.
        constexpr qint64 kLongestSnoozeMinutes = qint64(100) * 366 * 24 * 60;
        // Tested before the multiplication below: the longest accepted snooze is 52,704,000
        // minutes, or 3,162,240,000 seconds, which qint64 holds easily but 32 bits would not. Zero
        // passes and ends the snooze at `now`.
        if (*snoozeMinutes < 0 || *snoozeMinutes > kLongestSnoozeMinutes)
            throw Vorix::VorixError(QStringLiteral("invalid_snooze_minutes"));
        // Minutes become an absolute time: 30 minutes from 12:00 is sent as 12:30.
        body.insert(
            QStringLiteral("snoozed_until"), timestampText(now.addSecs(*snoozeMinutes * 60)));
    }
    // Only a dismissal carries a reason, and it always has one; a reason given with another action
    // is not sent.
    if (action == AttentionAction::dismiss)
        body.insert(QStringLiteral("dismiss_reason"),
            dismissReason.value_or(QStringLiteral("user_dismissed")));
    // The response and the option id do not depend on the action or on each other: whichever is
    // given is sent.
    if (userResponse)
        body.insert(QStringLiteral("user_response"), *userResponse);
    if (userResponseOptionId)
        body.insert(QStringLiteral("user_response_option_id"), *userResponseOptionId);
    return body;
}

QCoro::Task<void> GeneratedRightPanelDataProvider::performAttentionAction(AttentionItemDisplay item,
    AttentionAction action, std::optional<qint64> snoozeMinutes,
    std::optional<QString> dismissReason, std::optional<QString> userResponse,
    std::optional<QString> userResponseOptionId)
{
    const VorixURLSessionAPI api = requireRaw();
    // Built before the request, so a refused snooze length throws with nothing sent. The time is
    // passed in, which leaves the body dependent on its arguments alone.
    const QJsonObject body = attentionActionBody(action, snoozeMinutes, dismissReason, userResponse,
        userResponseOptionId, QDateTime::currentDateTimeUtc());
    co_await api.postJSON(item.actionPath(), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::setSpendingCapAlertThreshold(double threshold)
{
    const VorixURLSessionAPI api = requireRaw();
    // Each of the two cap settings is sent by itself, so changing one does not send along a
    // possibly outdated value of the other.
    const QJsonObject body { { QStringLiteral("alert_threshold"), threshold } };
    co_await api.putJSON(QStringLiteral("/api/credits/spending-cap"), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::setSpendingCapHardStop(bool hardStop)
{
    const VorixURLSessionAPI api = requireRaw();
    const QJsonObject body { { QStringLiteral("hard_stop"), hardStop } };
    co_await api.putJSON(QStringLiteral("/api/credits/spending-cap"), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::unlockSpendingCap()
{
    const VorixURLSessionAPI api = requireRaw();
    // The address says everything; the body is an empty object.
    co_await api.postJSON(QStringLiteral("/api/credits/spending-cap/unlock"), QJsonObject());
}

QCoro::Task<std::optional<CreditsQuoteSnapshot>> GeneratedRightPanelDataProvider::quoteCredits(
    std::optional<QString> planId, std::optional<QString> packId, QString billingPeriod,
    std::optional<QString> promoCode)
{
    // The two are equal when both or neither are given, and exactly one is required. This is
    // tested before the client, so a wrong call fails even where no quote could be fetched.
    if (planId.has_value() == packId.has_value())
        throw Vorix::VorixError(QStringLiteral("quote_needs_one_plan_or_pack"));
    // Unlike the changes above, a missing client is no error here. The caller sees the same empty
    // result as for an answer that names no kind or catalog id.
    if (!m_urlSessionAPI)
        co_return std::nullopt;
    // The plain client is used, without the refresh settings, because the user is waiting for this
    // answer.
    const VorixURLSessionAPI api = *m_urlSessionAPI;
    QJsonObject body { { QStringLiteral("billing_period"), billingPeriod } };
    if (planId)
        body.insert(QStringLiteral("plan_id"), *planId);
    if (packId)
        body.insert(QStringLiteral("pack_id"), *packId);
    // The code is left out when there is none, not sent as null.
    if (promoCode)
        body.insert(QStringLiteral("promo_code"), *promoCode);
    co_return CreditsQuoteSnapshot::fromJSONObject(
        co_await api.postJSON(QStringLiteral("/api/credits/quote"), body));
}

QCoro::Task<void> GeneratedRightPanelDataProvider::createSkill(SkillDraft draft)
{
    const VorixURLSessionAPI api = requireRaw();
    // Creating is the one case where the name goes in the body, as no address names the skill yet.
    co_await api.postJSON(QStringLiteral("/api/agent/skills"), skillBody(draft, true));
}

QCoro::Task<void> GeneratedRightPanelDataProvider::updateSkill(
    QString currentName, SkillDraft draft)
{
    const VorixURLSessionAPI api = requireRaw();
    // The address takes the name the service knows, not draft.name, which the user may have
    // edited.
    co_await api.putJSON(
        QStringLiteral("/api/agent/skills/") + segment(currentName), skillBody(draft, false));
}

QCoro::Task<void> GeneratedRightPanelDataProvider::deleteSkill(QString name)
{
    const VorixURLSessionAPI api = requireRaw();
    co_await api.deleteJSON(QStringLiteral("/api/agent/skills/") + segment(name));
}

QCoro::Task<void> GeneratedRightPanelDataProvider::toggleSkill(QString name, bool enabled)
{
    const VorixURLSessionAPI api = requireRaw();
    const QJsonObject body { { QStringLiteral("enabled"), enabled } };
    // Sends the flag alone to an address of its own, so a switch in the list needs no full draft.
    co_await api.patchJSON(
        QStringLiteral("/api/agent/skills/") + segment(name) + QStringLiteral("/toggle"), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::submitFeedback(QString content)
{
    const VorixURLSessionAPI api = requireRaw();
    const QJsonObject body { { QStringLiteral("content"), content } };
    co_await api.postJSON(QStringLiteral("/api/feedback"), body);
}

QJsonObject GeneratedRightPanelDataProvider::cronJobDraftBody(const CronJobDraft& draft)
{
    // Holds what creating and updating share. The enabled flag is not among it: both callers add
    // it themselves.
    QJsonObject body { { QStringLiteral("name"), draft.name },
        { QStringLiteral("description"), draft.description },
        { QStringLiteral("prompt"), draft.prompt } };
    // Exactly one schedule key is written, though the draft holds values for all three.
    switch (draft.scheduleKind) {
    case CronJobDraft::ScheduleKind::cron:
        body.insert(QStringLiteral("cron_expr"), draft.cronExpr);
        break;
    case CronJobDraft::ScheduleKind::interval:
        // The floor is applied again here because the draft can change after fromJob: 45 is sent
        // as 60, 3600 as it is.
        body.insert(
            QStringLiteral("interval_seconds"), std::max<qint64>(draft.intervalSeconds, 60));
        break;
    case CronJobDraft::ScheduleKind::oneShot:
        body.insert(QStringLiteral("run_at"), timestampText(draft.runAt));
        break;
    }
    return body;
}

QCoro::Task<void> GeneratedRightPanelDataProvider::createCronJob(CronJobDraft draft)
{
    const VorixURLSessionAPI api = requireRaw();
    QJsonObject body = cronJobDraftBody(draft);
    body.insert(QStringLiteral("enabled"), draft.enabled);
    co_await api.postJSON(QStringLiteral("/api/cron/jobs"), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::updateCronJob(QString jobId, CronJobDraft draft)
{
    const VorixURLSessionAPI api = requireRaw();
    QJsonObject body = cronJobDraftBody(draft);
    // An update sends the whole draft like a creation does, not just the members that changed.
    body.insert(QStringLiteral("enabled"), draft.enabled);
    co_await api.patchJSON(QStringLiteral("/api/cron/jobs/") + segment(jobId), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::deleteCronJob(QString jobId)
{
    const VorixURLSessionAPI api = requireRaw();
    co_await api.deleteJSON(QStringLiteral("/api/cron/jobs/") + segment(jobId));
}

QCoro::Task<void> GeneratedRightPanelDataProvider::runCronJob(QString jobId)
{
    const VorixURLSessionAPI api = requireRaw();
    // Runs the job through an address of its own; the schedule and the other members are not sent.
    co_await api.postJSON(
        QStringLiteral("/api/cron/jobs/") + segment(jobId) + QStringLiteral("/run"), QJsonObject());
}

// Working memory ------------------------------------------------------------------------------

namespace {
// The entries a plan does not model go back as they were read, under the ones it writes.
QJsonObject otherEntriesBody(const QMap<QString, WorkingMemoryMetadataValue>& entries)
{
    QJsonObject body;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        body.insert(it.key(), it.value().toJSONValue());
    return body;
}
} // namespace

QJsonObject GeneratedRightPanelDataProvider::subtaskBody(const WmTaskSubtask& subtask)
{
    // These go in first, because insert replaces a key that exists: a member written below wins
    // over an entry of the same name.
    QJsonObject body = otherEntriesBody(subtask.otherEntries);
    body.insert(QStringLiteral("id"), subtask.id);
    body.insert(QStringLiteral("title"), subtask.title);
    body.insert(QStringLiteral("status"), WorkingMemoryEnums::toRaw(subtask.status));
    // An absent optional is left out of the body, not written as null. The same holds for the
    // optional members below.
    if (subtask.description)
        body.insert(QStringLiteral("description"), *subtask.description);
    if (subtask.acceptance)
        body.insert(QStringLiteral("acceptance"), *subtask.acceptance);
    if (subtask.ordered)
        body.insert(QStringLiteral("ordered"), *subtask.ordered);
    if (subtask.activeSubtaskId)
        body.insert(QStringLiteral("active_subtask_id"), *subtask.activeSubtaskId);
    // A missing list and an empty one are treated alike: no "subtasks" key is written for either.
    if (subtask.subtasks && !subtask.subtasks->isEmpty()) {
        QJsonArray nested;
        // Recurses, so a plan of any nesting is written with the same rules at each level.
        for (const WmTaskSubtask& child : *subtask.subtasks)
            nested.append(subtaskBody(child));
        body.insert(QStringLiteral("subtasks"), nested);
    }
    return body;
}

QJsonObject GeneratedRightPanelDataProvider::taskMetadataBody(const WmTaskMetadata& metadata)
{
    QJsonArray subtasks;
    for (const WmTaskSubtask& subtask : metadata.subtasks)
        subtasks.append(subtaskBody(subtask));
    // The same order as in subtaskBody: unmodelled entries first, so that the plan's own members
    // prevail.
    QJsonObject body = otherEntriesBody(metadata.otherEntries);
    body.insert(QStringLiteral("type"), QStringLiteral("task"));
    body.insert(QStringLiteral("title"), metadata.title);
    body.insert(QStringLiteral("status"), WorkingMemoryEnums::toRaw(metadata.status));
    body.insert(
        QStringLiteral("continue_policy"), WorkingMemoryEnums::toRaw(metadata.continuePolicy));
    // Written even when empty, unlike the nested lists, so the body always states the plan's top
    // level.
    body.insert(QStringLiteral("subtasks"), subtasks);
    body.insert(QStringLiteral("ordered"), metadata.ordered);
    if (metadata.description)
        body.insert(QStringLiteral("description"), *metadata.description);
    if (metadata.activeSubtaskId)
        body.insert(QStringLiteral("active_subtask_id"), *metadata.activeSubtaskId);
    // A budget without limits is left out. Otherwise only the limits that are set appear: five
    // rounds alone give {"max_rounds": 5}.
    if (metadata.budget && !metadata.budget->isEmpty()) {
        QJsonObject budget;
        if (metadata.budget->maxRounds)
            budget.insert(QStringLiteral("max_rounds"), *metadata.budget->maxRounds);
        if (metadata.budget->maxCostUSD)
            budget.insert(QStringLiteral("max_cost_usd"), *metadata.budget->maxCostUSD);
        if (metadata.budget->maxTimeSeconds)
            budget.insert(QStringLiteral("max_time_seconds"), *metadata.budget->maxTimeSeconds);
        body.insert(QStringLiteral("budget"), budget);
    }
    return body;
}

QJsonArray GeneratedRightPanelDataProvider::settingSubtaskStatus(
    const QJsonArray& subtasks, const QStringList& path, const QString& status)
{
    // The path lists ids from the outermost subtask to the target, and an empty one names no
    // target. With ["a", "b"] the first call finds "a" and recurses into its children with ["b"],
    // where the status is set.
    if (path.isEmpty())
        return subtasks;
    QJsonArray result;
    for (const QJsonValue& value : subtasks) {
        QJsonObject subtask = value.toObject();
        // A value that is not an object converts to an empty one, has no id to match and is
        // appended as it was read. The loop goes on after a match, so the siblings that follow are
        // kept in order.
        if (subtask.value(QStringLiteral("id")) != QJsonValue(path.first())) {
            result.append(value);
            continue;
        }
        if (path.size() == 1) {
            subtask.insert(QStringLiteral("status"), status);
        } else {
            // objectList serves only as a test; the array itself is passed on, so members that no
            // type models survive the rewrite.
            const QJsonArray nested = objectList(subtask, QStringLiteral("subtasks"))
                ? subtask.value(QStringLiteral("subtasks")).toArray()
                : QJsonArray();
            // mid(1) drops the id matched at this level, so each call deals with one level of the
            // path.
            subtask.insert(
                QStringLiteral("subtasks"), settingSubtaskStatus(nested, path.mid(1), status));
        }
        result.append(subtask);
    }
    return result;
}

QCoro::Task<void> GeneratedRightPanelDataProvider::pinNote(QString content)
{
    // A note without tags takes the same way as one with tags, so both follow one rule when the
    // raw client is missing.
    co_await pinNoteWithTags(std::move(content), {});
}

QCoro::Task<void> GeneratedRightPanelDataProvider::pinNoteWithTags(
    QString content, QStringList tagIds)
{
    if (!m_urlSessionAPI) {
        // The generated request carries the text alone; tags are not sent this way.
        co_await pinThroughGeneratedClient(*m_client, std::move(content));
        co_return;
    }
    const VorixURLSessionAPI api = *m_urlSessionAPI;
    QJsonObject body { { QStringLiteral("content"), content },
        { QStringLiteral("kind"), QStringLiteral("note") } };
    // The key is written only when there are tags; an untagged note does not send an empty list.
    if (!tagIds.isEmpty())
        body.insert(QStringLiteral("tag_ids"), texts(tagIds));
    co_await api.postJSON(kWorkingMemoryPath, body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::createTask(
    WmTaskMetadata metadata, std::optional<QString> content)
{
    // The title stands in only when no content is given; an empty content is still a given one and
    // is sent as it is.
    const QString itemText = content.value_or(metadata.title);
    if (!m_urlSessionAPI) {
        // This way the item is pinned with its text alone, without the kind or the plan.
        co_await pinThroughGeneratedClient(*m_client, itemText);
        co_return;
    }
    const VorixURLSessionAPI api = *m_urlSessionAPI;
    const QJsonObject body { { QStringLiteral("content"), itemText },
        { QStringLiteral("kind"), QStringLiteral("task") },
        { QStringLiteral("metadata"), taskMetadataBody(metadata) } };
    co_await api.postJSON(kWorkingMemoryPath, body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::unpinItem(QString itemId)
{
    VorixAPI::Client client = *m_client;
    Operations::UnpinWmItemApiAgentWorkingMemoryItemIdUnpinPost::Input input;
    // The id goes in as a typed path parameter; the generated client builds the address, so
    // segment is not called here.
    input.path.itemId = std::move(itemId);
    auto call = client.unpinWmItemApiAgentWorkingMemoryItemIdUnpinPost(std::move(input));
    const auto output = co_await std::move(call);
    // The answer's content is not needed; the check only turns anything but Ok into an error.
    expect<Operations::UnpinWmItemApiAgentWorkingMemoryItemIdUnpinPost::Output::Ok>(output);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::deleteItem(QString itemId)
{
    VorixAPI::Client client = *m_client;
    Operations::DeleteWmItemApiAgentWorkingMemoryItemIdDelete::Input input;
    input.path.itemId = std::move(itemId);
    auto call = client.deleteWmItemApiAgentWorkingMemoryItemIdDelete(std::move(input));
    const auto output = co_await std::move(call);
    // As with unpinning, a deletion counts as done only on Ok; any other answer throws to the
    // caller.
    expect<Operations::DeleteWmItemApiAgentWorkingMemoryItemIdDelete::Output::Ok>(output);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::updateContent(QString itemId, QString content)
{
    const VorixURLSessionAPI api = requireRaw();
    // Sends the text alone, so editing it does not send the item's metadata back.
    const QJsonObject body { { QStringLiteral("content"), content } };
    co_await api.patchJSON(workingMemoryItemPath(itemId), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::setScope(
    QString itemId, std::optional<QString> sessionId)
{
    const VorixURLSessionAPI api = requireRaw();
    // The key is always present: without a session it holds an explicit null, which states that
    // the item belongs to none, where a missing key would say nothing.
    const QJsonObject body { { QStringLiteral("session_id"),
        sessionId ? QJsonValue(*sessionId) : QJsonValue() } };
    co_await api.patchJSON(workingMemoryItemPath(itemId) + QStringLiteral("/scope"), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::updateTaskMetadata(
    QString itemId, WmTaskMetadata metadata)
{
    const VorixURLSessionAPI api = requireRaw();
    // The plan is sent whole, rebuilt from the model together with the entries the model does not
    // cover.
    const QJsonObject body { { QStringLiteral("metadata"), taskMetadataBody(metadata) } };
    co_await api.patchJSON(workingMemoryItemPath(itemId), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::updateTaskStatus(QString itemId,
    QMap<QString, WorkingMemoryMetadataValue> metadata, WorkingMemoryLifecycleStatus status)
{
    const VorixURLSessionAPI api = requireRaw();
    // Starts from the metadata as it was read instead of a WmTaskMetadata, so nothing is lost in a
    // conversion. The status is inserted last and thereby replaces the old one.
    QJsonObject plan = otherEntriesBody(metadata);
    plan.insert(QStringLiteral("status"), WorkingMemoryEnums::toRaw(status));
    const QJsonObject body { { QStringLiteral("metadata"), plan } };
    co_await api.patchJSON(workingMemoryItemPath(itemId), body);
}

QCoro::Task<void> GeneratedRightPanelDataProvider::updateSubtaskStatus(
    QString itemId, QStringList path, WorkingMemoryLifecycleStatus status)
{
    const VorixURLSessionAPI api = requireRaw();
    // Built before the read, so an id that cannot be a path segment fails before any request is
    // made.
    const QString itemPath = workingMemoryItemPath(itemId);
    // The change is made to a fresh copy: the list is read, the item found in it, one status
    // replaced, and the metadata written back.
    const QJsonObject answer = co_await api.getJSON(kWorkingMemoryPath);
    std::optional<QJsonObject> item;
    for (const QJsonObject& object :
        objectList(answer, QStringLiteral("items")).value_or(QList<QJsonObject>())) {
        // Compared as JSON values, so an id that is a number does not match the text of the same
        // digits.
        if (object.value(QStringLiteral("id")) == QJsonValue(itemId)) {
            item = object;
            break;
        }
    }
    // Without the item there is no metadata to start from, so the update fails here, before
    // anything is written.
    if (!item)
        throw VorixAPIError::unexpectedAuthResponse(QStringLiteral("wm_item_not_found"));
    // Every other member of the metadata goes back exactly as it was read.
    QJsonObject metadata = item->value(QStringLiteral("metadata")).toObject();
    const QJsonArray subtasks = objectList(metadata, QStringLiteral("subtasks"))
        ? metadata.value(QStringLiteral("subtasks")).toArray()
        : QJsonArray();
    // Replaces the list with one that differs in the status at the end of `path`.
    metadata.insert(QStringLiteral("subtasks"),
        settingSubtaskStatus(subtasks, path, WorkingMemoryEnums::toRaw(status)));
    const QJsonObject body { { QStringLiteral("metadata"), metadata } };
    co_await api.patchJSON(itemPath, body);
}
