// The transcript with the keyboard and through Qt's accessibility interfaces: every card action
// reached by Tab and pressed by Return, rows named by their rendered text, and the events that
// tell a screen reader about new and growing rows.
#include "TranscriptFixtures.h"

#include "Core/Chat/MarkdownPieceWorker.h"
#include "VorixUI/Chat/JumpToLatestButton.h"
#include "VorixUI/Chat/TranscriptAccessible.h"
#include "VorixUI/Chat/TranscriptBody.h"
#include "VorixUI/Chat/TranscriptCodeCopies.h"
#include "VorixUI/Chat/TranscriptIslands.h"
#include "VorixUI/Chat/TranscriptView.h"

#include "VorixUI/Controls/LinkOpening.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"

#include "support/AccessibleEventLog.h"
#include "support/LongReply.h"
#include "support/Screenshot.h"
#include "support/SettledTranscript.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>

using namespace ChatViewsTest;
using Kind = ChatTranscriptItem::Kind;

namespace {

M runningReport()
{
    return M("r1", ChatRole::assistant, 5)
        .meta("type", QStringLiteral("task_report"))
        .meta("session_id", QStringLiteral("sub-7"))
        .meta("title", QStringLiteral("EMEA churn check"))
        .meta("status", QStringLiteral("in_progress"))
        .meta("summary", QStringLiteral("Comparing this quarter with the last."));
}

// What the list hands to the platform's accessibility bridge (the tests' offscreen platform has
// none, so it is watched where the list sends it): each event's type and, for a row of the
// list, the row it is about.
struct BridgeEvent
{
    QAccessible::Event type;
    QString rowID;
};

QList<BridgeEvent>* bridgeEvents = nullptr;

void recordBridgeEvent(QAccessibleEvent* event)
{
    if (!bridgeEvents)
        return;
    BridgeEvent recorded { event->type(), {} };
    QAccessibleInterface* target = event->accessibleInterface();
    if (target && target->role() == QAccessible::ListItem && !target->object()
        && target->interface_cast(QAccessible::TextInterface))
        recorded.rowID = static_cast<TranscriptRowAccessible*>(target)->rowID();
    bridgeEvents->append(recorded);
}

class BridgeEvents
{
public:
    BridgeEvents()
    {
        bridgeEvents = &m_events;
        TranscriptAccessible::setObserver(&recordBridgeEvent);
    }
    ~BridgeEvents()
    {
        TranscriptAccessible::setObserver(nullptr);
        bridgeEvents = nullptr;
    }
    // The rows told of with `type`, in order; and every event's type.
    QStringList rows(QAccessible::Event type) const
    {
        QStringList found;
        for (const BridgeEvent& event : m_events)
            if (event.type == type)
                found.append(event.rowID);
        return found;
    }
    int count(QAccessible::Event type) const { return int(rows(type).size()); }
    void clear() { m_events.clear(); }

private:
    QList<BridgeEvent> m_events;
};

QList<ChatMessageDisplay> chattedSession(int count)
{
    QList<ChatMessageDisplay> messages;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "m" + QByteArray::number(i);
        messages.append(M(id.constData(), i % 2 ? ChatRole::system : ChatRole::user, i)
                            .body(QStringLiteral("Message %1").arg(i)));
    }
    return messages;
}

} // namespace

// A change at the end of the list (a message sent, a pending row replaced) tells assistive
// technology of the rows that went and came, one by one, and never of a reorder of the whole
// list, whether the view is told where the change begins or works it out itself.
TEST(TranscriptAccessibility, ATailChangeIsToldAsTheRowsThatWentAndCame)
{
    TranscriptView view;
    view.resize(760, 600);
    view.setRowContext(signedInRowContext());
    QList<ChatMessageDisplay> messages = chattedSession(80);
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    view.show();
    QTest::qWait(30);
    BridgeEvents events;
    // A screen reader has walked the whole list.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    for (int i = 0; i < list->childCount(); ++i)
        ASSERT_NE(list->child(i), nullptr);
    events.clear();

    int made = 0;
    for (const bool told : { false, true }) {
        SCOPED_TRACE(told ? "told where the change begins" : "the whole list given");
        const QString gone = view.rowID(view.rowCount() - 1);
        const qsizetype first = messages.size() - 1;
        messages.removeLast();
        for (int i = 0; i < 2; ++i) {
            const QByteArray id = "new" + QByteArray::number(++made);
            messages.append(M(id.constData(), ChatRole::user, 1000 + messages.size())
                                .body(QStringLiteral("A new message")));
        }
        const QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries(messages);
        view.setEntries(entries, told ? first : 0);
        EXPECT_EQ(events.count(QAccessible::ObjectReorder), 0);
        EXPECT_EQ(events.rows(QAccessible::ObjectDestroyed), QStringList { gone });
        EXPECT_EQ(events.rows(QAccessible::ObjectCreated),
            (QStringList { entries[entries.size() - 2].id, entries.last().id }));
        events.clear();
    }
}

