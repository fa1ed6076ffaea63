// The attention detail sheet rendered offscreen with a recording callback: what every control
// sends and whether the sheet closes, the enabled states of Submit and Send reply, the outcome
// section and meta rows, and that the sheet lives and dies with its row.
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/RightPanel/AttentionRow.h"

#include "support/EventLoopTurns.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using Type = AttentionItemDisplay::InteractionType;

namespace {

// Fixed clock for the whole test: the items' times are counted back from it and the sheet's
// relative-time formatter reads it, so a text such as "20m ago" comes out the same on any day and
// in any time zone.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// One call of the recording callback, without the item, whose feed id the recorder checks on the
// spot. The optionals keep "not passed" apart from an empty string or zero, which is what many of
// the cases below turn on.
struct Sent
{
    AttentionAction action;
    std::optional<qint64> minutes;
    std::optional<QString> optionId;
    std::optional<QString> reply;
    // Compares member by member, so an absent reply and an empty one differ: a sheet that sent ""
    // where nothing was expected fails its case.
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    return out << "{" << int(s.action) << ", " << (s.minutes ? *s.minutes : -1) << ", "
               << s.optionId.value_or("<none>").toStdString() << ", "
               << s.reply.value_or("<none>").toStdString() << "}";
}

// The baseline item: pending, with both menu capabilities. Body, dates, priority and session ids
// are left for the caller to set. The feed id has to stay "feed-1", because the recorder in
// SheetFixture expects it on each answer.
AttentionItemDisplay detailItem(Type type, QList<AttentionItemDisplay::ResponseOption> options = {})
{
    AttentionItemDisplay result;
    result.feedId = QStringLiteral("feed-1");
    result.sourceId = QStringLiteral("src-1");
    result.sourceKind = QStringLiteral("calendar");
    result.title = QStringLiteral("Dentist overlaps the team sync on Tuesday");
    result.status = QStringLiteral("pending");
    result.interactionType = type;
    result.responseOptions = options;
    result.capabilities = { QStringLiteral("snooze"), QStringLiteral("dismiss") };
    return result;
}

// An item whose handler failed, with the optional parts filled in: outcome summary and error, both
// session ids, priority and dates. Tests that need a related state copy it and change single
// fields, so a change here reaches the outcome, retry and screenshot tests as well.
AttentionItemDisplay failedItem()
{
    AttentionItemDisplay result = detailItem(Type::choice,
        { { "move_sync", "Move the sync to 11:30" }, { "keep", "Keep both" },
            { "reject", "Cancel the dentist" } });
    // Holds both Markdown and HTML marks on purpose: the outcome test checks that the body label
    // treats them as plain text.
    result.body = QStringLiteral("**Dentist** 10:00-11:00 and <b>Team sync</b> 10:30-11:00.");
    result.status = QStringLiteral("handler_failed");
    result.priority = 0.9;
    result.createdAt = now.addSecs(-3 * 3600);
    result.sourceSessionId = QStringLiteral("sess-7f3a9c2e-demo-main");
    result.outcomeSummary = QStringLiteral("Tried to move the sync.");
    result.outcomeError = QStringLiteral("HTTP 409 calendar_locked: the event is read-only");
    result.followUpSessionId = QStringLiteral("sess-follow-up");
    // 20 minutes before the fixed clock, which the outcome section has to show as "20m ago".
    result.handledAt = now.addSecs(-20 * 60);
    return result;
}

// A sheet on its own window, recording what it sends.
struct SheetFixture
{
    // Belongs to the fixture and not to the sheet, so the recorded calls can still be read after
    // the sheet has closed and deleted itself.
    QList<Sent> sent;
    // Turns null by itself when the sheet is deleted; closed(), find() and the destructor all rely
    // on that.
    QPointer<AttentionDetailSheet> sheet;

