/*
 * Reads the agent's tags, retained subjects and goals from the service for a view, and puts a tag
 * on a session or takes it off. The controller starts the three reads together, stores each list
 * as it is awaited and emits changed() at the start and end of a run. A tag change goes to the
 * mutator first and, once it succeeds, runs the whole load again, so the lists come from the
 * service. The coroutines copy what they need before they first wait, and the controller checks a
 * QPointer to itself before touching its members again.
 */
#include "AgentDetailController.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelErrorText.h"
#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Core/RightPanel/RightPanelRecordList.h"

#include "API/AuthAPI.h"
#include "API/Generated/Operations/ListTagsApiAgentTagsGet.h"

#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <QPointer>

namespace {

// Awaits a read after an earlier one failed: cancelled, its result and error dropped.
template <typename T> QCoro::Task<void> discard(QCoro::Task<T>& task)
{
    try {
        // An error here is the cancellation or a second failure; dropping it keeps the first
        // failure as the one load() reports.
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

LiveAgentDetailProvider::LiveAgentDetailProvider(
    const VorixAPI::Client& client, Vorix::VorixURLSessionAPI api)
    : m_client(std::make_shared<const VorixAPI::Client>(client))
    , m_api(std::move(api))
{
}

LiveAgentDetailProvider::~LiveAgentDetailProvider() = default;

// The token is not used. load() awaits this read first and cancels only after a read has failed,
// so by then the tags have already ended.
QCoro::Task<QList<TagDisplay>> LiveAgentDetailProvider::fetchTags(Vorix::CancelToken)
{
    namespace Op = VorixAPI::Operations::ListTagsApiAgentTagsGet;
    // The copy lives in the coroutine's frame, so nothing after the wait goes through the
    // provider's members.
    VorixAPI::Client client = *m_client;
    auto call = client.listTagsApiAgentTagsGet(Op::Input {});
    const Op::Output output = co_await std::move(call);
    const auto* ok = std::get_if<Op::Output::Ok>(&output.value);
    // Anything but Ok must leave by this throw, since `ok` is dereferenced below. The pointer
    // handed over is null unless the answer is the Undocumented alternative.
    if (!ok)
        Vorix::throwUnexpectedAuthResponse(
            std::get_if<Vorix::OpenAPI::Undocumented>(&output.value));
    QList<TagDisplay> tags;
    for (const auto& tag : ok->body.json.tags)
        tags.append(TagDisplay::fromResponse(tag));
    co_return tags;
}

QCoro::Task<QList<RetainedSubjectDisplay>> LiveAgentDetailProvider::fetchRetainedSubjects(
    Vorix::CancelToken cancel)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QJsonObject answer
        = co_await api.getJSON(QStringLiteral("/api/agent/sessions/subjects"), {}, cancel);
    co_return RightPanelJsonReading::records<RetainedSubjectDisplay>(
        RightPanelJsonReading::firstObjectList(
            answer, QStringLiteral("subjects"), QStringLiteral("items")),
        RetainedSubjectDisplay::fromJSON);
}

QCoro::Task<QList<GoalDisplay>> LiveAgentDetailProvider::fetchGoals(Vorix::CancelToken cancel)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QJsonObject answer
        = co_await api.getJSON(QStringLiteral("/api/agent/working-memory"), {}, cancel);
    // Only the items scoped as goals are goals.
    co_return RightPanelJsonReading::records<GoalDisplay>(
        RightPanelJsonReading::objectList(answer, QStringLiteral("items")),
        [](const QJsonObject& object) -> std::optional<GoalDisplay> {
            // The match is exact, and a missing scope or one that is not a string compares unequal
            // too.
            if (object.value(QStringLiteral("scope")) != QJsonValue(QStringLiteral("goal")))
                return std::nullopt;
            return GoalDisplay::fromJSON(object);
        });
}

QCoro::Task<void> LiveAgentDetailProvider::applyTag(QString tagId, QString sessionId)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    // The id becomes part of the path, where a raw "/" or "?" would change the address asked for,
    // so it is encoded first. The session id travels in the JSON body instead.
    const QString path = QStringLiteral("/api/agent/tags/")
        + QString::fromLatin1(Vorix::PathSegment::encode(tagId)) + QStringLiteral("/apply");
    const QJsonObject body { { QStringLiteral("session_id"), sessionId } };
    co_await api.patchJSON(path, body);
}

QCoro::Task<void> LiveAgentDetailProvider::removeTag(QString tagId, QString sessionId)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QString path = QStringLiteral("/api/agent/tags/")
        + QString::fromLatin1(Vorix::PathSegment::encode(tagId)) + QStringLiteral("/remove");
    const QJsonObject body { { QStringLiteral("session_id"), sessionId } };
    co_await api.patchJSON(path, body);
}