// "Copy code" of a row far from the viewport (which has no layout in the list) copies the code
// from the row's text, as "Copy message" does; a copy that cannot be made shows no "Copied".
TEST(TranscriptAccessibility, CopyCodeOfARowFarAwayCopiesItsCode)
{
    TranscriptView view;
    view.resize(760, 400);
    view.setRowContext(signedInRowContext());
    const QString text = QStringLiteral("Run this:\n\n```sh\nmake deploy\n```\n");
    QList<ChatMessageDisplay> messages {
        M("a1", ChatRole::assistant, 0).turn("T1").body(text).segments({ TextSegment { text } }),
    };
    messages.append(chattedSession(120));
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    view.show();
    QTest::qWait(50);
    const int row = firstRowOfKind(view, Kind::assistantTextSegment);
    ASSERT_GE(row, 0);
    const QString id = view.rowID(row);
    ASSERT_EQ(view.rowLayout(id), nullptr) << "far above the viewport, not laid out";

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view)->child(row);
    ASSERT_NE(element, nullptr);
    QAccessibleInterface* copy = nullptr;
    for (int i = 0; i < element->childCount() && !copy; ++i)
        if (element->child(i)->text(QAccessible::Name) == QStringLiteral("Copy code to clipboard"))
            copy = element->child(i);
    ASSERT_NE(copy, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("make deploy"));
    EXPECT_TRUE(view.codeCopies()->shows(id, 0, 0));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    view.copyCode(id, 0, 3);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(view.codeCopies()->shows(id, 0, 3));
}

TEST(TranscriptKeyboard, TabReachesEveryCardActionAndReturnPressesIt)
{
    TranscriptView view;
    view.resize(760, 600);
    view.setRowContext(signedInRowContext());
    QStringList cancelled;
    QStringList opened;
    view.onCancelSubSession = [&cancelled](QString id) -> QCoro::Task<std::optional<QString>> {
        cancelled.append(id);
        co_return std::nullopt;
    };
    view.onOpenSubSession = [&opened](QString id) -> QCoro::Task<void> {
        opened.append(id);
        co_return;
    };
    view.setEntries(ChatTranscriptBuilder::entries({ runningReport() }));
    view.show();
    QTest::qWait(30);
    const int row = firstRowOfKind(view, Kind::taskReportCard);
    ASSERT_GE(row, 0);
    const QString id = view.rowID(row);

    // Tab into the list: the keyboard is on the card, then on its controls one by one.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.clearFocus();
    view.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view.currentRowID(), id);
    EXPECT_EQ(view.currentAction(), -1);
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_EQ(view.currentAction(), 0);
    QStringList closed;
    for (const TranscriptRowAction& action : view.rowActions(id))
        closed.append(action.name);
    const int press = int(closed.indexOf(QAccessibleActionInterface::pressAction()));
    ASSERT_GE(press, 0) << closed.join(u'|').toStdString();
    while (view.currentAction() < press)
        QTest::keyClick(&view, Qt::Key_Tab);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(view.viewState(id).expanded) << "Return opens the card";

    QStringList names;
    for (const TranscriptRowAction& action : view.rowActions(id))
        names.append(action.name);
    const int stop = int(names.indexOf(QStringLiteral("Stop")));
    const int open = int(names.indexOf(QStringLiteral("Open full session ↗")));
    ASSERT_GE(stop, 0) << names.join(u'|').toStdString();
    ASSERT_GE(open, 0) << names.join(u'|').toStdString();
    while (view.currentAction() < open)
        QTest::keyClick(&view, Qt::Key_Tab);
    QTest::qWait(10);
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-transcript-keyboard-action"));
    QTest::keyClick(&view, Qt::Key_Space);
    QTRY_COMPARE(opened, QStringList { QStringLiteral("sub-7") });

    // Shift+Tab goes back through them to the row itself.
    while (view.currentAction() > -1)
        QTest::keyClick(&view, Qt::Key_Backtab);
    EXPECT_TRUE(view.hasFocus());

    // The same actions for assistive technology, and the card's open state.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QAccessibleInterface* card = list->child(row);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->state().expandable);
    EXPECT_TRUE(card->state().expanded);
    const QStringList actions = card->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains(QStringLiteral("Stop"))) << actions.join(u'|').toStdString();
    card->actionInterface()->doAction(QStringLiteral("Stop"));
    QTRY_COMPARE(cancelled, QStringList { QStringLiteral("sub-7") });
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(card->state().collapsed);
}