    explicit SheetFixture(const AttentionItemDisplay& shown, bool withCallback = true)
    {
        // Stays empty when withCallback is false, which gives the sheet nothing to call. Otherwise
        // the recorder captures this fixture's address, so a fixture has to stay where it was
        // built for as long as its sheet lives.
        AttentionActionCallback record;
        if (withCallback) {
            record = [this](const AttentionItemDisplay& it, AttentionAction action,
                         std::optional<qint64> minutes, std::optional<QString> optionId,
                         std::optional<QString> reply) {
                EXPECT_EQ(it.feedId, QStringLiteral("feed-1"));
                sent.append({ action, minutes, optionId, reply });
            };
        }
        // No parent, so the sheet is a top-level window and no other object deletes it: either it
        // deletes itself on closing or the fixture does.
        sheet = new AttentionDetailSheet(
            shown, record, nullptr, RelativeTimeFormatter([] { return now; }));
        sheet->show();
    }
    // After the sheet has deleted itself the pointer is null and this does nothing, so there is no
    // double delete.
    ~SheetFixture() { delete sheet.data(); }

    // Looks through all descendants for one with both the object name and the type. The result is
    // null when there is no such child or the sheet is gone, which is how the tests assert that a
    // control is absent. Without a template argument it looks for a button.
    template <typename T = QAbstractButton> T* find(const QString& name) const
    {
        return sheet ? sheet->findChild<T*>(name) : nullptr;
    }
    // Replaces the whole text instead of adding to it, so a second call in one test starts afresh.
    // The text goes in as given, line breaks included, without key events.
    void type(const QString& text) const
    {
        auto* editor = find<QPlainTextEdit>(QStringLiteral("attentionDetailEditor"));
        ASSERT_NE(editor, nullptr);
        editor->setPlainText(text);
    }
    void click(const QString& name) const
    {
        QAbstractButton* button = find(name);
        // A fatal assertion in a helper leaves only the helper. The calling test runs on, and its
        // own check of what was sent then fails too.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void trigger(const QString& menuText) const
    {
        // Fires the action directly, without popping the menu up. The text has to match exactly,
        // and the sheet has to be alive still, unlike for find(), which copes with a deleted one.
        for (QAction* action : sheet->moreMenu()->actions()) {
            if (action->text() == menuText) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << menuText.toStdString();
    }
    // Closed sheets delete themselves from the event loop.
    bool closed() const
    {
        // Carries out pending deleteLater() calls at once, for all objects, as no event loop is
        // running here to do it. Without this a sheet that had just closed would still count as
        // open. Once it returns true, the sheet may no longer be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull();
    }
};

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    // Section headings are separators that carry a text, so they are put in brackets to tell them
    // from items that can be chosen: "[Snooze]" is a heading, "Dismiss" an action.
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("[") + action->text() + "]"
                                        : action->text());
    return texts;
}

} // namespace

