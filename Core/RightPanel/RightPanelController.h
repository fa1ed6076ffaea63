#pragma once

#include "Core/RightPanel/CronJobDraft.h"
#include "Core/RightPanel/FeedbackItem.h"
#include "Core/RightPanel/LocalToolGrantMirror.h"
#include "Core/RightPanel/RightPanelSnapshot.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace VorixL10n {
enum class Key : quint16;
}

class AttentionReplies;
class RightPanelDataProviding;
class WorkingMemoryMutating;

// The one object behind the right panel: what it shows as one snapshot value, a loading flag and
// the last error text. A refresh asks the backend for everything at once and publishes the new
// snapshot only when it differs from the one shown; each action forwards to the backend, turns a
// failure into `lastError` with its own prefix, and refreshes after a success. Main thread only.
//
// Views read `snapshot()`, `isLoading()` and `lastError()` and call the actions, for example
// through Vorix::startDetached; every method may be called at any time, also while another runs.
class RightPanelController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    // No data source, the placeholder snapshot: refresh and actions do nothing.
    explicit RightPanelController(QObject* parent = nullptr);
    // Without a mutator the provider serves the working-memory actions too when it implements
    // them.
    RightPanelController(std::shared_ptr<RightPanelDataProviding> provider,
        std::shared_ptr<WorkingMemoryMutating> wmMutator, RightPanelSnapshot snapshot,
        QObject* parent = nullptr);
    ~RightPanelController() override;

    // A controller without data source holding a full sample snapshot (every record kind, every
    // attention interaction), for view tests and previews.
    static RightPanelController* preview(QObject* parent = nullptr);
    static RightPanelSnapshot previewSnapshot();

    const RightPanelSnapshot& snapshot() const { return m_snapshot; }
    bool isLoading() const { return m_isLoading; }
    // The failure is kept as its kind and worded when read: read it when showing it, and again
    // when the language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const;
    QString lastErrorText() const { return lastError().value_or(QString()); }

    // What is typed in reply to each attention item, and the answers on their way.
    AttentionReplies* attentionReplies() const { return m_replies; }

    // Copies device tool grants into the local allow-list file (wired by the shell).
    void setToolGrantMirror(LocalToolGrantMirror mirror);

    // Rebuilds the snapshot. A quiet refresh changes only the snapshot; a loud one also drives
    // `isLoading` and shows a failure of the three required reads in `lastError`. An optional read
    // that fails (its answer refused for its size, an error status, no answer) keeps what the part
    // showed, never a default, and is listed with why in the snapshot's `refusedForSize`. Never
    // throws.
    QCoro::Task<void> refresh(bool quiet = false);

    // Actions. None throws; a failure ends in `lastError` after the action's prefix.
    QCoro::Task<void> performAttentionAction(AttentionItemDisplay item, AttentionAction action,
        std::optional<qint64> snoozeMinutes = std::nullopt,
        std::optional<QString> dismissReason = std::nullopt,
        std::optional<QString> userResponse = std::nullopt,
        std::optional<QString> responseOptionId = std::nullopt);
    QCoro::Task<void> setSpendingCapAlertThreshold(double threshold);
    QCoro::Task<void> setSpendingCapHardStop(bool hardStop);
    QCoro::Task<void> unlockSpendingCap();
    // What failed, in the user's words; none when the backend took it.
    QCoro::Task<std::optional<QString>> createSkill(SkillDraft draft);
    QCoro::Task<std::optional<QString>> updateSkill(QString currentName, SkillDraft draft);
    QCoro::Task<void> deleteSkill(QString name);
    QCoro::Task<void> toggleSkill(QString name, bool enabled);
    // What failed, in the user's words; none when the backend took it.
    QCoro::Task<std::optional<QString>> createCronJob(CronJobDraft draft);
    QCoro::Task<std::optional<QString>> updateCronJob(QString jobId, CronJobDraft draft);
    QCoro::Task<void> deleteCronJob(QString jobId);
    QCoro::Task<void> runCronJob(QString jobId);
    // True when the backend took it; no refresh follows.
    QCoro::Task<bool> submitFeedback(QString content);
    // The user's feedback and replies; throws the backend's error, leaves `lastError` alone.
    QCoro::Task<QList<FeedbackItem>> loadFeedbackHistory();
    // These three give what failed, in the user's words (as `lastError` shows it after the
    // action's prefix); none when the backend took it. A failed delete puts the item back.
    QCoro::Task<std::optional<QString>> pinWorkingMemory(QString content);
    QCoro::Task<void> unpinWorkingMemory(QString itemId);
    QCoro::Task<std::optional<QString>> deleteWorkingMemory(QString itemId);
    QCoro::Task<std::optional<QString>> updateWorkingMemoryContent(QString itemId, QString content);
    // No session makes the item global.
    QCoro::Task<void> setWorkingMemoryScope(QString itemId, std::optional<QString> sessionId);
    // `status` is a lifecycle raw value ("in_progress"); only tasks have one.
    QCoro::Task<void> setWorkingMemoryStatus(QString itemId, QString status);
    QCoro::Task<void> setDeviceToolEnabled(
        std::optional<QString> deviceId, QString toolName, bool enabled);

    // `toolsUnavailable` for no tools, then `creditsUnavailable` for usage that is not available.
    static QList<RightPanelDegradedReason> degradedReasons(
        const QList<ToolDisplay>& tools, const UsageSnapshot& usage);