// Shift+Tab is Tab reversed: from the control after the list it reaches the current row's
// controls, last first, then the row, then the control before the list.
TEST(TranscriptKeyboard, ShiftTabWalksTheRowsControlsAsTabDoesBackwards)
{
    QWidget window;
    window.resize(760, 700);
    auto* before = new QLineEdit(&window);
    auto* view = new TranscriptView(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(view, 1);
    layout->addWidget(after);
    view->setRowContext(signedInRowContext());
    view->onCancelSubSession
        = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    view->onOpenSubSession = [](QString) -> QCoro::Task<void> { co_return; };
    view->setEntries(ChatTranscriptBuilder::entries({ runningReport() }));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto place = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus == view  ? QStringLiteral("row %1").arg(view->currentAction())
            : focus == before ? QStringLiteral("before")
            : focus == after  ? QStringLiteral("after")
                              : QStringLiteral("elsewhere");
    };
    before->setFocus(Qt::OtherFocusReason);
    QStringList forwards { place() };
    while (forwards.size() < 20 && place() != QLatin1String("after")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forwards.append(place());
    }
    ASSERT_EQ(forwards.last(), QStringLiteral("after")) << forwards.join(u'|').toStdString();
    ASSERT_GE(forwards.size(), 5) << "the row and at least two of its controls";
    QStringList backwards { place() };
    while (backwards.size() < 20 && place() != QLatin1String("before")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backwards.append(place());
    }
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards)
        << backwards.join(u'|').toStdString() << " against " << forwards.join(u'|').toStdString();
}

// The addresses handed to the desktop to open while it lives, instead of opening them.
struct OpenedLinks
{
    OpenedLinks()
    {
        LinkOpening::setOpenerForTesting([this](const QUrl& url) {
            urls.append(url);
            return true;
        });
    }
    ~OpenedLinks() { LinkOpening::setOpenerForTesting({}); }
    QList<QUrl> urls;
};

// A reply taller than the viewport, with its links and code through it: the list in a window
// between two fields, so Tab and Shift+Tab walk into, through and out of it.
struct TallReplyWindow
{
    TallReplyWindow()
    {
        QString reply = QStringLiteral(
            "See the [rollout runbook](https://docs.example.com/runbook) first.\n\n");
        for (int i = 0; i < 14; ++i)
            reply += QStringLiteral("Step %1 of the rollout checks the region's health and "
                                    "waits for the canary to stay green for ten minutes.\n\n")
                         .arg(i + 1);
        reply += QStringLiteral("Write to [the on-call desk](mailto:oncall@example.com), then "
                                "run:\n\n```sh\nmake rollout REGION=emea\n```\n");
        window.resize(760, 460);
        before = new QLineEdit(&window);
        view = new TranscriptView(&window);
        after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(view, 1);
        layout->addWidget(after);
        view->setRowContext(signedInRowContext());
        view->setEntries(ChatTranscriptBuilder::entries({
            M("u1", ChatRole::user, 1).body(QStringLiteral("How do we roll out EMEA?")),
            M("a1", ChatRole::assistant, 2)
                .turn("T1")
                .body(reply)
                .segments({ TextSegment { reply } }),
        }));
        window.show();
        window.activateWindow();
    }