TEST(AttentionDetailSheet, EveryControlSendsItsAnswer)
{
    const auto choice = [] {
        return detailItem(Type::choice, { { "keep", "Keep both" }, { "move", "Move the review" } });
    };
    // One row per control: the item to show, what the user does, the calls expected from it and
    // whether the sheet is gone afterwards. The items come from functions, so each row builds its
    // own; failedItem fits in as it is.
    const struct
    {
        const char* name;
        std::function<AttentionItemDisplay()> shown;
        std::function<void(SheetFixture&)> act;
        QList<Sent> sent;
        bool closes;
    } cases[] = {
        { "snooze 15", choice, [](SheetFixture& f) { f.trigger("15 minutes"); },
            { { AttentionAction::snooze, 15, std::nullopt, std::nullopt } }, true },
        { "snooze 1 hour", choice, [](SheetFixture& f) { f.trigger("1 hour"); },
            { { AttentionAction::snooze, 60, std::nullopt, std::nullopt } }, true },
        { "snooze 4 hours", choice, [](SheetFixture& f) { f.trigger("4 hours"); },
            { { AttentionAction::snooze, 240, std::nullopt, std::nullopt } }, true },
        { "snooze 1 day, the note is not sent", choice,
            [](SheetFixture& f) {
                // The note is typed only to show that it is left out: the expected call has the
                // 1440 minutes (24 x 60) and no reply.
                f.type("later");
                f.trigger("1 day");
            },
            { { AttentionAction::snooze, 1440, std::nullopt, std::nullopt } }, true },
        { "dismiss", choice, [](SheetFixture& f) { f.trigger("Dismiss"); },
            { { AttentionAction::dismiss, std::nullopt, std::nullopt, std::nullopt } }, true },
        { "option with a note", choice,
            [](SheetFixture& f) {
                // Blanks and the line break around the note are trimmed, the space inside it
                // stays: "after lunch" is sent.
                f.type("  after lunch \n");
                f.click("attentionDetailOption:move");
            },
            { { AttentionAction::act, std::nullopt, "move", "after lunch" } }, true },
        { "option with a blank note", choice,
            [](SheetFixture& f) {
                // Only whitespace, so nothing is left after trimming, and the reply has to be
                // absent rather than an empty string.
                f.type(" \n ");
                f.click("attentionDetailOption:keep");
            },
            { { AttentionAction::act, std::nullopt, "keep", std::nullopt } }, true },
        { "review button without options", [] { return detailItem(Type::binary); },
            [](SheetFixture& f) {
                f.type("looks fine");
                f.click("attentionDetailReview");
            },
            { { AttentionAction::act, std::nullopt, std::nullopt, "looks fine" } }, true },
        { "close sends nothing", choice, [](SheetFixture& f) { f.click("attentionDetailClose"); },
            {}, true },
        { "submit ticked options in option order",
            [] {
                return detailItem(Type::multiSelect, { { "a", "A" }, { "b", "B" }, { "c", "C" } });
            },
            [](SheetFixture& f) {
                // Ticked c first, then b, to tell click order from option order: the button counts
                // two, and the ids go out joined by a comma as "b,c".
                f.click("attentionDetailCheckbox:c");
                f.click("attentionDetailCheckbox:b");
                EXPECT_EQ(
                    f.find("attentionDetailSubmit")->text(), QStringLiteral("Submit \u00B7 2"));
                f.click("attentionDetailSubmit");
            },
            { { AttentionAction::act, std::nullopt, "b,c", std::nullopt } }, true },
        { "submit a note alone",
            [] {
                return detailItem(Type::multiSelect, { { "a", "A" } });
            },
            [](SheetFixture& f) {
                // With no box ticked the note alone makes the answer, and the option id is absent,
                // not an empty list.
                f.type("none of these");
                f.click("attentionDetailSubmit");
            },
            { { AttentionAction::act, std::nullopt, std::nullopt, "none of these" } }, true },
        { "send a trimmed reply", [] { return detailItem(Type::textReply); },
            [](SheetFixture& f) {
                f.type("  hello \n");
                f.click("attentionDetailSendReply");
            },
            { { AttentionAction::act, std::nullopt, std::nullopt, "hello" } }, true },
        { "open in session stays open", failedItem,
            [](SheetFixture& f) {
                // Opening the session sends its fixed option id without the note, while Retry in
                // the next case does carry it. Both leave the sheet open.
                f.type("note");
                f.click("attentionDetailOpenSession");
            },
            { { AttentionAction::act, std::nullopt, "open_session", std::nullopt } }, false },
        { "retry carries the note and stays open", failedItem,
            [](SheetFixture& f) {
                f.type(" again ");
                f.click("attentionDetailRetry");
            },
            { { AttentionAction::act, std::nullopt, "retry", "again" } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sheet and an empty record for each row, so no note, tick or earlier call leaks
        // into the next.
        SheetFixture f(c.shown());
        c.act(f);
        EXPECT_EQ(f.sent, c.sent);
        // Comes last because it carries out the pending deletion; the acts and the checks inside
        // them need the sheet alive.
        EXPECT_EQ(f.closed(), c.closes);
    }
}

TEST(AttentionDetailSheet, SendControlsWaitForSomethingToSend)
{
    SheetFixture multi(detailItem(Type::multiSelect, { { "a", "A" }, { "b", "B" } }));
    QAbstractButton* submit = multi.find("attentionDetailSubmit");
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->isEnabled());
    // Whitespace alone is no note, so it must not enable Submit.
    multi.type("   \n");
    EXPECT_FALSE(submit->isEnabled());
    multi.click("attentionDetailCheckbox:a");
    EXPECT_TRUE(submit->isEnabled());
    // The second click unticks the box. With nothing chosen the button is disabled again and its
    // count disappears, back to plain "Submit" rather than a zero.
    multi.click("attentionDetailCheckbox:a");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QStringLiteral("Submit"));
    // Called directly, past the disabled button: the method itself has to refuse an empty answer,
    // sending nothing and leaving the sheet open.
    multi.sheet->submitSelections();
    EXPECT_TRUE(multi.sent.isEmpty());
    EXPECT_FALSE(multi.closed());

    SheetFixture reply(detailItem(Type::textReply));
    QAbstractButton* send = reply.find("attentionDetailSendReply");
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled());
    reply.type(" \n\t");
    EXPECT_FALSE(send->isEnabled());
    reply.type("ok");
    EXPECT_TRUE(send->isEnabled());
    // Text replies have the composer only: no note.
    EXPECT_EQ(reply.find("attentionDetailNoteToggle"), nullptr);
}

