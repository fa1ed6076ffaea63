// The attention inbox offscreen: its summary, groups and queued footer, regrouping while open with
// rows kept by item, and the dashboard's attention card wired through the real right panel
// controller to the local test backend. Screenshots of the inbox and the dashboard are saved.
#include "RightPanel/RightPanelFixture.h"

#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocale.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/AttentionViews.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/HeartbeatSection.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelActions.h"

#include "support/EventLoopTurns.h"
#include "support/Screenshot.h"
#include "support/TextPrinters.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using Type = AttentionItemDisplay::InteractionType;
using VorixTest::BackendReply;
using VorixTest::RecordedRequest;

namespace {

// The feed id and the source id differ on purpose: "1" gets "src/1". Rows are looked up by the
// first and answers are posted under the second, so mixing them up makes a test fail. The slash
// also makes the source id need escaping in a request path.
AttentionItemDisplay inboxItem(
    const QString& id, const QString& kind, Type type = Type::acknowledge)
{
    AttentionItemDisplay result;
    result.feedId = id;
    result.sourceId = QStringLiteral("src/") + id;
    result.sourceKind = kind;
    result.title = QStringLiteral("Item ") + id;
    result.status = QStringLiteral("pending");
    result.interactionType = type;
    result.capabilities = { QStringLiteral("snooze"), QStringLiteral("dismiss") };
    return result;
}

// Finds labels at any depth, in child order, whether or not they are visible. Labels of widgets
// that still wait for deletion are found too, so deliver deferred deletes before calling this
// after a change.
QStringList texts(QWidget* root, const char* name)
{
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>(QString::fromLatin1(name)))
        out << label->text();
    return out;
}

QStringList rowIds(const AttentionInboxSheet& sheet)
{
    QStringList ids;
    for (AttentionRow* row : sheet.rows())
        ids << row->item().feedId;
    return ids;
}

} // namespace

TEST(AttentionInboxSheet, SummaryGroupsAndQueuedFooter)
{
    // Groups follow the first appearance of each kind, and items of one kind are gathered even
    // when others stand between them: items 1 and 3 make the first "Memory" with count 2. Grouping
    // goes by kind, not by label, so "memory_conflict" forms a second "Memory". The footer counts
    // what is pending beyond the listed items: 7 - 5 = 2 in the third case, and 2 - 2 = 0 in the
    // last, which leaves no footer.
    const struct
    {
        QList<AttentionItemDisplay> items;
        qint64 pending;
        QStringList groups;
        QStringList counts;
        QStringList footer;
    } cases[] = {
        { {}, 0, {}, {}, {} },
        { {}, 3, {}, {}, { "3 more queued — act on items above to surface the rest." } },
        { { inboxItem("1", "memory"), inboxItem("2", "guidance"), inboxItem("3", "memory"),
              inboxItem("4", "memory_conflict"), inboxItem("5", "agent_ping") },
            7, { "Memory", "Guidance", "Memory", "Agent Ping" }, { "2", "1", "1", "1" },
            { "2 more queued — act on items above to surface the rest." } },
        { { inboxItem("1", "EMAIL"), inboxItem("2", "") }, 2, { "Email", "" }, { "1", "1" }, {} },
    };
    for (const auto& c : cases) {
        // The sheet is not shown here, since reading labels and rows does not need a visible
        // widget.
        AttentionInboxSheet sheet(c.items, c.pending, {});
        // The summary repeats the total passed in, not the number of rows, and is present even for
        // zero.
        EXPECT_EQ(texts(&sheet, "attentionInboxPending"),
            QStringList { QString::number(c.pending) + " pending" });
        EXPECT_EQ(texts(&sheet, "attentionInboxGroup"), c.groups);
        EXPECT_EQ(texts(&sheet, "attentionInboxGroupCount"), c.counts);
        EXPECT_EQ(texts(&sheet, "attentionInboxQueuedText"), c.footer);
        EXPECT_EQ(sheet.rows().size(), c.items.size());
    }
}