// The cast reads the member because the parameter has been moved from by then; this relies on
// m_provider being declared before m_mutator. A provider that cannot change tags, or a null one,
// leaves the mutator null, and tag changes then do nothing.
AgentDetailController::AgentDetailController(std::shared_ptr<AgentDetailDataProviding> provider,
    std::shared_ptr<TagMutating> mutator, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_mutator(mutator ? std::move(mutator) : std::dynamic_pointer_cast<TagMutating>(m_provider))
{
}

AgentDetailController* AgentDetailController::preview(QObject* parent)
{
    // Without a provider load() returns before it changes anything, so the sample lists stay.
    auto* controller = new AgentDetailController(nullptr, nullptr, parent);
    controller->m_tags
        = { { QStringLiteral("tag1"), QStringLiteral("research"), std::nullopt, true, true, 12 },
              { QStringLiteral("tag2"), QStringLiteral("build"), std::nullopt, false, true, 4 } };
    controller->m_goals = { { QStringLiteral("g1"), QStringLiteral("Ship M1–M5 parity"),
        QStringLiteral("active"), std::nullopt } };
    return controller;
}

QCoro::Task<void> AgentDetailController::load()
{
    // The local pointer keeps the provider alive until the reads end, even when the controller is
    // deleted meanwhile.
    const std::shared_ptr<AgentDetailDataProviding> provider = m_provider;
    if (!provider)
        co_return;
    QPointer<AgentDetailController> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    const Vorix::CancelToken cancel;
    // A QCoro task starts when it is called, so all three requests are under way before the first
    // wait.
    QCoro::Task<QList<TagDisplay>> tags = provider->fetchTags(cancel);
    QCoro::Task<QList<RetainedSubjectDisplay>> subjects = provider->fetchRetainedSubjects(cancel);
    QCoro::Task<QList<GoalDisplay>> goals = provider->fetchGoals(cancel);
    // Each list is taken as soon as it is in, in this order; after a failure the rest is
    // cancelled and the lists not yet taken keep their values.
    std::exception_ptr failure;
    // Counts the lists taken, which tells after a failure which tasks are still to be awaited: 0
    // means the tags failed and two are left, 1 means the subjects failed and only the goals are
    // left, 2 means none is.
    int step = 0;
    try {
        QList<TagDisplay> tagList = co_await std::move(tags);
        if (self)
            m_tags = std::move(tagList);
        ++step;
        QList<RetainedSubjectDisplay> subjectList = co_await std::move(subjects);
        if (self)
            m_retainedSubjects = std::move(subjectList);
        ++step;
        QList<GoalDisplay> goalList = co_await std::move(goals);
        if (self)
            m_goals = std::move(goalList);
        ++step;
    } catch (...) {
        // A catch block cannot contain co_await, so the exception is only kept here and the
        // remaining tasks are awaited below.
        failure = std::current_exception();
        cancel.cancel();
    }
    if (failure) {
        // Waiting for the cancelled reads keeps isLoading true until none of them is running. A
        // task already awaited above was moved from and must not be awaited again.
        if (step < 1)
            co_await discard(subjects);
        if (step < 2)
            co_await discard(goals);
    }
    if (!self)
        co_return;
    // A run without a failure clears the earlier error, including one left by a tag change.
    m_lastError = failure ? std::optional(RightPanelErrorText::explain(failure)) : std::nullopt;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> AgentDetailController::applyTag(QString tagId, QString sessionId)
{
    co_await changeTag(true, std::move(tagId), std::move(sessionId));
}

QCoro::Task<void> AgentDetailController::removeTag(QString tagId, QString sessionId)
{
    co_await changeTag(false, std::move(tagId), std::move(sessionId));
}

// Shared by applyTag() and removeTag(): `apply` picks both the request and the message for its
// failure. Without a mutator it ends silently, with no error and no signal.
QCoro::Task<void> AgentDetailController::changeTag(bool apply, QString tagId, QString sessionId)
{
    const std::shared_ptr<TagMutating> mutator = m_mutator;
    if (!mutator)
        co_return;
    QPointer<AgentDetailController> self(this);
    std::exception_ptr failure;
    try {
        if (apply)
            co_await mutator->applyTag(tagId, sessionId);
        else
            co_await mutator->removeTag(tagId, sessionId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed change leaves the lists as they were and does not reload, because a load that
    // succeeds would clear this error at once.
    if (failure) {
        m_lastError
            = RightPanelErrorText::failedMessage(apply ? VorixL10n::Key::rightPanelFailedApplyTag
                                                       : VorixL10n::Key::rightPanelFailedRemoveTag,
                failure);
        Q_EMIT changed();
        co_return;
    }
    co_await load();
}