TEST(AttentionDetailSheet, WithoutCallbackAnswersStillClose)
{
    // Without a callback there is no one to send to, yet the click has to get through without a
    // crash and close the sheet like any other answer.
    SheetFixture f(detailItem(Type::choice, { { "keep", "Keep both" } }), false);
    f.click("attentionDetailOption:keep");
    EXPECT_TRUE(f.closed());
}

// The "⋯" button reads as what it opens whatever the item offers in it, and an item that offers
// nothing there has no such button.
TEST(AttentionDetailSheet, MenuFollowsExactCapabilities)
{
    // Capabilities are compared exactly, case included: "Snooze" with a capital and the unknown
    // "approve" add nothing, so the third menu is empty.
    const struct
    {
        QStringList capabilities;
        QStringList menu;
    } cases[] = {
        { { "snooze", "dismiss" },
            { "[Snooze]", "15 minutes", "1 hour", "4 hours", "1 day", "Dismiss" } },
        { { "dismiss" }, { "Dismiss" } },
        { { "Snooze", "approve" }, {} },
    };
    for (const auto& c : cases) {
        AttentionItemDisplay shown = detailItem(Type::acknowledge);
        shown.capabilities = c.capabilities;
        SheetFixture f(shown);
        EXPECT_EQ(menuTexts(f.sheet->moreMenu()), c.menu) << c.capabilities.join(',').toStdString();
        QAbstractButton* more = f.find(QStringLiteral("attentionDetailMore"));
        ASSERT_NE(more, nullptr);
        // The button exists even with an empty menu and is only hidden, which is why it is looked
        // up first and then asked about its visibility within the sheet. Its accessible name is
        // checked in the hidden state too.
        EXPECT_EQ(more->isVisibleTo(f.sheet), !c.menu.isEmpty())
            << c.capabilities.join(',').toStdString();
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name).toStdString(),
            "More actions")
            << c.capabilities.join(',').toStdString();
    }
}

