/*
 * Drives the skills list and its editor sheet by clicks and key presses, with a recorder standing
 * in for the backend. A press in a row or in the sheet calls one of the view's actions, and the
 * recorder logs it as text such as "delete:summarise". The view does not change a skill by itself:
 * new data comes in through setSkills, which matches rows by name. The expanded name and the open
 * editor are state of the view that the tests read back after each step.
 */
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/SkillEditorSheet.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "ShowAtWidth.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

SkillDisplay skill(const QString& name, bool enabled = true)
{
    SkillDisplay s;
    s.name = name;
    s.enabled = enabled;
    s.description = "Condenses long articles into five bullet points.";
    s.instructions = "Fetch the page, read it whole, then write five short bullets.";
    s.requiredTools = { "web_fetch", "web_search" };
    s.triggerConditions = { "user shares a link" };
    s.priority = 5;
    return s;
}

// The actions capture this recorder's address, so it has to outlive every view that holds them;
// the tests declare it before the view, which destroys it after.
struct Recorder
{
    QStringList calls;
    QList<SkillDraft> drafts;
    // What a save answers: none, the backend took it.
    std::optional<QString> failure;

    ToolkitSkillsView::Actions actions()
    {
        ToolkitSkillsView::Actions a;
        // The body never waits, so using `d` and the captured recorder is fine. With a wait before
        // their last use, both could dangle: a coroutine keeps reference parameters as references
        // and does not keep the lambda's captures.
        a.onCreate = [this](const SkillDraft& d) -> ToolkitSkillsView::Actions::Outcome {
            calls << "create:" + d.name;
            drafts << d;
            // Answers with a copy, so a failure set by a test is given to each save until the test
            // resets it.
            co_return std::optional<QString>(failure);
        };
        a.onUpdate = [this](const QString& name,
                         const SkillDraft& d) -> ToolkitSkillsView::Actions::Outcome {
            calls << "update:" + name;
            drafts << d;
            co_return std::optional<QString>(failure);
        };
        a.onDelete = [this](const QString& name) { calls << "delete:" + name; };
        a.onToggle = [this](const QString& name, bool on) {
            calls << QStringLiteral("toggle:%1:%2").arg(name, on ? "on" : "off");
        };
        return a;
    }
};

// Collects label texts in a row or dialog. isVisibleTo asks whether a label would show if `root`
// did, so this also works on a view that was never shown, where isVisible would be false for each
// label.
QStringList texts(QWidget* root)
{
    QStringList result;
    for (auto* label : root->findChildren<VorixLabel*>())
        if (label->isVisibleTo(root))
            result << label->text();
    return result;
}

} // namespace

TEST(SkillsView, EmptyListAndTheAddButton)
{
    Recorder recorder;
    ToolkitSkillsView view({}, recorder.actions());
    // isHidden tells whether the notice itself was hidden; isVisible would be false here in any
    // case, as the view is not shown.
    EXPECT_FALSE(view.emptyNotice()->isHidden());
    EXPECT_EQ(view.emptyNotice()->title(), "No skills");
    EXPECT_TRUE(view.addButton()->isEnabled());
    view.addButton()->click();
    ASSERT_NE(view.editor(), nullptr);
    EXPECT_EQ(view.editor()->title(), "Add skill");
    EXPECT_TRUE(view.editor()->nameField()->isEnabled());
    EXPECT_EQ(view.editor()->priorityField()->value(), 0);
    EXPECT_TRUE(view.editor()->enabledToggle()->isChecked());
    // A fresh form has neither name nor instructions, and saving needs both.
    EXPECT_TRUE(view.editor()->saveButton()->isDisabledLook());
    view.cancelEditor();

    auto withoutCreate = recorder.actions();
    // Without a create action the button is disabled, and a click on it has to leave both the
    // sheet and the editor state absent.
    withoutCreate.onCreate = nullptr;
    ToolkitSkillsView readOnly({}, withoutCreate);
    EXPECT_FALSE(readOnly.addButton()->isEnabled());
    readOnly.addButton()->click();
    EXPECT_EQ(readOnly.editor(), nullptr);
    EXPECT_FALSE(readOnly.editorState().has_value());
}

