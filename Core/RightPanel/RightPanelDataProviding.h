/*
 * Declares the panel's backend as an abstract class of coroutines, so that RightPanelController
 * can work with whichever implementation it is given. Reads hand back finished display values and
 * take an optional cancel token; writes hand back nothing and take no token. A caller therefore
 * learns that a write went wrong only from the exception raised when awaiting it, and sees its
 * effect only through a later read.
 */
#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"
#include "Core/RightPanel/CronJobDraft.h"
#include "Core/RightPanel/FeedbackItem.h"
#include "Core/RightPanel/RightPanelSnapshot.h"

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Everything the right panel reads from the backend and every panel action but the
// working-memory writes. Operations run on the main thread and may overlap; each fails with the
// error of its request. A read given a cancel token aborts its request when it is cancelled.
class RightPanelDataProviding
{
public:
    // Virtual so that an implementation deleted through this interface runs its own destructor.
    virtual ~RightPanelDataProviding() = default;

    virtual QCoro::Task<QList<WorkingMemoryItemDisplay>> fetchWorkingMemory(
        Vorix::CancelToken cancel = {})
        = 0;
    virtual QCoro::Task<QList<SkillDisplay>> fetchSkills(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<ToolDisplay>> fetchTools(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<UsageSnapshot> fetchUsage(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<HeartbeatEventDisplay>> fetchHeartbeatEvents(
        Vorix::CancelToken cancel = {})
        = 0;
    // The empty optional is a successful answer that holds no status; a failed request throws
    // instead, so callers must handle the two separately.
    virtual QCoro::Task<std::optional<HeartbeatStatusDisplay>> fetchHeartbeatStatus(
        Vorix::CancelToken cancel = {})
        = 0;
    virtual QCoro::Task<std::optional<HeartbeatTasksDisplay>> fetchHeartbeatTasks(
        Vorix::CancelToken cancel = {})
        = 0;
    // Optional so that an unknown count stays distinct from a count of 0.
    virtual QCoro::Task<std::optional<qint64>> fetchActiveSessionCount(
        Vorix::CancelToken cancel = {})
        = 0;
    virtual QCoro::Task<std::optional<GatewayHealthDisplay>> fetchGatewayHealth(
        Vorix::CancelToken cancel = {})
        = 0;
    virtual QCoro::Task<QList<NodeDisplay>> fetchNodes(Vorix::CancelToken cancel = {}) = 0;
    // The device id is required here, while the controller's setDeviceToolEnabled accepts none, so
    // a missing id has to be settled before this call. Text arguments go by value because a
    // suspended coroutine may outlive the caller's strings.
    virtual QCoro::Task<void> setDeviceToolGrant(QString deviceId, QString toolName, bool enabled)
        = 0;
    virtual QCoro::Task<AttentionFeedPage> fetchAttentionFeed(
        qint64 limit, Vorix::CancelToken cancel = {})
        = 0;
    // The optional arguments have no defaults here, unlike in the controller's method of the same
    // name, so a caller passes std::nullopt for what the action does not use.
    virtual QCoro::Task<void> performAttentionAction(AttentionItemDisplay item,
        AttentionAction action, std::optional<qint64> snoozeMinutes,
        std::optional<QString> dismissReason, std::optional<QString> userResponse,
        std::optional<QString> userResponseOptionId)
        = 0;
    virtual QCoro::Task<void> setSpendingCapAlertThreshold(double threshold) = 0;
    virtual QCoro::Task<void> setSpendingCapHardStop(bool hardStop) = 0;
    virtual QCoro::Task<void> unlockSpendingCap() = 0;
    virtual QCoro::Task<void> createSkill(SkillDraft draft) = 0;
    // `currentName` picks the skill to change separately from the draft that holds its new
    // content.
    virtual QCoro::Task<void> updateSkill(QString currentName, SkillDraft draft) = 0;
    virtual QCoro::Task<void> deleteSkill(QString name) = 0;
    virtual QCoro::Task<void> toggleSkill(QString name, bool enabled) = 0;
    virtual QCoro::Task<void> submitFeedback(QString content) = 0;
    virtual QCoro::Task<QList<FeedbackItem>> fetchFeedback(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<QList<CronJobDisplay>> fetchCronJobs(Vorix::CancelToken cancel = {}) = 0;
    virtual QCoro::Task<void> createCronJob(CronJobDraft draft) = 0;
    virtual QCoro::Task<void> updateCronJob(QString jobId, CronJobDraft draft) = 0;
    virtual QCoro::Task<void> deleteCronJob(QString jobId) = 0;
    virtual QCoro::Task<void> runCronJob(QString jobId) = 0;
};