TEST(AttentionDetailSheet, OutcomeMetaAndBadgesFollowTheItem)
{
    SheetFixture failed(failedItem());
    EXPECT_NE(failed.find<QWidget>("attentionDetailOutcome"), nullptr);
    EXPECT_EQ(failed.find<VorixBadge>("attentionDetailOutcomeBadge")->label(), "Handler failed");
    // The handler's error in plain words; its own text only in the tooltip.
    EXPECT_EQ(failed.find<QLabel>("attentionDetailOutcomeError")->text(),
        "The agent could not finish this. Retry, or open the session to see what went wrong.");
    EXPECT_TRUE(
        failed.find<QLabel>("attentionDetailOutcomeError")->toolTip().contains("calendar_locked"));
    EXPECT_EQ(failed.find<QLabel>("attentionDetailHandledAt")->text(), "20m ago");
    EXPECT_EQ(failed.find<VorixBadge>("attentionDetailPriority")->label(), "High priority");
    EXPECT_EQ(failed.find<VorixBadge>("attentionDetailSource")->label(), "Calendar");
    auto* body = failed.find<QLabel>("attentionDetailBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    QStringList meta;
    // Collects the values of all meta rows, which share one object name. The size is asserted
    // before indexing, since a missing row would make the reads below run past the end.
    for (QLabel* value : failed.sheet->findChildren<QLabel*>("attentionDetailMetaValue"))
        meta << value->text();
    ASSERT_EQ(meta.size(), 3);
    EXPECT_EQ(meta[1], "sess-7f3a9c2e-demo-main");
    EXPECT_EQ(meta[2], "Handler failed");

    // Handled: no error text and no Retry, even with an error on the item.
    AttentionItemDisplay handled = failedItem();
    handled.status = QStringLiteral("handled");
    // Exactly on the lower bound: 0.7 still gets the "Priority" badge, the 0.69 further down gets
    // none, and the 0.9 of the failed item reads "High priority".
    handled.priority = 0.7;
    handled.followUpSessionId = QString();
    SheetFixture done(handled);
    EXPECT_EQ(done.find<VorixBadge>("attentionDetailOutcomeBadge")->label(), "Handled");
    EXPECT_EQ(done.find<QLabel>("attentionDetailOutcomeError"), nullptr);
    EXPECT_EQ(done.find("attentionDetailRetry"), nullptr);
    EXPECT_EQ(done.find("attentionDetailOpenSession"), nullptr);
    EXPECT_EQ(done.find<VorixBadge>("attentionDetailPriority")->label(), "Priority");

    // Pending, no body, no dates: no outcome, no body, no meta rows.
    AttentionItemDisplay plain = detailItem(Type::acknowledge);
    plain.body = QString();
    plain.priority = 0.69;
    SheetFixture quiet(plain);
    EXPECT_EQ(quiet.find<QWidget>("attentionDetailOutcome"), nullptr);
    EXPECT_EQ(quiet.find<QWidget>("attentionDetailBody"), nullptr);
    EXPECT_EQ(quiet.find<QWidget>("attentionDetailMeta"), nullptr);
    EXPECT_EQ(quiet.find<QWidget>("attentionDetailPriority"), nullptr);
}

TEST(AttentionDetailSheet, NewerItemStateKeepsTheNoteAndTicks)
{
    SheetFixture f(detailItem(Type::multiSelect, { { "a", "A" }, { "b", "B" } }));
    f.click("attentionDetailNoteToggle");
    f.type("  five ");
    f.click("attentionDetailCheckbox:b");
    // The count is that of the trimmed note: "  five " has seven characters, of which four would
    // be sent.
    EXPECT_EQ(f.find("attentionDetailNoteToggle")->text(), "Add a note (optional) (4)");
    // Works on a copy of the shown item and hands it back through setItem, as an update from
    // outside would arrive, with only the status changed.
    AttentionItemDisplay acting = f.sheet->item();
    acting.status = QStringLiteral("acting");
    f.sheet->setItem(acting);
    // New children of a shown sheet appear from the event loop.
    QCoreApplication::processEvents();
    EXPECT_NE(f.find<QWidget>("attentionDetailOutcome"), nullptr);
    // The editor keeps the text exactly as typed, blanks included; trimming happens only in what
    // is sent, as the last check shows with "five".
    EXPECT_EQ(f.find<QPlainTextEdit>("attentionDetailEditor")->toPlainText(), "  five ");
    EXPECT_TRUE(f.find("attentionDetailCheckbox:b")->isChecked());
    EXPECT_TRUE(f.find<QWidget>("attentionDetailEditor")->isVisibleTo(f.sheet));
    f.click("attentionDetailSubmit");
    // The parentheses are needed: the preprocessor would otherwise split the braced list at its
    // commas into several macro arguments.
    EXPECT_EQ(f.sent, (QList<Sent> { { AttentionAction::act, std::nullopt, "b", "five" } }));
}

TEST(AttentionDetailSheet, RowOpensItAndTakesItAlong)
{
    QWidget window;
    auto* row
        = new AttentionRow(detailItem(Type::choice, { { "keep", "Keep both" } }), {}, &window);
    window.resize(360, 200);
    window.show();
    row->openDetail();
    // A guarded pointer, because the sheet is meant to outlive the row that opened it and later to
    // go away with the item; the checks below can ask safely whether it still exists.
    QPointer<AttentionDetailSheet> sheet = row->detailSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // A second request raises the same sheet.
    row->openDetail();
    EXPECT_EQ(row->detailSheet(), sheet.data());
    sheet->findChild<QPlainTextEdit*>("attentionDetailEditor")->setPlainText("my note");

    // A newer state of the item brings a new row: the sheet stays open, shows the new state and
    // keeps the note; the new row raises that sheet instead of opening a second one.
    AttentionItemDisplay newer = row->item();
    newer.status = QStringLiteral("acting");
    // Deleting the row must not take the sheet along. The item was copied out before this, since
    // the row can no longer be asked for it.
    delete row;
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // Passes the current list of items for this window: an open sheet whose item is in it takes
    // over the new state, and one whose item is missing closes, as the empty list at the end
    // shows.
    AttentionDetailSheet::followItems(&window, { newer });
    EXPECT_EQ(sheet->item().status, QStringLiteral("acting"));
    EXPECT_EQ(sheet->replyText(), QStringLiteral("my note"));
    auto* next = new AttentionRow(newer, {}, &window);
    next->openDetail();
    EXPECT_EQ(next->detailSheet(), sheet.data());
    // Counts the sheets below the window, so a second one opened by the new row would show up even
    // if the row did not report it.
    EXPECT_EQ(window.findChildren<AttentionDetailSheet*>().size(), 1);

    // The item leaves the list: the sheet closes.
    AttentionDetailSheet::followItems(&window, {});
    // Accepts a sheet that is already deleted as well as one that is only hidden, since the
    // deletion itself may still be waiting for the event loop.
    EXPECT_FALSE(sheet && sheet->isVisible());
}

TEST(AttentionDetailSheet, RetrySaysItIsRunningThenWhatHappened)
{
    SheetFixture f(failedItem());
    EXPECT_EQ(f.find<QLabel>("attentionDetailRetryStatus"), nullptr);
    f.click("attentionDetailRetry");
    EXPECT_FALSE(f.closed());
    // Gives the event loop a turn so that the status line added by the click is in place before it
    // is looked up.
    QCoreApplication::processEvents();
    ASSERT_NE(f.find<QLabel>("attentionDetailRetryStatus"), nullptr);
    EXPECT_EQ(f.find<QLabel>("attentionDetailRetryStatus")->text(), "Retrying…");
    EXPECT_TRUE(VorixBusyControl::isBusy(f.find("attentionDetailRetry"))) << "one retry at a time";
    // A second click while the retry is running must send nothing more, so the record stays at one
    // call.
    f.click("attentionDetailRetry");
    EXPECT_EQ(f.sent.size(), 1);

    // The handler took it up again.
    AttentionItemDisplay acting = f.sheet->item();
    acting.status = QStringLiteral("acting");
    f.sheet->setItem(acting);
    QCoreApplication::processEvents();
    ASSERT_NE(f.find<QLabel>("attentionDetailRetryStatus"), nullptr);
    EXPECT_EQ(f.find<QLabel>("attentionDetailRetryStatus")->text(),
        "Sent again. The agent is working on it.");

    // Failing again shows the failure and Retry once more, with no claim of success.
    AttentionItemDisplay failedAgain = failedItem();
    failedAgain.outcomeError = QStringLiteral("HTTP 500 again");
    // A new failure ends the running state: the status line goes away and the button stops being
    // busy, so the user can retry again.
    f.sheet->setItem(failedAgain);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.find<QLabel>("attentionDetailRetryStatus"), nullptr);
    EXPECT_FALSE(VorixBusyControl::isBusy(f.find("attentionDetailRetry")));
}