    // Where the keyboard is: a field, the row, or the name of the row's control Tab reached.
    QString place() const
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus == before)
            return QStringLiteral("before");
        if (focus == after)
            return QStringLiteral("after");
        if (focus == view->jumpButton())
            return QStringLiteral("jump");
        if (focus != view)
            return QStringLiteral("elsewhere");
        if (view->currentAction() < 0)
            return QStringLiteral("row ") + view->currentRowID();
        const auto actions = view->rowActions(view->currentRowID());
        return actions[size_t(view->currentAction())].name;
    }

    // The control the keyboard is on, as assistive technology sees it; null on the row itself.
    QAccessibleInterface* focusedControl() const
    {
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(view)->focusChild();
        return focused && focused->role() != QAccessible::ListItem ? focused : nullptr;
    }

    // The viewport on the screen.
    QRect shown() const
    {
        return QRect(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    }

    QWidget window;
    QLineEdit* before = nullptr;
    TranscriptView* view = nullptr;
    QLineEdit* after = nullptr;
};

// Every control of a row that Tab or Shift+Tab reaches comes fully into view (its ring with
// it), also when it lies a screen or more away in a row taller than the viewport; the reader is
// told it has the focus, on screen. Shift+Tab walks the same stops as Tab, backwards.
TEST(TranscriptKeyboard, ATabOntoAControlOutOfViewScrollsItIntoView)
{
    TallReplyWindow f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    const QString reply = f.view->rowID(firstRowOfKind(*f.view, Kind::assistantTextSegment));
    ASSERT_GT(f.view->rowRect(reply).height(), 2 * f.view->viewport()->height())
        << "the reply is taller than the viewport";
    VorixTest::AccessibleEventLog log;
    const auto walk = [&](Qt::Key key, const QString& end) {
        QStringList stops { f.place() };
        while (stops.size() < 30 && f.place() != end) {
            log.take();
            QTest::keyClick(QApplication::focusWidget(), key);
            stops.append(f.place());
            QAccessibleInterface* control = f.focusedControl();
            if (!control)
                continue;
            const QRect rect = control->rect();
            EXPECT_TRUE(f.shown().contains(rect))
                << stops.last().toStdString() << " at " << rect.y() << ".." << rect.bottom()
                << ", viewport " << f.shown().y() << ".." << f.shown().bottom();
            EXPECT_FALSE(control->state().offscreen) << stops.last().toStdString();
            // Nor under the button that floats over the viewport's corner.
            JumpToLatestButton* jump = f.view->jumpButton();
            const int shadow = JumpToLatestButton::shadowMargin;
            const QRect covered(jump->mapToGlobal(QPoint(shadow, shadow)),
                jump->size() - QSize(2 * shadow, 2 * shadow));
            EXPECT_FALSE(jump->isVisible() && covered.intersects(rect))
                << stops.last().toStdString() << " under the jump button";
            EXPECT_TRUE(control->state().focused) << stops.last().toStdString();
            const auto told
                = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus });
            EXPECT_FALSE(told.isEmpty()) << stops.last().toStdString();
            if (stops.last().startsWith(QStringLiteral("Copy code")))
                VorixTest::saveScreenshot(
                    f.view, QStringLiteral("chat-transcript-keyboard-code-copy"));
        }
        return stops;
    };
    f.before->setFocus(Qt::OtherFocusReason);
    // Tab into the list starts at the reply (the last row in view), whose first control, its
    // copy button, is at its top, far above the viewport.
    const QStringList forwards = walk(Qt::Key_Tab, QStringLiteral("after"));
    ASSERT_EQ(forwards.last(), QStringLiteral("after")) << forwards.join(u'|').toStdString();
    EXPECT_EQ(forwards.mid(1, 5),
        QStringList({ QStringLiteral("row ") + reply, QStringLiteral("Copy message"),
            QStringLiteral("rollout runbook"), QStringLiteral("the on-call desk"),
            QStringLiteral("Copy code to clipboard") }))
        << forwards.join(u'|').toStdString();
    // And back from the field after the list: the code's copy control, at the reply's end,
    // first.
    f.view->verticalScrollBar()->setValue(0);
    QStringList backwards = walk(Qt::Key_Backtab, QStringLiteral("before"));
    // The jump button is a stop only while the list is away from its end.
    EXPECT_EQ(backwards.value(1), QStringLiteral("jump"));
    backwards.removeAll(QStringLiteral("jump"));
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards);
}