TEST(SkillsView, OneRowExpandedByNameAcrossNewLists)
{
    Recorder recorder;
    ToolkitSkillsView view({ skill("summarise"), skill("translate") }, recorder.actions());
    SkillRow* first = view.row("summarise");
    SkillRow* second = view.row("translate");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->header()->objectName(), "skill-row-toggle-summarise");
    EXPECT_TRUE(view.emptyNotice()->isHidden());

    first->header()->click();
    EXPECT_TRUE(first->isExpanded());
    // Only one row is open at a time: opening the second closes the first.
    second->header()->click();
    EXPECT_FALSE(first->isExpanded());
    EXPECT_TRUE(second->isExpanded());
    EXPECT_TRUE(texts(second).contains("Required tools: web_fetch, web_search"));
    EXPECT_TRUE(texts(second).contains("Instructions:"));
    showAtWidth(&view, 380);
    VorixTest::saveScreenshot(&view, QStringLiteral("toolkit-skills"));

    // The name is what is remembered: gone, nothing is expanded; back, it is again.
    view.setSkills({ skill("summarise") });
    EXPECT_EQ(view.rows().size(), 1);
    // The same row object is kept for a skill that stays in the list, so pointers to it hold
    // across setSkills.
    EXPECT_EQ(view.row("summarise"), first);
    EXPECT_FALSE(first->isExpanded());
    view.setSkills({ skill("alpha"), skill("translate"), skill("summarise") });
    // No click came in between: the view kept the name "translate" while its row was gone, and the
    // row built for it opens again.
    EXPECT_TRUE(view.row("translate")->isExpanded());
    QStringList order;
    for (SkillRow* row : view.rows())
        order << row->skill().name;
    // Rows follow the order of the new list, also when a kept row such as "summarise" moves from
    // first to last.
    EXPECT_EQ(order, (QStringList { "alpha", "translate", "summarise" }));
    view.row("translate")->header()->click();
    EXPECT_FALSE(view.expandedName().has_value());
    // Expanding and collapsing stay within the view and call no action.
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST(SkillsView, SwitchReportsAndKeepsTheSkillsFlag)
{
    Recorder recorder;
    ToolkitSkillsView view({ skill("summarise", true) }, recorder.actions());
    view.toggleExpanded("summarise");
    SkillRow* row = view.row("summarise");
    ASSERT_NE(row->enabledSwitch(), nullptr);
    EXPECT_TRUE(row->enabledSwitch()->isChecked());
    row->enabledSwitch()->click();
    // The action gets the state asked for, not the present one: a click on a switch that is on
    // reports "off".
    EXPECT_EQ(recorder.calls, QStringList { "toggle:summarise:off" });
    // The switch still shows the skill's flag after the click. It turns only when a list with the
    // new flag arrives, so a toggle that fails leaves no wrong state on screen.
    EXPECT_TRUE(row->enabledSwitch()->isChecked());
    EXPECT_TRUE(texts(row).contains("Enabled"));

    view.setSkills({ skill("summarise", false) });
    // The row is the same object as before, but its switch is asked for anew each time, because a
    // new state may replace the switch.
    EXPECT_FALSE(row->enabledSwitch()->isChecked());
    EXPECT_TRUE(texts(row).contains("Disabled"));

    // From the keyboard: the skill's new state comes in while the switch has the keyboard; the
    // new switch has it, so the next Space toggles again (not the control after it).
    view.resize(360, 600);
    view.show();
    view.activateWindow();
    // Focus and key presses depend on the window being active, so the test stops here if it does
    // not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    row->enabledSwitch()->setFocus(Qt::TabFocusReason);
    // Sent to the window, not to the switch, so the key goes to whatever has the focus. That is
    // how the second Space shows that the focus did not slip to another control.
    QTest::keyClick(view.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(recorder.calls.last(), "toggle:summarise:on");
    view.setSkills({ skill("summarise", true) });
    EXPECT_EQ(QApplication::focusWidget(), row->enabledSwitch());
    QTest::keyClick(view.windowHandle(), Qt::Key_Space);
    // The flag goes off, on by the first Space and the list after it, then the second Space asks
    // for off: three calls in all, counting the click at the start.
    EXPECT_EQ(recorder.calls,
        (QStringList { "toggle:summarise:off", "toggle:summarise:on", "toggle:summarise:off" }));
}

TEST(SkillsView, DeleteAsksFirst)
{
    Recorder recorder;
    ToolkitSkillsView view({ skill("summarise") }, recorder.actions());
    view.toggleExpanded("summarise");
    SkillRow* row = view.row("summarise");
    row->deleteButton()->click();
    ASSERT_NE(row->deleteConfirmation(), nullptr);
    EXPECT_EQ(row->deleteConfirmation()->title(), "Delete summarise?");
    EXPECT_TRUE(
        texts(row->deleteConfirmation())
            .contains("This removes the skill from your account. You can re-create it later."));
    VorixTest::saveScreenshot(row->deleteConfirmation(), QStringLiteral("toolkit-skill-delete"));
    // Cancel is tried first, so the empty log shows that neither opening the confirmation nor
    // cancelling it deletes anything.
    row->deleteConfirmation()->findChild<VorixSecondaryButton*>("skillDeleteCancel")->click();
    EXPECT_TRUE(recorder.calls.isEmpty());

    row->deleteButton()->click();
    // Asked for again through the row, since the second press on delete may have built a new
    // confirmation.
    row->deleteConfirmation()->findChild<VorixPrimaryButton*>("skillDeleteConfirm")->click();
    EXPECT_EQ(recorder.calls, QStringList { "delete:summarise" });
}

TEST(SkillsView, AbsentActionsHideTheirControls)
{
    SkillDisplay bare;
    bare.name = "bare";
    // With no actions and a skill that has only a name, the details have nothing to show: they
    // exist and keep their margins, but hold no child widget.
    ToolkitSkillsView view({ bare }, {});
    view.toggleExpanded("bare");
    SkillRow* row = view.row("bare");
    ASSERT_NE(row->details(), nullptr);
    EXPECT_EQ(row->enabledSwitch(), nullptr);
    EXPECT_EQ(row->editButton(), nullptr);
    EXPECT_EQ(row->deleteButton(), nullptr);
    EXPECT_TRUE(row->details()->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(row->details()->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
}

TEST(SkillsView, EditorSavesThroughCreateOrUpdateAndCloses)
{
    Recorder recorder;
    ToolkitSkillsView view({ skill("summarise") }, recorder.actions());

    view.beginCreateSkill();
    SkillEditorSheet* editor = view.editor();
    ASSERT_NE(editor, nullptr);
    // The spaces around the name are typed on purpose; the logged call below is "create:digest",
    // so they are trimmed before the save.
    QTest::keyClicks(editor->nameField(), "  digest ");
    EXPECT_TRUE(editor->saveButton()->isDisabledLook());
    editor->instructionsField()->setPlainText("Write a digest\n");
    EXPECT_FALSE(editor->saveButton()->isDisabledLook());
    editor->triggersField()->setPlainText("morning\n\n  evening  ");
    QTest::keyClicks(editor->requiredToolsField(), "web_fetch, ,web_search,");
    // 120 steps up from 0 would pass the upper limit, so the field has to stop at 100.
    for (int i = 0; i < 120; ++i)
        editor->priorityField()->stepUp();
    EXPECT_EQ(editor->priorityField()->value(), 100);
    EXPECT_EQ(editor->priorityLabel()->text(), "Priority 100");
    QApplication::processEvents();
    VorixTest::saveScreenshot(editor, QStringLiteral("toolkit-skill-editor"));
    // The recorder answers without waiting, so the call, the draft and the closed editor can be
    // checked right after the click.
    editor->saveButton()->click();
    EXPECT_EQ(recorder.calls, QStringList { "create:digest" });
    ASSERT_EQ(recorder.drafts.size(), 1);
    EXPECT_EQ(recorder.drafts[0].instructions, "Write a digest\n");
    EXPECT_EQ(recorder.drafts[0].triggerConditions, (QStringList { "morning", "evening" }));
    EXPECT_EQ(recorder.drafts[0].requiredTools, (QStringList { "web_fetch", "web_search" }));
    EXPECT_EQ(recorder.drafts[0].priority, 100);
    EXPECT_FALSE(view.editorState().has_value());
    EXPECT_EQ(view.editor(), nullptr);

    view.toggleExpanded("summarise");
    view.row("summarise")->editButton()->click();
    editor = view.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Edit skill");
    // The name is locked while editing, as the update is addressed by the name the skill already
    // has.
    EXPECT_FALSE(editor->nameField()->isEnabled());
    EXPECT_EQ(editor->nameField()->text(), "summarise");
    EXPECT_EQ(editor->requiredToolsField()->text(), "web_fetch, web_search");
    editor->descriptionField()->setPlainText("Shorter");
    // A save the backend refused keeps the editor open with what was typed and says why; saved
    // again once the backend takes it, it closes.
    recorder.failure = QStringLiteral("Could not reach the backend.");
    editor->saveButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(recorder.calls.last(), "update:summarise");
    // It must be the very same sheet, not a new one filled again, or what was typed could be lost.
    ASSERT_EQ(view.editor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->error(), recorder.failure);
    EXPECT_EQ(editor->descriptionField()->toPlainText(), "Shorter");
    recorder.failure.reset();
    editor->saveButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(view.editor(), nullptr);
    // The refused save logged the same text, so this alone does not prove a second call; the count
    // of three further down does: one create and two updates.
    EXPECT_EQ(recorder.calls.last(), "update:summarise");
    EXPECT_EQ(recorder.drafts.last().description, "Shorter");
    EXPECT_EQ(recorder.drafts.last().name, "summarise");

    // Cancel and a dismissal only close.
    view.beginEditSkill(skill("summarise"));
    view.editor()->cancelButton()->click();
    EXPECT_FALSE(view.editorState().has_value());
    view.beginCreateSkill();
    // A QPointer turns null by itself should the sheet be destroyed while it is being dismissed.
    QPointer<SkillEditorSheet> dismissed = view.editor();
    dismissed->reject();
    EXPECT_FALSE(view.editorState().has_value());
    EXPECT_EQ(recorder.calls.size(), 3);

    // Without the update action, Save only closes.
    auto actions = recorder.actions();
    actions.onUpdate = nullptr;
    ToolkitSkillsView noUpdate({ skill("summarise") }, actions);
    // Called directly with no editor open. The log still holds the three calls from before, so
    // nothing was sent.
    noUpdate.saveEditedSkill(SkillDraft {}, SkillEditorState::forEditing(skill("summarise")));
    EXPECT_EQ(recorder.calls.size(), 3);
}

TEST(SkillsView, ActionThatHandsInANewListAtOnce)
{
    // The controller removes a deleted skill from its snapshot before its first wait, so the new
    // list arrives while the row's own click is still running.
    ToolkitSkillsView* view = nullptr;
    ToolkitSkillsView::Actions actions;
    // The actions are needed to construct the view, so they capture the pointer by reference and
    // see the address assigned to it afterwards.
    actions.onToggle = [&view](const QString&, bool) { view->setSkills({}); };
    actions.onDelete = [&view](const QString&) { view->setSkills({}); };
    ToolkitSkillsView owned({ skill("summarise"), skill("other") }, actions);
    view = &owned;
    owned.toggleExpanded("summarise");
    // The handler empties the list while the switch's own click is still on the stack. The row has
    // to leave rows() at once, yet its objects must live until the click returns.
    owned.row("summarise")->enabledSwitch()->click();
    EXPECT_TRUE(owned.rows().isEmpty());
    owned.setSkills({ skill("other") });
    owned.toggleExpanded("other");
    // The same with one more level: here the click comes from a button in the confirmation, which
    // belongs to the row being removed.
    owned.row("other")->deleteButton()->click();
    owned.row("other")
        ->deleteConfirmation()
        ->findChild<VorixPrimaryButton*>("skillDeleteConfirm")
        ->click();
    // Runs the pending deferred deletions now, so a row destroyed twice or still in use would show
    // within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owned.rows().isEmpty());
}
