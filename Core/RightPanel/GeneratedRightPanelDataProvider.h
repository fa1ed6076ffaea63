#pragma once

#include "Core/RightPanel/CreditsQuoteSnapshot.h"
#include "Core/RightPanel/RightPanelDataProviding.h"
#include "Core/RightPanel/WorkingMemoryMutating.h"

#include "API/VorixURLSessionAPI.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>

namespace VorixAPI {
class Client;
}

// The right panel's backend: literal JSON requests through the raw client for nearly
// everything, the generated client for the skill list, the session count and the working-memory
// list, pin, unpin and delete. It keeps nothing between calls.
//
// Identifiers from data go into paths as one encoded segment each; "." and ".." are refused
// before anything is sent. Without a raw client the reads give empty results, and every action
// that needs it fails with "missing_url_session_api" rather than pretending to succeed.
class GeneratedRightPanelDataProvider : public RightPanelDataProviding, public WorkingMemoryMutating
{
public:
    GeneratedRightPanelDataProvider(
        const VorixAPI::Client& client, std::optional<Vorix::VorixURLSessionAPI> urlSessionAPI);
    ~GeneratedRightPanelDataProvider() override;

    QCoro::Task<QList<WorkingMemoryItemDisplay>> fetchWorkingMemory(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<SkillDisplay>> fetchSkills(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<ToolDisplay>> fetchTools(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<UsageSnapshot> fetchUsage(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<HeartbeatEventDisplay>> fetchHeartbeatEvents(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<std::optional<HeartbeatStatusDisplay>> fetchHeartbeatStatus(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<std::optional<HeartbeatTasksDisplay>> fetchHeartbeatTasks(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<std::optional<qint64>> fetchActiveSessionCount(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<std::optional<GatewayHealthDisplay>> fetchGatewayHealth(
        Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<NodeDisplay>> fetchNodes(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<void> setDeviceToolGrant(QString deviceId, QString toolName, bool enabled) override;
    QCoro::Task<AttentionFeedPage> fetchAttentionFeed(
        qint64 limit, Vorix::CancelToken cancel = {}) override;
    QCoro::Task<void> performAttentionAction(AttentionItemDisplay item, AttentionAction action,
        std::optional<qint64> snoozeMinutes, std::optional<QString> dismissReason,
        std::optional<QString> userResponse, std::optional<QString> userResponseOptionId) override;
    QCoro::Task<void> setSpendingCapAlertThreshold(double threshold) override;
    QCoro::Task<void> setSpendingCapHardStop(bool hardStop) override;
    QCoro::Task<void> unlockSpendingCap() override;
    QCoro::Task<void> createSkill(SkillDraft draft) override;
    QCoro::Task<void> updateSkill(QString currentName, SkillDraft draft) override;
    QCoro::Task<void> deleteSkill(QString name) override;
    QCoro::Task<void> toggleSkill(QString name, bool enabled) override;
    QCoro::Task<void> submitFeedback(QString content) override;
    QCoro::Task<QList<FeedbackItem>> fetchFeedback(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<QList<CronJobDisplay>> fetchCronJobs(Vorix::CancelToken cancel = {}) override;
    QCoro::Task<void> createCronJob(CronJobDraft draft) override;
    QCoro::Task<void> updateCronJob(QString jobId, CronJobDraft draft) override;
    QCoro::Task<void> deleteCronJob(QString jobId) override;
    QCoro::Task<void> runCronJob(QString jobId) override;

    QCoro::Task<void> pinNote(QString content) override;
    QCoro::Task<void> pinNoteWithTags(QString content, QStringList tagIds) override;
    QCoro::Task<void> createTask(WmTaskMetadata metadata, std::optional<QString> content) override;
    QCoro::Task<void> unpinItem(QString itemId) override;
    QCoro::Task<void> deleteItem(QString itemId) override;
    QCoro::Task<void> updateContent(QString itemId, QString content) override;
    QCoro::Task<void> setScope(QString itemId, std::optional<QString> sessionId) override;
    QCoro::Task<void> updateTaskMetadata(QString itemId, WmTaskMetadata metadata) override;
    QCoro::Task<void> updateTaskStatus(QString itemId,
        QMap<QString, WorkingMemoryMetadataValue> metadata,
        WorkingMemoryLifecycleStatus status) override;
    QCoro::Task<void> updateSubtaskStatus(
        QString itemId, QStringList path, WorkingMemoryLifecycleStatus status) override;

    // The price of exactly one plan or pack; refuses both or neither before sending anything.
    // None without a raw client or when the answer is no quote.
    QCoro::Task<std::optional<CreditsQuoteSnapshot>> quoteCredits(std::optional<QString> planId,
        std::optional<QString> packId, QString billingPeriod, std::optional<QString> promoCode);

    // The request bodies, exposed for their own tests.
    static QJsonObject taskMetadataBody(const WmTaskMetadata& metadata);
    static QJsonObject subtaskBody(const WmTaskSubtask& subtask);
    static QJsonObject cronJobDraftBody(const CronJobDraft& draft);
    static QJsonObject attentionActionBody(AttentionAction action,
        std::optional<qint64> snoozeMinutes, const std::optional<QString>& dismissReason,
        const std::optional<QString>& userResponse,
        const std::optional<QString>& userResponseOptionId, const QDateTime& now);
    // Sets the status of the subtask that `path` names, outermost identifier first.
    static QJsonArray settingSubtaskStatus(
        const QJsonArray& subtasks, const QStringList& path, const QString& status);

private:
    // The raw client, or the "missing_url_session_api" failure.
    const Vorix::VorixURLSessionAPI& requireRaw() const;

    std::shared_ptr<const VorixAPI::Client> m_client;
    std::optional<Vorix::VorixURLSessionAPI> m_urlSessionAPI;
};