// The links of a reply are Tab stops among its controls: Return opens one as a click does (only
// web and mail addresses; DECISIONS 7 holds for the keyboard too), the row menu from the
// keyboard offers "Copy link address" for it, and a reader meets it as a focused link with its
// address.
TEST(TranscriptKeyboard, ALinkIsReachedByTabAndOpenedByReturn)
{
    TallReplyWindow f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    OpenedLinks desktop;
    QList<QUrl>& opened = desktop.urls;
    const QString reply = f.view->rowID(firstRowOfKind(*f.view, Kind::assistantTextSegment));

    // Every link stop is where the text shows its link: its middle is the link, for the pointer
    // too.
    const auto actions = f.view->rowActions(reply);
    QStringList links;
    for (const TranscriptRowAction& action : actions) {
        if (action.kind != TranscriptRowAction::Kind::link)
            continue;
        links.append(action.href);
        const TranscriptRowLayout* layout = f.view->readingLayout(reply);
        for (const QRectF& part : action.parts) {
            const QPointF inBody = part.center() - layout->bodyRect(action.body).topLeft();
            const TranscriptBody::Hit hit = layout->body(action.body)->hitTest(inBody);
            EXPECT_EQ(hit.kind, TranscriptBody::Hit::Kind::link) << action.name.toStdString();
            EXPECT_EQ(hit.link, action.href);
        }
    }
    EXPECT_EQ(
        links, QStringList({ "https://docs.example.com/runbook", "mailto:oncall@example.com" }));

    f.before->setFocus(Qt::OtherFocusReason);
    VorixTest::AccessibleEventLog log;
    while (f.place() != QLatin1String("rollout runbook") && f.place() != QLatin1String("after"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(f.place(), QStringLiteral("rollout runbook"));
    QAccessibleInterface* link = f.focusedControl();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("rollout runbook"));
    EXPECT_EQ(
        link->text(QAccessible::Description), QStringLiteral("https://docs.example.com/runbook"));
    EXPECT_TRUE(link->state().focused);
    EXPECT_TRUE(link->state().linked);
    EXPECT_FALSE(
        VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus }).isEmpty());
    QTest::qWait(10);
    VorixTest::saveScreenshot(f.view, QStringLiteral("chat-transcript-keyboard-link"));

    QTest::keyClick(f.view, Qt::Key_Return);
    EXPECT_EQ(opened, QList<QUrl>({ QUrl(QStringLiteral("https://docs.example.com/runbook")) }));
    // A mail link opens with its address alone.
    while (f.place() != QLatin1String("the on-call desk") && f.place() != QLatin1String("after"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(f.place(), QStringLiteral("the on-call desk"));
    QTest::keyClick(f.view, Qt::Key_Enter);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.value(1), QUrl(QStringLiteral("mailto:oncall@example.com")));

    // The menu from the keyboard: the focused link's address to copy, first.
    QTest::keyClick(f.view, Qt::Key_Menu);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Copy link address"));
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("mailto:oncall@example.com"));
    EXPECT_EQ(opened.size(), 2) << "copying opens nothing";

    // Through assistive technology the link opens the same way.
    link = QAccessible::queryAccessibleInterface(f.view)->focusChild();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->role(), QAccessible::Link);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened.size(), 3);
}