TEST(AttentionInboxSheet, RegroupsWhileOpenAndKeepsUnchangedRows)
{
    QList<AttentionItemDisplay> items = { inboxItem("1", "memory"),
        inboxItem("2", "guidance", Type::textReply), inboxItem("3", "memory") };
    AttentionInboxSheet sheet(items, 3, {});
    sheet.show();
    // Item 3 comes before item 2 because it joins the group that item 1 opened.
    EXPECT_EQ(rowIds(sheet), (QStringList { "1", "3", "2" }));
    // This is the row of item 2. A plain pointer will do, as the test requires this very widget to
    // survive the regrouping.
    AttentionRow* typedIn = sheet.rows().at(2);
    typedIn->findChild<QLineEdit*>()->setText(QStringLiteral("half a reply"));
    // The row of item 1, which the next inputs leave out. QPointer turns null when the row is
    // destroyed, so its end can be checked without touching freed memory.
    QPointer<AttentionRow> changed = sheet.rows().at(0);

    // Item 1 answered elsewhere and gone, item 3 changed, a new guidance item.
    AttentionItemDisplay newer = items[2];
    newer.title = QStringLiteral("Item 3, reworded");
    // Item 2 now leads, so "Guidance" becomes the first group and item 4 joins it ahead of item 3,
    // giving 2, 4, 3.
    sheet.setInputs({ items[1], newer, inboxItem("4", "guidance") }, 3, {});
    // Widgets released with deleteLater live on until this event reaches them, and no event loop
    // runs here to deliver it. Without this step the old row and old group labels could still be
    // found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowIds(sheet), (QStringList { "2", "4", "3" }));
    EXPECT_EQ(texts(&sheet, "attentionInboxGroup"), (QStringList { "Guidance", "Memory" }));
    // Same pointer, not just same item: a rebuilt row would have lost the text typed into it.
    EXPECT_EQ(sheet.rows().at(0), typedIn);
    EXPECT_EQ(typedIn->inlineReply(), QStringLiteral("half a reply"));
    EXPECT_TRUE(changed.isNull());
    EXPECT_EQ(sheet.rows().at(2)->item().title, QStringLiteral("Item 3, reworded"));
}

TEST(AttentionInboxSheet, ScreenshotWithEveryKind)
{
    std::unique_ptr<RightPanelController> preview(RightPanelController::preview());
    QList<AttentionItemDisplay> items = preview->snapshot().attention;
    AttentionItemDisplay failed = inboxItem("failed", "blocker", Type::review);
    failed.title = QStringLiteral("Could not order printer toner");
    failed.status = QStringLiteral("handler_failed");
    items.append(failed);
    // Four more pending than listed, so that the queued footer is in the picture.
    AttentionInboxSheet sheet(items, items.size() + 4, {});
    sheet.resize(540, 1900);
    sheet.show();
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(&sheet, QStringLiteral("attention-inbox"));
    // The same sheet again at a smaller size; the posted work has to run after each resize so that
    // the layout has settled before the picture is taken.
    sheet.resize(460, 660);
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(&sheet, QStringLiteral("attention-inbox-narrow"));
}

