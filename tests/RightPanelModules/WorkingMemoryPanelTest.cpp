/*
 * Drives the working-memory panel through its own buttons, fields and edit sheet, and checks what
 * it shows and what it asks for. Most tests give it actions that write each call down as a line of
 * text, so a whole run of clicks is compared with one ordered list. The last two connect it to a
 * controller instead: one with preview data, one whose backend no longer answers. The sample items
 * feed nearly all of them, and their order matters because tests pick items by index.
 */
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryEditSheet.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "support/Screenshot.h"

#include "API/VorixAPIClientFactory.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "support/TestBackend.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// As the result is dereferenced unchecked, a literal has to parse into a valid item.
WorkingMemoryItemDisplay panelItem(const char* json)
{
    return *WorkingMemoryItemDisplay::fromJSONObject(
        QJsonDocument::fromJson(QByteArray(json)).object());
}

// Every call the panel makes, as one line each.
struct PanelRecorder
{
    // In the order they were made, which the tests compare too.
    QStringList calls;
    // What the pin, the edit and the delete answer: none, the backend took it.
    std::optional<QString> failure;

    // The lambdas hold a pointer to this recorder, so it must outlive the panel that uses them.
    // The tests declare the recorder first, and it is therefore destroyed last.
    WorkingMemoryPanel::Actions actions()
    {
        WorkingMemoryPanel::Actions a;
        // Pin, delete and update are coroutines that hand back an outcome, so the panel can react
        // to a failure. The other actions here return nothing, and the panel learns no result from
        // them.
        a.onPin = [this](const QString& t) -> WorkingMemoryPanel::Outcome {
            calls << "pin:" + t;
            co_return std::optional<QString>(failure);
        };
        a.onUnpin = [this](const QString& id) { calls << "unpin:" + id; };
        a.onDelete = [this](const QString& id) -> WorkingMemoryPanel::Outcome {
            calls << "delete:" + id;
            co_return std::optional<QString>(failure);
        };
        a.onUpdateContent
            = [this](const QString& id, const QString& c) -> WorkingMemoryPanel::Outcome {
            calls << "update:" + id + ":" + c;
            co_return std::optional<QString>(failure);
        };
        // No session means the item becomes global, and it is written down as "global" to keep the
        // line readable.
        a.onToggleScope = [this](const QString& id, const std::optional<QString>& s) {
            calls << "scope:" + id + ":" + s.value_or("global");
        };
        a.onSetStatus
            = [this](const QString& id, const QString& s) { calls << "status:" + id + ":" + s; };
        a.onOpenSession = [this](const QString& s) { calls << "open:" + s; };
        return a;
    }
};

// With S1 open, t1 and the global t2 are the visible tasks and n1 the visible note; t3 belongs to
// S2 and appears when all sessions are shown. The padded kind " plan " checks that t2 still counts
// as a task.
const QList<WorkingMemoryItemDisplay> sampleItems()
{
    return {
        panelItem(
            R"({"id":"t1","content":"Ship the release notes","kind":"task","lifecycle_status":"active","session_id":"S1"})"),
        panelItem(
            R"({"id":"t2","content":"Plan the migration","kind":" plan ","lifecycle_status":"paused"})"),
        panelItem(R"({"id":"t3","content":"Other session task","kind":"task","session_id":"S2"})"),
        panelItem(R"({"id":"n1","content":"The staging host is build-3","session_id":""})"),
    };
}

} // namespace