// Return on a link whose address is no web or mail address opens nothing, whatever the text
// made of it.
TEST(TranscriptKeyboard, ReturnOpensOnlyWebAndMailLinks)
{
    OpenedLinks desktop;
    QList<QUrl>& opened = desktop.urls;
    TranscriptView view;
    view.resize(760, 500);
    view.setRowContext(signedInRowContext());
    const QString text = QStringLiteral(
        "[a](https://example.com/a) [b](file:///etc/passwd) [c](javascript:alert(1)) "
        "[d](vorix-helper://run) [e](http://example.com/e) "
        "[f](mailto:f@example.com?attach=/etc/passwd) [🚀 launch notes](https://example.com/g)");
    view.setEntries(ChatTranscriptBuilder::entries({ M("a1", ChatRole::assistant, 2)
                                                         .turn("T1")
                                                         .body(text)
                                                         .segments({ TextSegment { text } }) }));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.clearFocus();
    view.setFocus(Qt::TabFocusReason);
    const QString reply = view.rowID(firstRowOfKind(view, Kind::assistantTextSegment));
    ASSERT_EQ(view.currentRowID(), reply);
    const auto actions = view.rowActions(reply);
    for (int i = 0; i < int(actions.size()); ++i) {
        QTest::keyClick(&view, Qt::Key_Tab);
        ASSERT_EQ(view.currentAction(), i);
        if (actions[size_t(i)].kind == TranscriptRowAction::Kind::link)
            QTest::keyClick(&view, Qt::Key_Return);
    }
    EXPECT_EQ(opened,
        QList<QUrl>({ QUrl(QStringLiteral("https://example.com/a")),
            QUrl(QStringLiteral("http://example.com/e")),
            QUrl(QStringLiteral("mailto:f@example.com")),
            QUrl(QStringLiteral("https://example.com/g")) }));
    // A link's name is its words, an emoji among them too.
    EXPECT_EQ(actions.back().kind, TranscriptRowAction::Kind::link);
    EXPECT_EQ(actions.back().name, QStringLiteral("🚀 launch notes"));
}

// Home, End, PageUp and PageDown move the current row (and scroll it into view), as Up and
// Down do.
TEST(TranscriptKeyboard, HomeEndAndPageKeysMoveTheCurrentRow)
{
    TranscriptView view;
    view.resize(760, 420);
    view.setRowContext(signedInRowContext());
    view.setEntries(ChatTranscriptBuilder::entries(chattedSession(120)));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus(Qt::TabFocusReason);
    const auto current = [&] { return view.rowIndex(view.currentRowID()); };
    const auto shown = [&] {
        const QRect row = view.rowRect(view.currentRowID());
        return row.top() >= 0 && row.bottom() < view.viewport()->height();
    };
    const int last = view.rowCount() - 1;

    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(current(), 0);
    EXPECT_TRUE(shown());
    QTest::keyClick(&view, Qt::Key_PageDown);
    const int pageDown = current();
    EXPECT_GE(pageDown, 3) << "a page on, not one row";
    EXPECT_TRUE(shown());
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_GT(current(), pageDown);
    EXPECT_TRUE(shown());
    const int twoPages = current();
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_LE(current(), twoPages - 3);
    EXPECT_TRUE(shown());
    const int back = current();
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(current(), back + 1);

    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(current(), last);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(view.isAtBottom());
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_LE(current(), last - 3);
    EXPECT_TRUE(shown());
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(current(), 0);
}

TEST(TranscriptAccessibility, RowsReadTheirRenderedTextWithAuthorAndTime)
{
    TranscriptView view;
    view.resize(760, 600);
    TranscriptRowContext value = signedInRowContext();
    value.composeAttachments = [](const QString& id) {
        return id == QLatin1String("u1") ? QList<ChatComposeAttachment> { attachment(
                   ChatComposeAttachment::Kind::pastedImage, jpegDataURL(80, 40)) }
                                         : QList<ChatComposeAttachment> {};
    };
    view.setRowContext(value);
    const QString text = QStringLiteral("EMEA is **2.1%** above plan.");
    view.setEntries(ChatTranscriptBuilder::entries({
        M("u1", ChatRole::user, 1).body(QStringLiteral("How is EMEA doing?")),
        M("a1", ChatRole::assistant, 2).turn("T1").body(text).segments({ TextSegment { text } }),
    }));
    view.setLoadOlder(true, true);
    view.show();
    QTest::qWait(30);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_EQ(list->childCount(), view.rowCount() + 1) << "the load-older row comes first";
    QAccessibleInterface* older = list->child(0);
    EXPECT_EQ(older->text(QAccessible::Name), QStringLiteral("Load older messages"));
    EXPECT_TRUE(older->state().busy);
    EXPECT_EQ(list->indexOfChild(older), 0);

    const int user = firstRowOfKind(view, Kind::userMessage);
    const int answer = firstRowOfKind(view, Kind::assistantTextSegment);
    EXPECT_EQ(list->child(answer + 1)->text(QAccessible::Name),
        QStringLiteral("EMEA is 2.1% above plan."));
    const QString userName = list->child(user + 1)->text(QAccessible::Name);
    EXPECT_TRUE(userName.startsWith(QStringLiteral("You, "))) << userName.toStdString();
    EXPECT_TRUE(userName.contains(QStringLiteral("How is EMEA doing?"))) << userName.toStdString();
    EXPECT_TRUE(userName.endsWith(QStringLiteral("Sent pasted image"))) << userName.toStdString();
    EXPECT_EQ(list->indexOfChild(list->child(user + 1)), user + 1);
}

