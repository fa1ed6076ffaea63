/*
 * Connects the knowledge panel to the backend: the live provider turns HTTP answers into records,
 * and the controller holds the lists, the loading flag and the last error that the view reads.
 * Each controller operation first checks that it has a backend and that the user is staff, then
 * awaits the provider, stores the outcome if the controller still exists and emits changed(). A
 * successful retraction ends in a full load.
 */
#include "KnowledgeController.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelErrorText.h"
#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Core/RightPanel/RightPanelRecordList.h"

#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <QPointer>

namespace {

// The records of the first of two members that is a list of objects; an empty first list wins.
template <typename Record>
QList<Record> readList(const QJsonObject& answer, const QString& first, const QString& second)
{
    // Objects that Record::fromJSON rejects carry no identifier.
    return RightPanelJsonReading::records<Record>(
        RightPanelJsonReading::firstObjectList(answer, first, second), Record::fromJSON);
}

QString knowledgePathSegment(const QString& id)
{
    return QString::fromLatin1(Vorix::PathSegment::encode(id));
}

} // namespace

LiveKnowledgeProvider::LiveKnowledgeProvider(Vorix::VorixURLSessionAPI api)
    : m_api(std::move(api))
{
}

QCoro::Task<QList<KnowledgeBelief>> LiveKnowledgeProvider::fetchBeliefs(Vorix::CancelToken cancel)
{
    // The coroutine works on its own copy of the client, so nothing after the suspension depends
    // on this provider still being alive. The other requests do the same.
    const Vorix::VorixURLSessionAPI api = m_api;
    const QJsonObject answer
        = co_await api.getJSON(QStringLiteral("/knowledge/beliefs"), {}, cancel);
    co_return readList<KnowledgeBelief>(answer, QStringLiteral("beliefs"), QStringLiteral("items"));
}

QCoro::Task<QList<KnowledgeObservation>> LiveKnowledgeProvider::fetchObservations(
    Vorix::CancelToken cancel)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QJsonObject answer
        = co_await api.getJSON(QStringLiteral("/knowledge/observations"), {}, cancel);
    co_return readList<KnowledgeObservation>(
        answer, QStringLiteral("observations"), QStringLiteral("items"));
}

QCoro::Task<QList<KnowledgeSearchHit>> LiveKnowledgeProvider::search(QString query)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const Vorix::QueryItems items { Vorix::QueryItem { QStringLiteral("q"), query } };
    const QJsonObject answer = co_await api.getJSON(QStringLiteral("/knowledge/search"), items);
    co_return readList<KnowledgeSearchHit>(
        answer, QStringLiteral("hits"), QStringLiteral("results"));
}

QCoro::Task<void> LiveKnowledgeProvider::retractBelief(QString beliefId)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    // The id is encoded as a single path segment, so a character such as a slash in it cannot
    // change the route.
    const QString path = QStringLiteral("/knowledge/beliefs/") + knowledgePathSegment(beliefId)
        + QStringLiteral("/retract");
    const QJsonObject body;
    co_await api.patchJSON(path, body);
}

QCoro::Task<void> LiveKnowledgeProvider::correctObservation(
    QString observationId, QJsonObject correction)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QString path = QStringLiteral("/knowledge/observations/")
        + knowledgePathSegment(observationId) + QStringLiteral("/correct");
    co_await api.patchJSON(path, correction);
}

// Without a separate mutator the provider itself is used if it also implements KnowledgeMutating,
// as the live one does; otherwise the mutator stays null and retract() does nothing. The cast
// reads m_provider, not the moved-from parameter, so m_provider must stay declared before
// m_mutator.
KnowledgeController::KnowledgeController(std::shared_ptr<KnowledgeProviding> provider,
    std::shared_ptr<KnowledgeMutating> mutator, std::function<bool()> isStaff, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_mutator(
          mutator ? std::move(mutator) : std::dynamic_pointer_cast<KnowledgeMutating>(m_provider))
    , m_isStaff(std::move(isStaff))
{
}

KnowledgeController* KnowledgeController::preview(QObject* parent)
{
    auto* controller = new KnowledgeController(
        nullptr, nullptr, [] { return true; }, parent);
    controller->m_beliefs = { { QStringLiteral("b1"), QStringLiteral("trivane"),
        QStringLiteral("is vorix trivane"), 0.95, false } };
    return controller;
}

QCoro::Task<void> KnowledgeController::load()
{
    // A local share keeps the provider alive across the awaits even if the controller is destroyed
    // meanwhile.
    const std::shared_ptr<KnowledgeProviding> provider = m_provider;
    if (!provider || !allowed())
        co_return;
    // Members may be touched after an await only while this pointer is still set, as the
    // controller can be deleted during the suspension.
    QPointer<KnowledgeController> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    const Vorix::CancelToken cancel;
    // QCoro tasks start running when called, so both requests are under way before the first one
    // is awaited.
    QCoro::Task<QList<KnowledgeBelief>> beliefs = provider->fetchBeliefs(cancel);
    QCoro::Task<QList<KnowledgeObservation>> observations = provider->fetchObservations(cancel);
    std::exception_ptr failure;
    bool beliefsTaken = false;
    try {
        QList<KnowledgeBelief> beliefList = co_await std::move(beliefs);
        beliefsTaken = true;
        // Stored at once, so new beliefs are kept even if the observations fail afterwards; the
        // observations then stay as they were.
        if (self)
            m_beliefs = std::move(beliefList);
        QList<KnowledgeObservation> observationList = co_await std::move(observations);
        if (self)
            m_observations = std::move(observationList);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the beliefs failed, the observations task has not been awaited yet. It is cancelled and
    // then awaited to its end, and its own error is dropped so that the first failure is the one
    // reported.
    if (failure && !beliefsTaken) {
        cancel.cancel();
        try {
            co_await std::move(observations);
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // A load without failure also clears an error left by an earlier search or retraction.
    m_lastError = failure ? std::optional(RightPanelErrorText::explain(failure)) : std::nullopt;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> KnowledgeController::search(QString query)
{
    const std::shared_ptr<KnowledgeProviding> provider = m_provider;
    if (!provider || !allowed() || query.isEmpty())
        co_return;
    QPointer<KnowledgeController> self(this);
    std::exception_ptr failure;
    QList<KnowledgeSearchHit> hits;
    try {
        hits = co_await provider->search(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the previous hits stay in place next to the new error.
    if (failure) {
        m_lastError
            = RightPanelErrorText::failedMessage(VorixL10n::Key::rightPanelFailedSearch, failure);
    } else {
        m_searchHits = std::move(hits);
        m_lastError.reset();
    }
    Q_EMIT changed();
}

QCoro::Task<void> KnowledgeController::retract(QString beliefId)
{
    const std::shared_ptr<KnowledgeMutating> mutator = m_mutator;
    if (!mutator || !allowed())
        co_return;
    QPointer<KnowledgeController> self(this);
    std::exception_ptr failure;
    try {
        co_await mutator->retractBelief(beliefId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_lastError
            = RightPanelErrorText::failedMessage(VorixL10n::Key::rightPanelFailedRetract, failure);
        Q_EMIT changed();
        co_return;
    }
    // The list is not edited locally; reloading shows the retraction as the backend reports it.
    // load() checks the staff condition again and emits the change signals.
    co_await load();
}
