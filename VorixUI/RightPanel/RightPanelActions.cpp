/*
 * Binds the panel's action closures to the two controllers and can strip the session-related ones
 * from a set. Closures that give no result hand their call to a detached task and return; those
 * with a result are coroutines that await the controller and pass its answer to the caller. Each
 * closure holds a guarded pointer and tests it when called, so a set may outlive its controllers.
 */
#include "RightPanelActions.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Support/AsyncKit.h"

#include <QPointer>
#include <QUuid>

namespace {

// Starts `call(controller)` detached, owned by the controller, so a controller that is destroyed
// first ends the task instead of resuming into freed memory.
template <typename Call>
void start(const QPointer<RightPanelController>& panel, const QString& label, Call call)
{
    // Tested before the raw pointer is taken. The task then uses that pointer, which is also the
    // owner that ends it.
    if (!panel)
        return;
    RightPanelController* c = panel.data();
    // Both the pointer and the call are captured by value, because the task can go on after start
    // has returned.
    Vorix::startDetached(
        c, [c, call] { return call(c); }, label);
}

} // namespace

RightPanelActions RightPanelActions::forControllers(
    RightPanelController* panelController, ChatController* chatController)
{
    // Copied into the closures below; each copy turns null when its controller is destroyed,
    // whereas a raw pointer would dangle.
    const QPointer<RightPanelController> panel(panelController);
    const QPointer<ChatController> chat(chatController);
    RightPanelActions a;
    // The pattern of the closures with an outcome: content is taken by value, so the coroutine
    // frame keeps its own copy during the await. The captured panel belongs to the closure, not to
    // the frame, and is read only before the await.
    a.pinWorkingMemory = [panel](QString content) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->pinWorkingMemory(content);
    };
    // The pattern of the closures without an outcome: the inner lambda copies the arguments, and
    // the caller gets nothing to wait for.
    a.unpinWorkingMemory = [panel](QString id) {
        start(panel, QStringLiteral("unpin working memory"),
            [id](RightPanelController* c) { return c->unpinWorkingMemory(id); });
    };
    a.deleteWorkingMemory = [panel](QString id) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->deleteWorkingMemory(id);
    };
    a.updateWorkingMemoryContent
        = [panel](QString id, QString content) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->updateWorkingMemoryContent(id, content);
    };
    // Nothing is flipped here: the caller names the target scope, and session goes to
    // setWorkingMemoryScope unchanged, including when it is empty.
    a.toggleWorkingMemoryScope = [panel](QString id, std::optional<QString> session) {
        start(
            panel, QStringLiteral("working memory scope"), [id, session](RightPanelController* c) {
                return c->setWorkingMemoryScope(id, session);
            });
    };
    a.setWorkingMemoryStatus = [panel](QString id, QString status) {
        start(
            panel, QStringLiteral("working memory status"), [id, status](RightPanelController* c) {
                return c->setWorkingMemoryStatus(id, status);
            });
    };
    // Doesn't use start(), which is typed for the panel controller, but follows the same steps:
    // test the pointer, then run detached with the controller as owner.
    a.openChatSession = [chat](QString sessionId) {
        if (!chat)
            return;
        ChatController* c = chat.data();
        Vorix::startDetached(
            c,
            [c, sessionId]() -> QCoro::Task<void> {
                // Lives in the coroutine frame, so after the await it tells whether the controller
                // still exists; the raw c could not.
                QPointer<ChatController> self(c);
                // Awaited first, so the composer gets its token only after the selection has
                // finished.
                co_await c->selectSession(sessionId);
                // The chat pane focuses its composer on a new token, whatever the selection did.
                if (self && self->composerStore())
                    self->composerStore()->setComposerFocusToken(QUuid::createUuid());
            },
            QStringLiteral("open chat session"));
    };
    // An empty device is passed on as it is; this closure puts no default in its place.
    a.setDeviceToolEnabled = [panel](std::optional<QString> device, QString tool, bool enabled) {
        start(
            panel, QStringLiteral("device tool"), [device, tool, enabled](RightPanelController* c) {
                return c->setDeviceToolEnabled(device, tool, enabled);
            });
    };
    a.attentionAction
        = [panel](AttentionItemDisplay item, AttentionAction action, std::optional<qint64> snooze,
              std::optional<QString> optionId, std::optional<QString> reply) {
              // No dismiss reason from here: the controller's default applies.
              start(panel, QStringLiteral("attention action"),
                  [item, action, snooze, optionId, reply](RightPanelController* c) {
                      // The order differs from the closure's: the controller takes the reply
                      // before the option identifier, with the dismiss reason ahead of both. Reply
                      // and option are both optional strings, so swapping them would still compile
                      // and send each as the other.
                      return c->performAttentionAction(
                          item, action, snooze, std::nullopt, reply, optionId);
                  });
          };
    // The threshold is handed over as given, without scaling or clamping.
    a.setSpendingCapAlertThreshold = [panel](double threshold) {
        start(panel, QStringLiteral("alert threshold"), [threshold](RightPanelController* c) {
            return c->setSpendingCapAlertThreshold(threshold);
        });
    };
    a.setSpendingCapHardStop = [panel](bool on) {
        start(panel, QStringLiteral("hard stop"),
            [on](RightPanelController* c) { return c->setSpendingCapHardStop(on); });
    };
    a.unlockSpendingCap = [panel] {
        start(panel, QStringLiteral("unlock cap"),
            [](RightPanelController* c) { return c->unlockSpendingCap(); });
    };
    a.createSkill = [panel](SkillDraft draft) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->createSkill(draft);
    };
    // The name travels beside the draft, so the skill to change is named apart from its new
    // content.
    a.updateSkill = [panel](QString name, SkillDraft draft) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->updateSkill(name, draft);
    };
    a.deleteSkill = [panel](QString name) {
        start(panel, QStringLiteral("delete skill"),
            [name](RightPanelController* c) { return c->deleteSkill(name); });
    };
    a.toggleSkill = [panel](QString name, bool enabled) {
        start(panel, QStringLiteral("toggle skill"),
            [name, enabled](RightPanelController* c) { return c->toggleSkill(name, enabled); });
    };
    // False stands for "not sent", so a missing controller never looks like a delivered message.
    a.submitFeedback = [panel](QString text) -> QCoro::Task<bool> {
        if (!panel)
            co_return false;
        co_return co_await panel->submitFeedback(text);
    };
    // An exception from the controller passes through the await to whoever awaits this task; an
    // empty list comes back without one when the controller is gone.
    a.loadFeedbackHistory = [panel]() -> QCoro::Task<QList<FeedbackItem>> {
        if (!panel)
            co_return QList<FeedbackItem> {};
        co_return co_await panel->loadFeedbackHistory();
    };
    a.createCronJob = [panel](CronJobDraft draft) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->createCronJob(draft);
    };
    a.updateCronJob = [panel](QString jobId, CronJobDraft draft) -> RightPanelActions::Outcome {
        if (!panel)
            co_return std::nullopt;
        co_return co_await panel->updateCronJob(jobId, draft);
    };
    // Unlike creating and updating, deleting and running a job are detached, so their results show
    // only through the controller's state.
    a.deleteCronJob = [panel](QString jobId) {
        start(panel, QStringLiteral("delete cron job"),
            [jobId](RightPanelController* c) { return c->deleteCronJob(jobId); });
    };
    a.runCronJob = [panel](QString jobId) {
        start(panel, QStringLiteral("run cron job"),
            [jobId](RightPanelController* c) { return c->runCronJob(jobId); });
    };
    return a;
}

RightPanelActions RightPanelActions::withoutSessionActions() const
{
    // Works on a copy, so the set it is called on keeps its closures. The remaining ones still
    // point to the same controllers.
    RightPanelActions a = *this;
    // Assigning {} empties the function, which the views read as an absent action; a closure that
    // did nothing would leave its control on show.
    a.pinWorkingMemory = {};
    a.unpinWorkingMemory = {};
    a.deleteWorkingMemory = {};
    a.updateWorkingMemoryContent = {};
    a.toggleWorkingMemoryScope = {};
    a.setWorkingMemoryStatus = {};
    a.openChatSession = {};
    return a;
}