TEST(TranscriptAccessibility, AGrowingRowIsAnnouncedAtMostTwiceASecond)
{
    TranscriptView view;
    view.resize(760, 600);
    view.setRowContext(signedInRowContext());
    QList<ChatMessageDisplay> messages { M("u1", ChatRole::user, 1).body(QStringLiteral("Hi")) };
    M reply = M("a1", ChatRole::assistant, 2).turn("T1").streaming(StreamingPhase::streaming);
    QString text = QStringLiteral("Looking");
    messages.append(reply.body(text).segments({ TextSegment { text } }));
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    view.show();
    QTest::qWait(30);
    QStringList announced;
    QObject::connect(&view, &TranscriptView::rowTextAnnounced,
        [&](const QString& id) { announced.append(view.rowAccessibleName(view.rowIndex(id))); });

    // Deltas in quick succession: the first is announced at once, the rest together later,
    // with the text of then.
    QElapsedTimer clock;
    clock.start();
    for (const char* more : { " at", " the", " logs" }) {
        text += QString::fromLatin1(more);
        messages.last() = reply.body(text).segments({ TextSegment { text } });
        view.setEntries(ChatTranscriptBuilder::entries(messages));
    }
    const auto about = [&announced] {
        return int(std::count_if(announced.begin(), announced.end(),
            [](const QString& name) { return name.startsWith(QStringLiteral("Looking")); }));
    };
    EXPECT_EQ(about(), 1);
    QTRY_COMPARE(about(), 2);
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_EQ(announced.last(), QStringLiteral("Looking at the logs"));
}

TEST(TranscriptIslands, TheWorkingMemoryCardIsTheRightPanelsOwnCard)
{
    TranscriptView view;
    view.resize(760, 700);
    view.setRowContext(signedInRowContext());
    const QString item = QStringLiteral(
        "{\"id\":\"wm1\",\"content\":\"Reconcile EMEA revenue\",\"kind\":\"task\","
        "\"status\":\"in_progress\",\"metadata\":{\"progress\":{\"completed\":2,\"total\":5}}}");
    view.setEntries(ChatTranscriptBuilder::entries({
        M("u1", ChatRole::user, 1).body(QStringLiteral("What is open?")),
        M("w1", ChatRole::assistant, 2)
            .meta("type", QStringLiteral("working_memory_card"))
            .meta("wm_item", item),
    }));
    view.show();
    QTest::qWait(50);
    const int row = firstRowOfKind(view, Kind::workingMemoryCard);
    ASSERT_GE(row, 0);
    WorkingMemoryCard* card = view.islands()->card(view.rowID(row));
    ASSERT_NE(card, nullptr) << "a real card, not a painted stand-in";
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Reconcile EMEA revenue"));
    const QRect rowRect = view.rowRect(view.rowID(row));
    EXPECT_EQ(card->geometry().top(), rowRect.top());
    EXPECT_EQ(card->geometry().height(), rowRect.height()) << "the row is as tall as the card";
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-transcript-working-memory-card"));

    // Scrolled away, the card goes with its row.
    view.setEntries(ChatTranscriptBuilder::entries(
        { M("u1", ChatRole::user, 1).body(QStringLiteral("What is open?")) }));
    QTest::qWait(10);
    EXPECT_EQ(view.islands()->card(QStringLiteral("w1")), nullptr);
}