TEST(WorkingMemoryPanelView, ChipsFilterAndEmptyNotice)
{
    PanelRecorder recorder;
    WorkingMemoryPanel panel(recorder.actions());
    panel.resize(420, 600);
    EXPECT_EQ(panel.kindChip(WorkingMemoryKind::task)->text(), "Tasks (0)");
    EXPECT_EQ(panel.kindChip(WorkingMemoryKind::note)->text(), "Notes (0)");
    // The panel has not been shown, so isVisible would be false for every child. isHidden tells
    // whether the panel itself hid the notice.
    EXPECT_FALSE(panel.emptyNotice()->isHidden());
    EXPECT_EQ(panel.emptyNotice()->description(),
        "Items appear here when live Working Memory data is available.");
    EXPECT_EQ(panel.scopeButton()->text(), "Globals only");

    panel.setItems(sampleItems());
    // Set after the items, so the panel has to filter again when the session changes: the label
    // moves from "Globals only" to "This session" and t1 joins t2.
    panel.setActiveSessionId(QStringLiteral("S1"));
    EXPECT_EQ(panel.scopeButton()->text(), "This session");
    EXPECT_EQ(panel.kindChip(WorkingMemoryKind::task)->text(), "Tasks (2)");
    EXPECT_EQ(panel.kindChip(WorkingMemoryKind::note)->text(), "Notes (1)");
    ASSERT_EQ(panel.cards().size(), 2);
    EXPECT_TRUE(panel.emptyNotice()->isHidden());
    VorixTest::saveScreenshot(&panel, QStringLiteral("working-memory-tasks"));

    // The filter now takes in S2, so t3 raises the tasks from 2 to 3.
    panel.scopeButton()->click();
    EXPECT_EQ(panel.scopeButton()->text(), "All sessions");
    EXPECT_EQ(panel.kindChip(WorkingMemoryKind::task)->text(), "Tasks (3)");
    EXPECT_EQ(panel.cards().size(), 3);

    panel.kindChip(WorkingMemoryKind::note)->click();
    // Changing the kind swaps the cards but leaves the counts of both chips alone.
    EXPECT_EQ(panel.kindChip(WorkingMemoryKind::task)->text(), "Tasks (3)");
    ASSERT_EQ(panel.cards().size(), 1);
    // Notes offer no status change even though the panel has one.
    EXPECT_EQ(panel.cards().first()->statusButton(), nullptr);

    // Leaves t3 as the sole item, then returns the scope to this session and the kind to tasks.
    // The list is empty although an item exists elsewhere, so the notice points to the filter
    // instead of saying that no data is available.
    panel.setItems({ sampleItems().at(2) });
    panel.scopeButton()->click();
    panel.kindChip(WorkingMemoryKind::task)->click();
    EXPECT_FALSE(panel.emptyNotice()->isHidden());
    EXPECT_EQ(panel.emptyNotice()->description(),
        "No items linked to this session. Toggle the filter (top-right) to see items from other "
        "sessions.");
    // Filtering and switching kinds happen inside the panel and must not reach any action.
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST(WorkingMemoryPanelView, PinSendsTrimmedDraftOnly)
{
    PanelRecorder recorder;
    WorkingMemoryPanel panel(recorder.actions());
    // A blank draft is neither sent nor cleared.
    panel.pinField()->setText(" \n  ");
    panel.pinButton()->click();
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(panel.pinField()->text(), " \n  ");

    panel.pinField()->setText("  remember this\n");
    panel.pinButton()->click();
    EXPECT_EQ(recorder.calls, QStringList { "pin:remember this" });
    // No failure is set, so the pin succeeds and the field empties. It is read without running the
    // event loop, so the panel must clear it as soon as the action finishes.
    EXPECT_TRUE(panel.pinField()->text().isEmpty());

    // Return in the field pins as the button does.
    panel.pinField()->setText("the second");
    QTest::keyClick(panel.pinField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(recorder.calls, (QStringList { "pin:remember this", "pin:the second" }));
    EXPECT_TRUE(panel.pinField()->text().isEmpty());

    auto noPin = recorder.actions();
    // Without a pin action the whole row holding the field is hidden, not just the button.
    noPin.onPin = nullptr;
    WorkingMemoryPanel withoutPin(noPin);
    EXPECT_TRUE(withoutPin.pinField()->parentWidget()->isHidden());
}

TEST(WorkingMemoryPanelView, CardControlsCallTheirActions)
{
    PanelRecorder recorder;
    WorkingMemoryPanel panel(recorder.actions());
    panel.setActiveSessionId(QStringLiteral("S1"));
    panel.setItems(sampleItems());
    ASSERT_EQ(panel.cards().size(), 2);
    // Cards follow the order of the items: t1 is active, t2 paused. The recorder changes no items,
    // so the clicks below act on the same two cards.
    WorkingMemoryCard* running = panel.cards().at(0);
    WorkingMemoryCard* paused = panel.cards().at(1);

    EXPECT_EQ(running->statusBadge()->label(), "Continuously Active");
    EXPECT_EQ(running->statusButton()->accessibleName(), "Pause continuous activity");
    // The button asks for the opposite state: active t1 asks for "paused", and paused t2 asks for
    // "active".
    running->statusButton()->click();
    EXPECT_EQ(paused->statusBadge()->label(), "Continuation Paused");
    paused->statusButton()->click();
    EXPECT_EQ(running->scopeChip()->text(), "Session");
    // On an item tied to a session the chip opens that session, here S1.
    running->scopeChip()->click();
    // A global chip is not a button.
    EXPECT_EQ(paused->scopeChip()->text(), "Global");
    // Mouse events pass through the chip to what lies behind it, so it cannot be pressed.
    EXPECT_TRUE(paused->scopeChip()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(recorder.calls, (QStringList { "status:t1:paused", "status:t2:active", "open:S1" }));

    EXPECT_FALSE(running->isExpanded());
    EXPECT_TRUE(running->detailsView()->isHidden());
    running->setExpanded(true);
    EXPECT_FALSE(running->detailsView()->isHidden());
}

TEST(WorkingMemoryPanelView, EditSheetSavesScopesAndCancels)
{
    PanelRecorder recorder;
    WorkingMemoryPanel panel(recorder.actions());
    panel.setActiveSessionId(QStringLiteral("S1"));
    const auto items = sampleItems();
    panel.setItems(items);

    panel.openEditor(items.at(0));
    ASSERT_TRUE(panel.editSheet());
    panel.editSheet()->editor()->setPlainText("\n  Ship the release notes  \n");
    panel.editSheet()->saveButton()->click();
    // Lets queued work run before the state of the sheet is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.calls.isEmpty()); // unchanged after trimming: a cancel
    // The sheet may be gone or merely hidden; either counts as closed.
    EXPECT_FALSE(panel.editSheet() && panel.editSheet()->isVisible());

    panel.openEditor(items.at(0));
    panel.editSheet()->editor()->setPlainText("  ");
    // Blank content cannot be saved, so the button goes off while the text is nothing but spaces.
    EXPECT_FALSE(panel.editSheet()->saveButton()->isEnabled());
    panel.editSheet()->editor()->setPlainText(" Ship it\nnow ");
    VorixTest::saveScreenshot(panel.editSheet(), QStringLiteral("working-memory-edit-sheet"));
    panel.editSheet()->saveButton()->click();
    QCoreApplication::processEvents();

    // The recorder wrote the update down without applying it, so t1 still has its first content
    // and its session S1.
    panel.openEditor(items.at(0));
    // The button names where the item would go, not where it is: t1 belongs to S1 and is offered
    // "Global".
    EXPECT_EQ(panel.editSheet()->scopeButton()->text(), "Global");
    panel.editSheet()->scopeButton()->click();
    QCoreApplication::processEvents();
    panel.openEditor(items.at(1));
    // Changing the scope drops an unsaved draft. The expected calls hold "scope:t2:S1" but no
    // update for t2.
    panel.editSheet()->editor()->setPlainText("edited but not saved");
    panel.editSheet()->scopeButton()->click();
    QCoreApplication::processEvents();
    panel.openEditor(items.at(1));
    panel.editSheet()->deleteButton()->click();
    QCoreApplication::processEvents();
    // The first save left no line because its trimmed text was unchanged. The second is trimmed at
    // the ends and keeps its inner line break.
    EXPECT_EQ(recorder.calls,
        (QStringList { "update:t1:Ship it\nnow", "scope:t1:global", "scope:t2:S1", "delete:t2" }));
}

TEST(WorkingMemoryPanelView, FollowsTheControllerSnapshot)
{
    // The test owns this controller and deletes it at the end.
    auto* controller = RightPanelController::preview();
    WorkingMemoryPanel panel(controller);
    // Shows all sessions, otherwise items of other sessions would be missing from the sum below.
    panel.scopeButton()->click();
    panel.resize(420, 900);
    const qsizetype tasks = panel.cards().size();
    panel.kindChip(WorkingMemoryKind::note)->click();
    // Each item of the snapshot must be a task or a note, so the cards of the two kinds add up to
    // its size.
    EXPECT_EQ(tasks + panel.cards().size(), controller->snapshot().workingMemory.size());
    panel.kindChip(WorkingMemoryKind::task)->click();
    ASSERT_FALSE(panel.cards().isEmpty());
    panel.cards().first()->setExpanded(true);
    VorixTest::saveScreenshot(&panel, QStringLiteral("working-memory-preview"));
    delete controller;
}

// With the backend gone, against the real controller: a note pinned stays in the field, an edit
// saved keeps the sheet open with its text and the failure, a deleted card comes back; and the
// panel tells each failure.
TEST(WorkingMemoryPanelView, FailedActionsKeepWhatWasTypedAndTheCard)
{
    int port = 0;
    {
        // Exists just long enough to learn a port. It is destroyed at the end of the block, so
        // later requests to that port find no backend.
        VorixTest::TestBackend gone;
        port = gone.port();
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port));
    RightPanelSnapshot snapshot = RightPanelController::previewSnapshot();
    // A single note keeps the card count at one, so a lost or doubled card is noticed at once.
    snapshot.workingMemory = { sampleItems().at(3) };
    RightPanelController controller(
        std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("tok")),
            Vorix::VorixURLSessionAPI(url, QStringLiteral("tok"))),
        nullptr, snapshot);
    WorkingMemoryPanel panel(&controller);
    panel.setSelectedKind(WorkingMemoryKind::note);
    panel.resize(420, 700);
    // Unlike the tests above, this one checks isVisible, which needs the panel on screen.
    panel.show();
    ASSERT_EQ(panel.cards().size(), 1);
    // The pin, the update and the delete each have their own prefix, so a wait cannot be satisfied
    // by the error left from the step before.
    const auto failedWith = [&](const char* prefix) {
        return controller.lastError() && controller.lastError()->startsWith(prefix);
    };

    panel.pinField()->setText("remember the milk");
    panel.pinButton()->click();
    // Runs the event loop while waiting, so the request can fail and the panel can react.
    QTRY_VERIFY_WITH_TIMEOUT(failedWith("Pin failed: "), 60000);
    EXPECT_EQ(panel.pinField()->text(), "remember the milk");

    panel.openEditor(panel.cards().first()->item());
    // Becomes null if the sheet is destroyed, which lets the check after the failed save tell
    // whether it stayed.
    const QPointer<WorkingMemoryEditSheet> sheet = panel.editSheet();
    ASSERT_TRUE(sheet);
    sheet->editor()->setPlainText("The staging host is build-4");
    sheet->saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(failedWith("Update failed: "), 60000);
    ASSERT_TRUE(sheet) << "the sheet stays";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->editor()->toPlainText(), "The staging host is build-4");
    ASSERT_TRUE(sheet->error().has_value());
    // The sheet shows the bare reason, and the controller tells the same reason behind its "Update
    // failed: " prefix.
    EXPECT_TRUE(controller.lastError()->endsWith(*sheet->error()));

    // Pressed in the same sheet, which the failed save left open.
    sheet->deleteButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(failedWith("Delete failed: "), 60000);
    // The card must be back, or never have left, by the time the failure is told.
    ASSERT_EQ(panel.cards().size(), 1) << "a card the backend kept stays";
    EXPECT_EQ(panel.cards().first()->item().id, "n1");
    EXPECT_TRUE(panel.cards().first()->isVisible());
}