// The dashboard with the attention views plugged in, its actions wired to the real controller.
class AttentionDashboardTest : public RightPanelBackendTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the backend is used below. The views have to be
        // registered before a test builds its DashboardPanel. The route matches by prefix, so one
        // handler accepts the answers to all items, whatever their source id.
        RightPanelBackendTest::SetUp();
        RightPanelModuleRegistry::setAttentionViews(AttentionViews::make());
        backend().routePrefix("POST", "/api/agent/guidance/inbox/",
            [](const RecordedRequest&) { return BackendReply::json("{}"); });
    }
    // The registry is static and outlives the fixture, so it is emptied to keep these views out of
    // later tests.
    void TearDown() override { RightPanelModuleRegistry::clear(); }

    // Seven items in a fixed order: c1, then 2 to 7, even numbers as guidance and odd ones as
    // memory. The dashboard lists the first five, so 6 and 7 appear only in the inbox. Tests rely
    // on the positions: item 2 is at index 1 and item 5 at index 4.
    static QList<AttentionItemDisplay> feed()
    {
        AttentionItemDisplay choice = inboxItem("c1", "calendar", Type::choice);
        choice.responseOptions = { { "keep", "Keep both" }, { "move", "Move the review" } };
        QList<AttentionItemDisplay> items { choice };
        for (int i = 2; i <= 7; ++i)
            items.append(inboxItem(QString::number(i), i % 2 ? "memory" : "guidance"));
        return items;
    }

    // The pending count of 9 is deliberately above the seven items, so a test can tell the total
    // from the number of rows.
    std::unique_ptr<RightPanelController> makeController()
    {
        RightPanelSnapshot snapshot = RightPanelController::previewSnapshot();
        snapshot.attention = feed();
        snapshot.attentionPendingCount = 9;
        return std::make_unique<RightPanelController>(provider(), nullptr, snapshot);
    }

    // The dashboard as the shell shows it, following the controller's snapshots.
    static std::unique_ptr<DashboardPanel> followingPanel(RightPanelController* controller)
    {
        // The panel is the context object of the connection, which therefore ends when the panel
        // is destroyed. The lambda holds the raw controller pointer, so the controller has to
        // outlive the panel; callers declare it first and it is destroyed last.
        auto panel = std::make_unique<DashboardPanel>(inputs(controller));
        QObject::connect(controller, &RightPanelController::snapshotChanged, panel.get(),
            [panel = panel.get(), controller] { panel->setInputs(inputs(controller)); });
        panel->resize(420, 1600);
        panel->show();
        return panel;
    }

    // Takes the controller's snapshot anew on each call, so a panel follows changes only when it
    // is given a fresh result of this function.
    static RightPanelModuleInputs inputs(RightPanelController* controller)
    {
        RightPanelModuleInputs in;
        in.route = AppRoute::dashboard();
        in.snapshot = controller->snapshot();
        in.actions = RightPanelActions::forControllers(controller, nullptr);
        return in;
    }

    // The one answer posted for `sourceId`, once it arrived.
    static QJsonObject posted(const QString& sourceId)
    {
        // Escaping turns "src/c1" into "src%2Fc1", which keeps the id a single path segment. The
        // recorded request is looked up under this escaped form.
        const QByteArray path
            = "/api/agent/guidance/inbox/" + QUrl::toPercentEncoding(sourceId) + "/actions";
        // The request travels through the event loop, so this keeps events running while it waits,
        // up to 60 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !backend().requests(path).isEmpty(); }, 60000))
            << path.toStdString();
        const auto requests = backend().requests(path);
        // Also catches an answer sent twice. ASSERT cannot be used in a function that returns a
        // value, so an absent request is reported here and then yields an empty object instead of
        // a call to last() on an empty list.
        EXPECT_EQ(requests.size(), 1);
        return requests.isEmpty() ? QJsonObject()
                                  : QJsonDocument::fromJson(requests.last().body).object();
    }
};

TEST_F(AttentionDashboardTest, AnswersReachTheBackendWithOptionAndReplyInPlace)
{
    auto controller = makeController();
    const auto shown = followingPanel(controller.get());
    DashboardPanel& panel = *shown;

    auto* row = panel.findChild<AttentionRow*>(QStringLiteral("attentionRow:c1"));
    ASSERT_NE(row, nullptr);
    // Seven items are in the feed, but the dashboard gives rows only to the first five.
    EXPECT_EQ(panel.findChildren<AttentionRow*>().size(), 5);
    row->openDetail();
    QPointer<AttentionDetailSheet> sheet = row->detailSheet();
    ASSERT_TRUE(sheet);
    // The text has to be in place before the click, because the click sends option and reply
    // together. The outer spaces check that the reply is trimmed: "after lunch" is expected below.
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("attentionDetailEditor"))
        ->setPlainText(QStringLiteral(" after lunch "));
    sheet->findChild<QAbstractButton*>(QStringLiteral("attentionDetailOption:move"))->click();

    const QJsonObject body = posted(QStringLiteral("src/c1"));
    EXPECT_EQ(body.value("action").toString(), "acted");
    EXPECT_EQ(body.value("user_response_option_id").toString(), "move");
    EXPECT_EQ(body.value("user_response").toString(), "after lunch");
    EXPECT_FALSE(body.contains("snoozed_until"));
    // The answered item left the list at once, and its sheet with its row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The chain behind this: the controller drops the item and emits snapshotChanged,
    // followingPanel hands the new inputs to the panel, and the row goes together with the sheet
    // it opened.
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(panel.findChild<AttentionRow*>(QStringLiteral("attentionRow:c1")), nullptr);

    // Snoozing from a row's menu.
    auto* next = panel.findChild<AttentionRow*>(QStringLiteral("attentionRow:2"));
    ASSERT_NE(next, nullptr);
    QMenu* menu = next->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // Entries are triggered by their English text without opening the menu. If none matched,
    // nothing would be sent and posted() would fail after its wait.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Snooze 1 hour"))
            action->trigger();
    }
    const QJsonObject snoozed = posted(QStringLiteral("src/2"));
    EXPECT_EQ(snoozed.value("action").toString(), "snoozed");
    EXPECT_TRUE(snoozed.contains("snoozed_until"));
    EXPECT_FALSE(snoozed.contains("user_response_option_id"));
}

