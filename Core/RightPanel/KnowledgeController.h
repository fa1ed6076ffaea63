#pragma once

#include "Core/RightPanel/KnowledgeRecords.h"

#include "API/VorixURLSessionAPI.h"

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Reads the knowledge store.
class KnowledgeProviding
{
public:
    virtual ~KnowledgeProviding() = default;
    virtual QCoro::Task<QList<KnowledgeBelief>> fetchBeliefs(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<KnowledgeObservation>> fetchObservations(
        Vorix::CancelToken cancel = {})
        = 0;
    virtual QCoro::Task<QList<KnowledgeSearchHit>> search(QString query) = 0;
};

// Changes the knowledge store.
class KnowledgeMutating
{
public:
    virtual ~KnowledgeMutating() = default;
    virtual QCoro::Task<void> retractBelief(QString beliefId) = 0;
    virtual QCoro::Task<void> correctObservation(QString observationId, QJsonObject correction) = 0;
};

// The knowledge store through the raw client.
class LiveKnowledgeProvider : public KnowledgeProviding, public KnowledgeMutating
{
public:
    explicit LiveKnowledgeProvider(Vorix::VorixURLSessionAPI api);

    QCoro::Task<QList<KnowledgeBelief>> fetchBeliefs(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<KnowledgeObservation>> fetchObservations(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<KnowledgeSearchHit>> search(QString query) override;
    QCoro::Task<void> retractBelief(QString beliefId) override;
    QCoro::Task<void> correctObservation(QString observationId, QJsonObject correction) override;

private:
    Vorix::VorixURLSessionAPI m_api;
};

// Beliefs, observations and search hits for staff users; while `isStaff` answers false it does
// nothing at all. Keeps the previous lists on failure; main thread only.
class KnowledgeController : public QObject
{
    Q_OBJECT

public:
    KnowledgeController(std::shared_ptr<KnowledgeProviding> provider,
        std::shared_ptr<KnowledgeMutating> mutator, std::function<bool()> isStaff,
        QObject* parent = nullptr);
    // No backend, staff, one sample belief.
    static KnowledgeController* preview(QObject* parent = nullptr);

    const QList<KnowledgeBelief>& beliefs() const { return m_beliefs; }
    const QList<KnowledgeObservation>& observations() const { return m_observations; }
    const QList<KnowledgeSearchHit>& searchHits() const { return m_searchHits; }
    bool isLoading() const { return m_isLoading; }
    // Kept as the failure's kind and worded when read: read it when showing it, and again when the
    // language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }

    QCoro::Task<void> load();
    // An empty query does nothing; blanks are sent as they are.
    QCoro::Task<void> search(QString query);
    QCoro::Task<void> retract(QString beliefId);

Q_SIGNALS:
    void changed();

private:
    bool allowed() const { return m_isStaff && m_isStaff(); }

    std::shared_ptr<KnowledgeProviding> m_provider;
    std::shared_ptr<KnowledgeMutating> m_mutator;
    std::function<bool()> m_isStaff;
    QList<KnowledgeBelief> m_beliefs;
    QList<KnowledgeObservation> m_observations;
    QList<KnowledgeSearchHit> m_searchHits;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
};
