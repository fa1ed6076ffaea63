#pragma once

#include "Core/RightPanel/AgentDetailRecords.h"

#include "API/VorixURLSessionAPI.h"

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace VorixAPI {
class Client;
}

// Reads what the service keeps about the agent beyond the right panel.
class AgentDetailDataProviding
{
public:
    virtual ~AgentDetailDataProviding() = default;
    virtual QCoro::Task<QList<TagDisplay>> fetchTags(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<RetainedSubjectDisplay>> fetchRetainedSubjects(
        Vorix::CancelToken cancel = {})
        = 0;
    virtual QCoro::Task<QList<GoalDisplay>> fetchGoals(Vorix::CancelToken cancel = {}) = 0;
};

// Puts a tag on a session or takes it off.
class TagMutating
{
public:
    virtual ~TagMutating() = default;
    virtual QCoro::Task<void> applyTag(QString tagId, QString sessionId) = 0;
    virtual QCoro::Task<void> removeTag(QString tagId, QString sessionId) = 0;
};

// Tags through the generated client, subjects, goals and tag changes through the raw client.
class LiveAgentDetailProvider : public AgentDetailDataProviding, public TagMutating
{
public:
    LiveAgentDetailProvider(const VorixAPI::Client& client, Vorix::VorixURLSessionAPI api);
    ~LiveAgentDetailProvider() override;

    QCoro::Task<QList<TagDisplay>> fetchTags(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<RetainedSubjectDisplay>> fetchRetainedSubjects(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<GoalDisplay>> fetchGoals(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<void> applyTag(QString tagId, QString sessionId) override;
    QCoro::Task<void> removeTag(QString tagId, QString sessionId) override;

private:
    std::shared_ptr<const VorixAPI::Client> m_client;
    Vorix::VorixURLSessionAPI m_api;
};

// Tags, retained subjects and goals for a view; keeps the previous lists on failure and puts
// the error's text in `lastError`. Main thread only.
class AgentDetailController : public QObject
{
    Q_OBJECT

public:
    // Without a mutator the provider changes tags when it can.
    AgentDetailController(std::shared_ptr<AgentDetailDataProviding> provider,
        std::shared_ptr<TagMutating> mutator = nullptr, QObject* parent = nullptr);
    // No backend; two sample tags and one goal.
    static AgentDetailController* preview(QObject* parent = nullptr);

    const QList<TagDisplay>& tags() const { return m_tags; }
    const QList<RetainedSubjectDisplay>& retainedSubjects() const { return m_retainedSubjects; }
    const QList<GoalDisplay>& goals() const { return m_goals; }
    bool isLoading() const { return m_isLoading; }
    // Kept as the failure's kind and worded when read: read it when showing it, and again when the
    // language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }

    QCoro::Task<void> load();
    QCoro::Task<void> applyTag(QString tagId, QString sessionId);
    QCoro::Task<void> removeTag(QString tagId, QString sessionId);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> changeTag(bool apply, QString tagId, QString sessionId);

    std::shared_ptr<AgentDetailDataProviding> m_provider;
    std::shared_ptr<TagMutating> m_mutator;
    QList<TagDisplay> m_tags;
    QList<RetainedSubjectDisplay> m_retainedSubjects;
    QList<GoalDisplay> m_goals;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
};