Q_SIGNALS:
    void snapshotChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    void setSnapshot(RightPanelSnapshot snapshot);
    // What is shown stays, but no longer as current: the gateway card turns to offline, without
    // the latency and the words of an earlier answer, with `detail` (the reason) when known.
    void markOutOfDate(std::optional<UserErrorMessage> detail);
    // An optimistic change, shown at once; refreshes begun before it can no longer replace it.
    void patchSnapshot(RightPanelSnapshot snapshot);
    void setLoading(bool loading);
    void setLastError(std::optional<UserErrorMessage> error);
    void mirrorToolGrant(const QString& deviceId, const QString& toolName, bool enabled);
    // Awaits `call`; a failure sets `lastError` to the text of `what` (the action that failed,
    // in the current language) with the error's plain text, a success ends with a loud refresh.
    // `onFailure`, when set, gets the error before it is shown. Gives the error's text; none on
    // success.
    QCoro::Task<std::optional<QString>> runAction(VorixL10n::Key what,
        std::function<QCoro::Task<void>()> call,
        std::function<void(const UserErrorMessage&)> onFailure = {});
    // A write goes out once per user action: while a write to one thing (a job, a skill, an item,
    // an attention answer, a setting) is on its way, the same control pressed again adds nothing
    // (no second request, no second optimistic change). Gives the claim, held for as long as the
    // write and the refresh after it run; none while a write of `key` is on its way.
    // The snapshot's writesOnTheirWay follows each claim and its end.
    std::shared_ptr<void> claimWrite(const QString& key);
    void publishWrites();
    // The attention items with the failed answers still kept for them.
    QList<AttentionItemDisplay> withAttentionFailures(QList<AttentionItemDisplay> items) const;

    RightPanelSnapshot m_snapshot;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
    // The error shown is one a later successful load withdraws (a failed load, or an action that
    // failed because the backend was away).
    bool m_errorEndsWithAnswer = false;
    std::shared_ptr<RightPanelDataProviding> m_provider;
    std::shared_ptr<WorkingMemoryMutating> m_wmMutator;
    LocalToolGrantMirror m_toolGrantMirror;
    // Attention answers the backend did not take, by feed id, with the error. An item keeps its
    // entry until the user answers it again; the reply text goes back to the item's draft.
    struct AttentionFailure
    {
        UserErrorMessage error;
    };
    AttentionReplies* m_replies = nullptr;
    QHash<QString, AttentionFailure> m_attentionFailures;
    // The keys of the writes on their way (see claimWrite); shared with the claims, which may
    // end after the controller (`owner` is then none).
    struct WritesOnTheirWay
    {
        QSet<QString> keys;
        RightPanelController* owner = nullptr;
    };
    std::shared_ptr<WritesOnTheirWay> m_writesOnTheirWay = std::make_shared<WritesOnTheirWay>();
    // Each refresh and each optimistic change takes the next number; a refresh publishes only
    // when nothing newer has been published, so a slow, older answer never overwrites a newer one.
    quint64 m_nextGeneration = 1;
    quint64 m_publishedGeneration = 0;
};