TEST_F(AttentionDashboardTest, ShowAllOpensTheInboxThatFollowsTheSnapshot)
{
    auto controller = makeController();
    DashboardPanel panel(inputs(controller.get()));
    QObject::connect(controller.get(), &RightPanelController::snapshotChanged, &panel,
        [&] { panel.setInputs(inputs(controller.get())); });
    panel.resize(420, 2200);
    panel.show();
    ASSERT_TRUE(VorixTest::runPostedWork());
    VorixTest::saveScreenshot(&panel, QStringLiteral("attention-dashboard"));

    ASSERT_NE(panel.showAllButton(), nullptr);
    EXPECT_TRUE(panel.showAllButton()->isEnabled());
    panel.showAllButton()->click();
    auto* inbox = panel.findChild<AttentionInboxSheet*>();
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(inbox->isVisible());
    // The inbox lists the whole feed, unlike the five rows of the dashboard, and takes the pending
    // total from the snapshot.
    EXPECT_EQ(inbox->rows().size(), 7);
    EXPECT_EQ(inbox->pendingCount(), 9);
    // A second press raises the same inbox.
    panel.showAllButton()->click();
    EXPECT_EQ(panel.findChildren<AttentionInboxSheet*>().size(), 1);

    // Dismissing from the inbox: the controller drops the item and the open inbox regroups.
    AttentionRow* last = inbox->rows().last();
    // Copied now, because the row it comes from is destroyed once the item is dismissed.
    const QString id = last->item().feedId;
    for (QAction* action : last->findChild<QMenu*>()->actions()) {
        if (action->text() == QStringLiteral("Dismiss"))
            action->trigger();
    }
    // Rebuilds the source id the way inboxItem() made it from the feed id.
    const QJsonObject body = posted(QStringLiteral("src/") + id);
    EXPECT_EQ(body.value("action").toString(), "dismissed");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(inbox->rows().size(), 6);
    for (AttentionRow* row : inbox->rows())
        EXPECT_NE(row->item().feedId, id);
}

// A refresh changes an item under a reply being typed (one priority number is enough): the row
// stays as long as its item does, with the text and the keyboard in its reply line, in the
// dashboard and in the open inbox.
TEST_F(AttentionDashboardTest, AChangedItemKeepsTheReplyBeingTypedAndTheFocus)
{
    auto controller = makeController();
    // The test's own copy of the inputs. This panel is not connected to the controller, so it
    // changes only when setInputs is called below.
    RightPanelModuleInputs shown = inputs(controller.get());
    DashboardPanel panel(shown);
    panel.resize(420, 1600);
    panel.show();
    panel.activateWindow();
    // Qt gives real keyboard focus only within an active window, so the checks on focus have to
    // wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    ASSERT_TRUE(VorixTest::runPostedWork());
    // Searches anew on each call, so comparing the result with a pointer taken earlier tells
    // whether the row was kept or replaced.
    const auto rowIn = [&](bool inInbox) -> AttentionRow* {
        if (!inInbox)
            return panel.findChild<AttentionRow*>(QStringLiteral("attentionRow:2"));
        auto* inbox = panel.findChild<AttentionInboxSheet*>();
        for (AttentionRow* row : inbox ? inbox->rows() : QList<AttentionRow*>())
            if (row->item().feedId == QStringLiteral("2"))
                return row;
        return nullptr;
    };
    // The dashboard goes first, while no inbox exists yet; the second round opens the inbox and
    // repeats the same steps on its row of the same item.
    for (const bool inInbox : { false, true }) {
        SCOPED_TRACE(inInbox ? "inbox" : "dashboard");
        if (inInbox) {
            panel.showAllButton()->click();
            ASSERT_TRUE(VorixTest::runPostedWork());
        }
        // If the refresh did replace the row, this becomes null and the ASSERT below stops the
        // test before a dangling pointer is used.
        QPointer<AttentionRow> row = rowIn(inInbox);
        ASSERT_TRUE(row);
        QLineEdit* reply = row->findChild<QLineEdit*>();
        reply->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(reply, QStringLiteral("half a reply"));
        // Asks the window the row belongs to, so the same check serves the dashboard and an inbox
        // in a window of its own.
        ASSERT_EQ(row->window()->focusWidget(), reply);

        for (AttentionItemDisplay& item : shown.snapshot.attention)
            if (item.feedId == QStringLiteral("2"))
                item.priority += 1;
        panel.setInputs(shown);
        ASSERT_TRUE(VorixTest::runPostedWork());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_TRUE(row) << "the row of an item still listed stays";
        EXPECT_EQ(rowIn(inInbox), row.data());
        // Index 1 is item 2 in feed(). The row must show the new data as well as keep its widget,
        // so a row that simply ignored the refresh would fail here.
        EXPECT_EQ(row->item().priority, shown.snapshot.attention.at(1).priority);
        EXPECT_EQ(row->inlineReply(), QStringLiteral("half a reply"));
        EXPECT_EQ(row->window()->focusWidget(), reply);
    }
}