// A long reply whose rows a reader has met, its text then replaced (a stored copy of it): text and
// name changes are told for the rows that changed where a reader may be (on the screen), never
// for a row that did not change, nor for one away from the screen; such a row reads its new
// text when a reader comes to it.
TEST(TranscriptAccessibility, ReplacedPiecesAreToldOnlyWhereAReaderMayBe)
{
    const QString reply = QStringLiteral("Replaced pieces.\n\n")
        + VorixTest::longMarkdownReply(120 * 1024) + QStringLiteral("\nThe last words.\n");
    const auto session = [](const QString& body) {
        return QList<ChatMessageDisplay> {
            M("u1", ChatRole::user, 1).body(QStringLiteral("Write it up.")),
            M("a1", ChatRole::assistant, 2).turn("T1").body(body),
        };
    };
    const auto changedAt = [&reply](qsizetype at) {
        QString text = reply;
        return text.insert(text.indexOf(QLatin1Char(' '), at), QStringLiteral(" altered"));
    };
    const struct
    {
        const char* name;
        QString text;
        // Shown first as written (its pieces not made yet), not parsed.
        bool plainFirst = false;
    } cases[] = {
        { "a word changed far above the screen", changedAt(reply.size() / 5) },
        { "a word changed on the screen", changedAt(reply.size() - 30) },
        { "every piece parsed after it showed as written",
            QString(reply).replace(QStringLiteral("Replaced"), QStringLiteral("Parsed")), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptView view;
        view.resize(760, 600);
        view.setRowContext(signedInRowContext());
        if (c.plainFirst) {
            MarkdownPieceWorker::shared().waitUntilIdle(120000);
            MarkdownPieceWorker::shared().forget();
            view.setEntries(ChatTranscriptBuilder::entries(session(c.text)));
        } else {
            view.setEntries(VorixTest::settledEntries(session(reply)));
        }
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isAtBottom(); }, 60000));
        VorixTest::AccessibleEventLog log;
        BridgeEvents events;
        // A reader walks the whole list.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
        const auto readRow = [&](int row) {
            QAccessibleTextInterface* text = list->child(row)->textInterface();
            return text->text(0, text->characterCount());
        };
        QHash<QString, QString> before;
        for (int row = 0; row < view.rowCount(); ++row)
            before.insert(view.rowID(row), readRow(row));
        ASSERT_GE(before.size(), 10);
        events.clear();
        log.take();

        ASSERT_NE(c.text, reply);
        view.setEntries(VorixTest::settledEntries(session(c.text)));
        QCoreApplication::processEvents();

        const QList<QAccessible::Event> told { QAccessible::TextInserted, QAccessible::TextRemoved,
            QAccessible::TextUpdated, QAccessible::NameChanged };
        QSet<QString> toldRows;
        for (QAccessible::Event type : told)
            for (const QString& id : events.rows(type))
                toldRows.insert(id);
        EXPECT_EQ(VorixTest::AccessibleEventLog::ofTypes(log.take(), told).size() > 0,
            !toldRows.isEmpty());
        int changedOnScreen = 0;
        for (int row = 0; row < view.rowCount(); ++row) {
            const QString id = view.rowID(row);
            const bool onScreen = view.rowRect(id).intersects(view.viewport()->rect());
            const QString now = readRow(row);
            const bool changed = !before.contains(id) || before.value(id) != now;
            changedOnScreen += changed && onScreen;
            if (toldRows.contains(id)) {
                EXPECT_TRUE(changed && onScreen) << "row " << row << " told, on the screen "
                                                 << onScreen << ", changed " << changed;
            }
            // Read afresh, a row reads what it shows now.
            if (c.text.contains(QStringLiteral(" altered")) && !onScreen && changed) {
                EXPECT_TRUE(now.contains(QStringLiteral("altered"))) << row;
            }
        }
        if (changedOnScreen > 0) {
            EXPECT_FALSE(toldRows.isEmpty());
        }
        // Rows made are told only within a screen of it (a reader would ask each for its name,
        // which takes its layout); the others are met as the list is read.
        const QRect reach = view.viewport()->rect().adjusted(
            0, -view.viewport()->height(), 0, view.viewport()->height());
        for (const QString& id : events.rows(QAccessible::ObjectCreated))
            EXPECT_TRUE(view.rowRect(id).intersects(reach)) << "row " << view.rowIndex(id);
    }
}
