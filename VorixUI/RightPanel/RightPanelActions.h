#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"
#include "Core/RightPanel/CronJobDraft.h"
#include "Core/RightPanel/FeedbackItem.h"
#include "Core/RightPanel/SkillDisplay.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ChatController;
class RightPanelController;

// One closure per action of the right panel's views. An empty function is an absent action: the
// view then hides or disables the control that would call it. Every closure except the two
// feedback ones, the three working-memory ones that take typed text or remove a card and the four
// that save a cron job or a skill returns at once; the outcome reaches the views through the
// controller's next snapshot, loading flag and error. Those nine give their outcome to the view
// that keeps what was typed: all but the feedback ones give what failed, in the user's words, or
// none when the backend took it.
struct RightPanelActions
{
    using Outcome = QCoro::Task<std::optional<QString>>;
    std::function<Outcome(QString)> pinWorkingMemory;
    std::function<void(QString)> unpinWorkingMemory;
    std::function<Outcome(QString)> deleteWorkingMemory;
    std::function<Outcome(QString, QString)> updateWorkingMemoryContent;
    std::function<void(QString, std::optional<QString>)> toggleWorkingMemoryScope;
    std::function<void(QString, QString)> setWorkingMemoryStatus;
    std::function<void(QString)> openChatSession;
    std::function<void(std::optional<QString>, QString, bool)> setDeviceToolEnabled;
    // Item, action, snooze minutes, option identifier(s), reply text.
    std::function<void(AttentionItemDisplay, AttentionAction, std::optional<qint64>,
        std::optional<QString>, std::optional<QString>)>
        attentionAction;
    std::function<void(double)> setSpendingCapAlertThreshold;
    std::function<void(bool)> setSpendingCapHardStop;
    std::function<void()> unlockSpendingCap;
    std::function<Outcome(SkillDraft)> createSkill;
    std::function<Outcome(QString, SkillDraft)> updateSkill;
    std::function<void(QString)> deleteSkill;
    std::function<void(QString, bool)> toggleSkill;
    std::function<QCoro::Task<bool>(QString)> submitFeedback;
    // Passes the backend's error on.
    std::function<QCoro::Task<QList<FeedbackItem>>()> loadFeedbackHistory;
    std::function<Outcome(CronJobDraft)> createCronJob;
    std::function<Outcome(QString, CronJobDraft)> updateCronJob;
    std::function<void(QString)> deleteCronJob;
    std::function<void(QString)> runCronJob;

    // Every action wired to the controllers: each starts a detached task on the main thread that
    // awaits the controller method of the same meaning. A controller that is gone when the task
    // would start (or `chat` absent) makes the action do nothing; the feedback closures then
    // report "not sent" and an empty history.
    static RightPanelActions forControllers(RightPanelController* panel, ChatController* chat);

    // The same set without the working-memory closures and without opening a session (the
    // compact layout's dashboard tab).
    RightPanelActions withoutSessionActions() const;
};