TEST(AttentionDetailSheet, Screenshots)
{
    SheetFixture failed(failedItem());
    failed.click("attentionDetailNoteToggle");
    failed.type("Only if the room is free");
    failed.sheet->resize(540, 760);
    // Lets the work posted by the typing and resizing finish before the picture is taken, so it
    // shows the settled layout.
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(failed.sheet, QStringLiteral("attention-detail-failed"));

    AttentionItemDisplay multi = detailItem(
        Type::multiSelect, { { "t1", "Markets" }, { "t2", "Weather" }, { "t3", "Local news" } });
    multi.title = QStringLiteral("Which topics go into the digest?");
    multi.sourceKind = QStringLiteral("guidance");
    // Puts the options to tick and a handler at work into one picture, a mix the other two do not
    // show.
    multi.status = QStringLiteral("acting");
    multi.priority = 0.75;
    SheetFixture picks(multi);
    picks.click("attentionDetailCheckbox:t2");
    picks.sheet->resize(540, 600);
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(picks.sheet, QStringLiteral("attention-detail-multiselect"));

    AttentionItemDisplay reply = detailItem(Type::textReply);
    reply.title = QStringLiteral("What should the out-of-office reply say?");
    reply.body = QStringLiteral("You are away from 12 to 16 March.");
    reply.createdAt = now;
    SheetFixture composer(reply);
    composer.sheet->resize(540, 600);
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(composer.sheet, QStringLiteral("attention-detail-reply"));
}