// A new item arrives first while a reply is typed and options are ticked in the fifth row: the
// row that has the keyboard stays shown (after the five) with what is in it, and the keys go on
// into its reply line. Once the keyboard has left it, the next refresh puts it out of the five,
// still keeping what is in it while its item is in the feed; when the new item goes, the row is
// back as it was.
TEST_F(AttentionDashboardTest, ARowPushedOutOfTheFiveKeepsItsReplyTicksAndFocus)
{
    auto controller = makeController();
    RightPanelModuleInputs shown = inputs(controller.get());
    // A reference into the list, valid only until the list changes, so all edits through it come
    // before the inputs are used, and the id is copied for later.
    AttentionItemDisplay& fifth = shown.snapshot.attention[4];
    fifth.interactionType = Type::multiSelect;
    fifth.responseOptions = { { "a", "Alpha" }, { "b", "Beta" }, { "c", "Gamma" } };
    const QString id = fifth.feedId;
    DashboardPanel panel(shown);
    panel.resize(420, 1600);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    ASSERT_TRUE(VorixTest::runPostedWork());
    // Visibility counts, not existence: a row out of the five may live on hidden, holding its
    // reply and ticks, and must not pass as shown.
    const auto shownRow = [&]() -> AttentionRow* {
        auto* row = panel.findChild<AttentionRow*>("attentionRow:" + id);
        return row && row->isVisible() ? row : nullptr;
    };
    const auto shownIds = [&] {
        QStringList ids;
        for (AttentionRow* row : panel.findChildren<AttentionRow*>())
            if (row->isVisible())
                ids << row->item().feedId;
        return ids;
    };
    AttentionRow* row = shownRow();
    ASSERT_TRUE(row);
    for (AttentionOptionChip* chip : row->findChildren<AttentionOptionChip*>())
        if (chip->text() == QStringLiteral("Beta"))
            QTest::mouseClick(chip, Qt::LeftButton);
    QLineEdit* reply = row->findChild<QLineEdit*>();
    reply->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(reply, QStringLiteral("half a "));
    ASSERT_EQ(row->selectedOptionIDs(), QSet<QString> { "b" });
    ASSERT_EQ(panel.focusWidget(), reply);
    // Lets the refresh finish and then delivers the deferred deletes, so that the checks see the
    // final set of rows.
    const auto settle = [&] {
        EXPECT_TRUE(VorixTest::runPostedWork());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // Works on a copy, so "shown" stays as the earlier feed to return to at the end. The prepended
    // item moves the fifth to sixth place.
    RightPanelModuleInputs pushed = shown;
    pushed.snapshot.attention.prepend(inboxItem("new", "guidance"));
    panel.setInputs(pushed);
    settle();
    EXPECT_EQ(shownRow(), row) << "the row with the keyboard left the screen";
    // The usual five, plus the row kept because it has the keyboard.
    EXPECT_EQ(shownIds().size(), 6) << shownIds().join(", ").toStdString();
    EXPECT_EQ(panel.focusWidget(), reply);
    // Typed into whatever the application has in focus, not into "reply" directly, which shows
    // that a user's next keys really land there: "half a " and "reply" join up.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("reply"));
    EXPECT_EQ(row->inlineReply(), QStringLiteral("half a reply"));

    // The keyboard leaves the row; the next refresh shows the five only.
    panel.showAllButton()->setFocus(Qt::TabFocusReason);
    // The feed stays the same; the changed count makes these inputs differ from the last ones, as
    // a real refresh would.
    pushed.snapshot.attentionPendingCount += 1;
    panel.setInputs(pushed);
    settle();
    EXPECT_EQ(shownRow(), nullptr) << "the sixth item has no row once the keyboard left it";
    EXPECT_EQ(shownIds().size(), 5);
    EXPECT_EQ(panel.focusWidget(), panel.showAllButton());

    panel.setInputs(shown);
    settle();
    // Looked up again because only the reply and the ticks have to survive the time off screen;
    // the test does not require the same widget.
    row = shownRow();
    ASSERT_TRUE(row) << "the row is back when the new item goes";
    EXPECT_EQ(row->inlineReply(), QStringLiteral("half a reply"));
    EXPECT_EQ(row->selectedOptionIDs(), QSet<QString> { "b" });
}

// A reply whose answer never came may have been taken: the row says just that, in every
// language, never that it was not sent; a reply the service refused says it was not sent.
TEST_F(AttentionDashboardTest, AReplyWithoutAnAnswerIsNeverCalledUnsentInAnyLanguage)
{
    // The locale setting is shared by the whole process, and other tests compare English text. A
    // destructor restores it even when a failed ASSERT leaves the test early.
    struct FollowSystemAfter
    {
        ~FollowSystemAfter() { LocaleSetting::instance().followSystem(); }
    } restore;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        SCOPED_TRACE(VorixL10n::toRaw(locale).toString().toStdString());
        // Set before the controller and the panel are built, so that both start out in this
        // language.
        LocaleSetting::instance().setLocale(locale);
        auto controller = makeController();
        const auto shown = followingPanel(controller.get());
        DashboardPanel& panel = *shown;
        // Gives an empty string while the row or its label is absent or hidden, so it can be
        // polled at any moment during a refresh.
        const auto error = [&]() -> QString {
            auto* row = panel.findChild<AttentionRow*>(QStringLiteral("attentionRow:2"));
            auto* label
                = row ? row->findChild<QLabel*>(QStringLiteral("attentionRowError")) : nullptr;
            return label && label->isVisible() ? label->text() : QString();
        };
        // The text of a failed attempt may still be in the field, so it is selected first and
        // typing replaces it. A failing ASSERT leaves only this lambda, not the test.
        const auto reply = [&](const QString& text) {
            auto* row = panel.findChild<AttentionRow*>(QStringLiteral("attentionRow:2"));
            ASSERT_TRUE(row);
            QLineEdit* field = row->findChild<QLineEdit*>();
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        };
        // Built inside the loop because the expected texts are looked up in the language just set.
        // A lost answer leaves the outcome open and gets the neutral message; a 500 is a definite
        // refusal, so the "not sent" text wraps the server error.
        const struct
        {
            BackendReply answer;
            QString shown;
        } outcomes[] = {
            { BackendReply::lostAnswer(), VorixL10n::text(VorixL10n::Key::errorNoAnswer) },
            { BackendReply::json("{}", 500),
                VorixL10n::text(VorixL10n::Key::attentionComposerNotSent,
                    { { u"error", VorixL10n::text(VorixL10n::Key::errorServer) } }) },
        };
        for (const auto& outcome : outcomes) {
            // Takes over the prefix from SetUp or from the outcome before. The answer is captured
            // by value because the backend keeps the handler beyond this iteration.
            backend().routePrefix("POST", "/api/agent/guidance/inbox/",
                [answer = outcome.answer](const RecordedRequest&) { return answer; });
            reply(QStringLiteral("Friday works"));
            // Waits for the exact text instead of any error, since the message of the previous
            // outcome may still be showing when the second reply goes out.
            EXPECT_TRUE(QTest::qWaitFor([&] { return error() == outcome.shown; }, 60000))
                << error().toStdString();
        }
    }
}
