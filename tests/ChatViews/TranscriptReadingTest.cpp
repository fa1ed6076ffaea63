// The transcript read through Qt's accessibility interfaces as a screen reader reads it: each
// row's text by character, word and line with the selection the user sees, tables, lists,
// formulas and links as structure, a streamed reply told as the text it gained, and the controls
// inside a row as elements that take the focus as Tab moves through them.
#include "TranscriptFixtures.h"

#include "support/PaintedRegion.h"

#include "VorixUI/Chat/TranscriptAccessible.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/LinkOpening.h"
#include "VorixUI/Controls/VorixStateNotice.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ChatViewsTest;
using Kind = ChatTranscriptItem::Kind;

namespace {

ChatMessageDisplay readingReply(const char* id, const QString& text, bool streaming = false)
{
    M message = M(id, ChatRole::assistant, 2).turn("T1").body(text);
    if (streaming)
        message.streaming(StreamingPhase::streaming);
    return message.segments({ TextSegment { text } });
}

// What the list tells assistive technology. The tests' offscreen platform has no accessibility
// of its own, so the list's events are watched where it sends them.
struct ReadingTold
{
    QAccessible::Event type;
    QAccessibleInterface* target = nullptr;
    int position = -1;
    QString removed;
    QString inserted;
    QAccessible::State changed;
};

class ReadingEventLog
{
public:
    ReadingEventLog()
    {
        s_current = this;
        TranscriptAccessible::setObserver(&ReadingEventLog::handle);
    }
    ~ReadingEventLog()
    {
        TranscriptAccessible::setObserver(nullptr);
        s_current = nullptr;
    }
    QList<ReadingTold> of(QAccessible::Event type) const
    {
        QList<ReadingTold> found;
        for (const ReadingTold& told : events)
            if (told.type == type)
                found.append(told);
        return found;
    }
    QList<ReadingTold> events;

private:
    static void handle(QAccessibleEvent* event)
    {
        ReadingTold told { event->type(), event->accessibleInterface() };
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            told.position = insert->changePosition();
            told.inserted = insert->textInserted();
            break;
        }
        case QAccessible::TextRemoved: {
            auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            told.position = remove->changePosition();
            told.removed = remove->textRemoved();
            break;
        }
        case QAccessible::TextUpdated: {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            told.position = update->changePosition();
            told.removed = update->textRemoved();
            told.inserted = update->textInserted();
            break;
        }
        case QAccessible::StateChanged:
            told.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
            break;
        default:
            break;
        }
        s_current->events.append(told);
    }
    static inline ReadingEventLog* s_current = nullptr;
};

std::string readingDescribe(QAccessibleInterface* element)
{
    return element ? QStringLiteral("%1 \"%2\"")
                         .arg(int(element->role()))
                         .arg(element->text(QAccessible::Name))
                         .toStdString()
                   : std::string("none");
}

QString readingWholeText(QAccessibleInterface* row)
{
    return row->textInterface()->text(0, row->textInterface()->characterCount());
}

} // namespace

class ReadingUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(TranscriptReading, ARowReadsItsTextByWordAndLineWhereItIsDrawn)
{
    TranscriptView view;
    view.resize(420, 600);
    view.setRowContext(signedInRowContext());
    const QString text = QStringLiteral(
        "The nightly restart comes from the health check, which times out while the backup "
        "runs. Raising the timeout to thirty seconds fixes it.\n\nA *second* paragraph.");
    view.setEntries(ChatTranscriptBuilder::entries(
        { M("u1", ChatRole::user, 1).body(QStringLiteral("Why?")), readingReply("a1", text) }));
    view.show();
    QTest::qWait(30);

    QAccessibleInterface* row
        = QAccessible::queryAccessibleInterface(&view)->child(
            firstRowOfKind(view, Kind::assistantTextSegment));
    ASSERT_NE(row, nullptr);
    QAccessibleTextInterface* reader = row->textInterface();
    ASSERT_NE(reader, nullptr);
    const QString first = QStringLiteral(
        "The nightly restart comes from the health check, which times out while the backup "
        "runs. Raising the timeout to thirty seconds fixes it.");
    EXPECT_EQ(readingWholeText(row), first + QStringLiteral("\nA second paragraph."));
    EXPECT_EQ(row->text(QAccessible::Name), first + QChar(0x2026)) << "the name is the first line";

    // Words.
    const int health = int(first.indexOf(QStringLiteral("health")));
    int start = -1;
    int end = -1;
    EXPECT_EQ(reader->textAtOffset(health + 2, QAccessible::WordBoundary, &start, &end).trimmed(),
        QStringLiteral("health"));

    // Lines as drawn: the paragraph wraps at this width, and the lines follow each other.
    QStringList lines;
    for (int offset = 0; offset < reader->characterCount();) {
        const QString line = reader->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        ASSERT_EQ(start, offset) << lines.join(u'|').toStdString();
        ASSERT_GT(end, start);
        lines.append(line);
        offset = end;
    }
    EXPECT_GE(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.join(QString()), readingWholeText(row));
    EXPECT_FALSE(lines.first().contains(u'\n')) << "a wrapped line, not the paragraph";
    EXPECT_EQ(lines.last(), QStringLiteral("A second paragraph."));
    EXPECT_EQ(reader->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), lines[1]);
    EXPECT_EQ(reader->textBeforeOffset(end, QAccessible::LineBoundary, &start, &end), lines[1]);

    // Character boxes where the characters are drawn: in the row, left to right along a line,
    // lower on the next line, and the point of a box gives its character back.
    const QRect a = reader->characterRect(0);
    const QRect b = reader->characterRect(1);
    EXPECT_TRUE(row->rect().contains(a)) << "row " << row->rect().y() << " char " << a.y();
    EXPECT_GT(b.left(), a.left());
    EXPECT_EQ(b.top(), a.top());
    EXPECT_GT(reader->characterRect(int(lines[0].size())).top(), a.top());
    for (int offset : { 0, 10, health, int(lines[0].size()) + 2 })
        EXPECT_EQ(reader->offsetAtPoint(reader->characterRect(offset).center()), offset);
}

TEST(TranscriptReading, TheSelectionIsTheOneTheUserSeesBothWays)
{
    TranscriptView view;
    view.resize(600, 500);
    view.setRowContext(signedInRowContext());
    const QString text = QStringLiteral("The health check times out while the backup runs.");
    view.setEntries(ChatTranscriptBuilder::entries({ readingReply("a1", text) }));
    view.show();
    QTest::qWait(30);
    const int index = firstRowOfKind(view, Kind::assistantTextSegment);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&view)->child(index);
    QAccessibleTextInterface* reader = row->textInterface();
    ReadingEventLog log;

    // The reader selects: the user sees it selected and copies it.
    const int from = int(text.indexOf(QStringLiteral("health check")));
    reader->setSelection(0, from, from + 12);
    EXPECT_EQ(view.selectedText(), QStringLiteral("health check"));
    ASSERT_EQ(reader->selectionCount(), 1);
    int start = -1;
    int end = -1;
    reader->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(from, from + 12));
    EXPECT_EQ(reader->cursorPosition(), from + 12);

    // The user selects a word with the mouse: the reader is told and reads it selected.
    log.events.clear();
    const int backup = int(text.indexOf(QStringLiteral("backup")));
    const QPoint point = view.viewport()->mapFromGlobal(reader->characterRect(backup + 2).center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(view.selectedText(), QStringLiteral("backup"));
    reader->selection(0, &start, &end);
    EXPECT_EQ(reader->text(start, end), QStringLiteral("backup"));
    const QList<ReadingTold> told = log.of(QAccessible::TextSelectionChanged);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.last().target == row);

    reader->removeSelection(0);
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(reader->selectionCount(), 0);
}

TEST(TranscriptReading, TablesListsFormulasAndLinksReadAsStructure)
{
    TranscriptView view;
    view.resize(760, 900);
    view.setRowContext(signedInRowContext());
    const QString text = QStringLiteral(
        "| Region | Q2 revenue |\n|---|---:|\n| EMEA | €1.3M |\n| APAC | €0.8M |\n\n"
        "- Regions\n  - EMEA on track\n\n"
        "The margin is $m = \\frac{R - C}{R}$ and the yearly growth is\n\n$$G = (1 + g)^{4} - 1$$\n\n"
        "See the [rollout runbook](https://docs.example.com/runbook).");
    view.setEntries(ChatTranscriptBuilder::entries({ readingReply("a1", text) }));
    view.show();
    QTest::qWait(30);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&view)->child(
        firstRowOfKind(view, Kind::assistantTextSegment));
    const QString read = readingWholeText(row);
    const QStringList expected {
        "Region, Q2 revenue\nRegion: EMEA, Q2 revenue: €1.3M\nRegion: APAC, Q2 revenue: €0.8M\n",
        "\n• Regions\nLevel 2 • EMEA on track\n",
        "The margin is m = \\frac{R - C}{R} and the yearly growth is\nG = (1 + g)^{4} - 1\n",
        "See the rollout runbook.",
    };
    for (const QString& part : expected)
        EXPECT_TRUE(read.contains(part)) << part.toStdString() << "\nin\n" << read.toStdString();
    EXPECT_FALSE(read.contains(u'$'));

    // The link is a child of the row: its role, its text, its address, and Press opens it.
    QAccessibleInterface* link = nullptr;
    for (int i = 0; i < row->childCount(); ++i)
        if (row->child(i)->role() == QAccessible::Link)
            link = row->child(i);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("rollout runbook"));
    EXPECT_EQ(link->text(QAccessible::Description), QStringLiteral("https://docs.example.com/runbook"));
    EXPECT_TRUE(link->parent() == row);
    EXPECT_EQ(row->indexOfChild(link), row->childCount() - 1);
    EXPECT_TRUE(row->rect().contains(link->rect().center()));
    ReadingUrlRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    ASSERT_EQ(link->actionInterface()->actionNames(),
        QStringList { QAccessibleActionInterface::pressAction() });
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(opened.urls, QList<QUrl> { QUrl(QStringLiteral("https://docs.example.com/runbook")) });

    // An address nothing opens: the window says so with the address, as for a click, and the
    // notice is a notification a screen reader speaks as it shows.
    LinkOpening::setOpenerForTesting([](const QUrl&) { return false; });
    const auto restore = qScopeGuard([] { LinkOpening::setOpenerForTesting({}); });
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    VorixStateNotice* notice = LinkOpening::failureNotice(&view);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(notice);
    EXPECT_EQ(told->role(), QAccessible::Notification);
    EXPECT_TRUE(told->text(QAccessible::Name).contains(QStringLiteral("docs.example.com/runbook")))
        << told->text(QAccessible::Name).toStdString();
}

// A streamed reply: the reader is told the lines each step completed, at most twice a second,
// and never a line still being written (markdown not closed yet reads as raw characters, which
// the next delta would take back). What it was told always adds up to the complete lines of the
// text it would read fresh, and to the whole text once the reply ends.
TEST(TranscriptReading, AStreamedReplyIsToldAsTheLinesItCompleted)
{
    TranscriptView view;
    view.resize(760, 600);
    view.setRowContext(signedInRowContext());
    const QList<ChatMessageDisplay> before {
        M("u1", ChatRole::user, 1).body(QStringLiteral("How did the margin move?")),
    };
    const auto entriesWith = [&before](const QString& text, bool streaming = true) {
        QList<ChatMessageDisplay> messages = before;
        messages.append(readingReply("a1", text, streaming));
        return ChatTranscriptBuilder::entries(messages);
    };
    // Each step grows the markdown; some of them redraw the line being written (a formula,
    // emphasis or a link closes).
    const QStringList steps {
        QStringLiteral("The margin"),
        QStringLiteral("The margin is $m"),
        QStringLiteral("The margin is $m = 0.31$ this quarter"),
        QStringLiteral("The margin is $m = 0.31$ this quarter, **up"),
        QStringLiteral("The margin is $m = 0.31$ this quarter, **up** from 0.28.\n\n- EMEA"),
        QStringLiteral("The margin is $m = 0.31$ this quarter, **up** from 0.28.\n\n- EMEA grew"),
        QStringLiteral("The margin is $m = 0.31$ this quarter, **up** from 0.28.\n\n- EMEA grew\n"
                       "- see the [runbook](https://docs.example.co"),
        QStringLiteral("The margin is $m = 0.31$ this quarter, **up** from 0.28.\n\n- EMEA grew\n"
                       "- see the [runbook](https://docs.example.com/runbook) for"),
    };
    view.setEntries(entriesWith(steps.first()));
    view.show();
    QTest::qWait(30);
    ReadingEventLog log;
    const int index = firstRowOfKind(view, Kind::assistantTextSegment);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&view)->child(index);
    QAccessibleInterface* question = QAccessible::queryAccessibleInterface(&view)->child(
        firstRowOfKind(view, Kind::userMessage));
    const auto completeLines = [](QString text) {
        text.truncate(text.lastIndexOf(u'\n') + 1);
        return text;
    };
    // What the reader has: every change it is told, from nothing.
    QString heard;
    QStringList inserted;
    const auto apply = [&](const ReadingTold& told) {
        EXPECT_TRUE(told.target == row);
        EXPECT_EQ(told.type, QAccessible::TextInserted) << "nothing told is taken back";
        EXPECT_EQ(heard.mid(told.position, told.removed.size()), told.removed);
        heard.replace(told.position, told.removed.size(), told.inserted);
        inserted.append(told.inserted);
    };
    for (qsizetype step = 1; step <= steps.size(); ++step) {
        log.events.clear();
        const bool end = step == steps.size();
        view.setEntries(entriesWith(steps[std::min(step, steps.size() - 1)], !end));
        // Past the half second the change is told at once.
        QTest::qWait(520);
        for (const ReadingTold& one : std::as_const(log.events)) {
            if (one.type == QAccessible::TextInserted || one.type == QAccessible::TextRemoved
                || one.type == QAccessible::TextUpdated)
                apply(one);
            EXPECT_TRUE(one.target != question) << "nothing about a row that did not change";
        }
        // The name stays the first line, however long the reply grows.
        EXPECT_LE(row->text(QAccessible::Name).size(), 161);
        const QString now = readingWholeText(row);
        EXPECT_EQ(heard, end ? now : completeLines(now)) << step;
        TranscriptView fresh;
        fresh.resize(760, 600);
        fresh.setRowContext(signedInRowContext());
        fresh.setEntries(entriesWith(steps[std::min(step, steps.size() - 1)], !end));
        EXPECT_EQ(now,
            readingWholeText(QAccessible::queryAccessibleInterface(&fresh)->child(index)))
            << step;
    }
    EXPECT_TRUE(heard.contains(QStringLiteral("see the runbook for"))) << heard.toStdString();
    for (const QString& text : std::as_const(inserted))
        EXPECT_FALSE(text.contains(QStringLiteral("](")) || text.contains(u'$') || text.contains(u'*'))
            << text.toStdString();

    // Quick deltas: told at once, then once more with all the lines completed since.
    log.events.clear();
    QString text = steps.last();
    for (const char* more : { ".\n- APAC held", "\n- LATAM fell", "\n- NA" }) {
        text += QString::fromLatin1(more);
        view.setEntries(entriesWith(text));
    }
    EXPECT_EQ(log.of(QAccessible::TextInserted).size(), 1);
    QTRY_COMPARE(log.of(QAccessible::TextInserted).size(), 2);
    EXPECT_TRUE(log.of(QAccessible::TextInserted).last().inserted.endsWith(
        QStringLiteral("LATAM fell\n")))
        << log.of(QAccessible::TextInserted).last().inserted.toStdString();
}

TEST(TranscriptReading, TabInsideARowFocusesItsControlsAndLeavingHidesTheRing)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new TranscriptView;
    auto* field = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(field);
    window.resize(760, 640);
    view->setRowContext(signedInRowContext());
    view->onCancelSubSession = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    view->onOpenSubSession = [](QString) -> QCoro::Task<void> { co_return; };
    view->setEntries(ChatTranscriptBuilder::entries({
        M("r1", ChatRole::assistant, 5)
            .meta("type", QStringLiteral("task_report"))
            .meta("session_id", QStringLiteral("sub-7"))
            .meta("title", QStringLiteral("EMEA churn check"))
            .meta("status", QStringLiteral("in_progress"))
            .meta("summary", QStringLiteral("Comparing this quarter with the last.")),
    }));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::qWait(30);
    const QImage unfocused = view->viewport()->grab().toImage();

    ReadingEventLog log;
    view->setFocus(Qt::TabFocusReason);
    const int index = firstRowOfKind(*view, Kind::taskReportCard);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* card = list->child(index);
    ASSERT_FALSE(log.of(QAccessible::Focus).isEmpty());
    EXPECT_TRUE(log.of(QAccessible::Focus).last().target == card) << readingDescribe(log.of(QAccessible::Focus).last().target);
    EXPECT_TRUE(list->focusChild() == card);

    // The card's controls are its children: buttons with their names and Press. The one that
    // opens the card is named by the card and says that it is closed.
    int disclosure = -1;
    for (int i = 0; i < card->childCount(); ++i)
        if (card->child(i)->state().expandable)
            disclosure = i;
    ASSERT_GE(disclosure, 0);
    QAccessibleInterface* header = card->child(disclosure);
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name), card->text(QAccessible::Name));
    EXPECT_TRUE(header->state().collapsed);

    // Tab: the focus goes to each control in turn, and the reader is told each time.
    log.events.clear();
    while (view->currentAction() < disclosure) {
        QTest::keyClick(view, Qt::Key_Tab);
        ASSERT_EQ(log.of(QAccessible::Focus).size(), view->currentAction() + 1);
        EXPECT_TRUE(log.of(QAccessible::Focus).last().target == card->child(view->currentAction())) << readingDescribe(log.of(QAccessible::Focus).last().target);
    }
    EXPECT_TRUE(header->state().focused);
    EXPECT_FALSE(card->state().focused);
    EXPECT_TRUE(list->focusChild() == header);

    // Space opens the card: the control and the card say so.
    log.events.clear();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(view->viewState(view->rowID(index)).expanded);
    bool headerTold = false;
    bool cardTold = false;
    for (const ReadingTold& told : log.of(QAccessible::StateChanged)) {
        headerTold |= told.target == header && told.changed.expanded;
        cardTold |= told.target == card && told.changed.expanded;
    }
    EXPECT_TRUE(headerTold);
    EXPECT_TRUE(cardTold);
    EXPECT_TRUE(header->state().expanded);

    // The open card has Stop and "Open full session": each a focusable button, reached by Tab.
    QStringList names;
    for (int i = 0; i < card->childCount(); ++i) {
        names.append(card->child(i)->text(QAccessible::Name));
        EXPECT_EQ(card->child(i)->role(), QAccessible::Button);
        EXPECT_TRUE(card->child(i)->state().focusable);
        EXPECT_EQ(card->child(i)->actionInterface()->actionNames(),
            QStringList { QAccessibleActionInterface::pressAction() });
    }
    ASSERT_TRUE(names.contains(QStringLiteral("Stop"))) << names.join(u'|').toStdString();
    const int open = int(names.indexOf(QStringLiteral("Open full session ↗")));
    ASSERT_GT(open, view->currentAction()) << names.join(u'|').toStdString();
    log.events.clear();
    while (view->currentAction() < open)
        QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_FALSE(log.of(QAccessible::Focus).isEmpty());
    EXPECT_TRUE(log.of(QAccessible::Focus).last().target == card->child(open))
        << readingDescribe(log.of(QAccessible::Focus).last().target);
    EXPECT_TRUE(card->rect().contains(card->child(open)->rect()));

    // Focus leaves the list: the ring goes with it, so the row is painted again.
    const QImage focused = view->viewport()->grab().toImage();
    VorixTest::PaintedRegion watch;
    view->viewport()->installEventFilter(&watch);
    const QRect ring = view->rowRect(view->rowID(index));
    field->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return watch.painted.contains(ring.topLeft() + QPoint(2, 2)); }, 60000));
    view->viewport()->removeEventFilter(&watch);
    // What it shows then, once the row has settled, is the row without a ring (the moving bar
    // left out).
    const QString id = view->rowID(index);
    view->toggleExpanded(id);
    const auto still = [&](QImage image) {
        const QRect moving = view->rowLayout(id)
                                 ->animatedRect()
                                 .translated(view->rowRect(id).topLeft())
                                 .toAlignedRect()
                                 .adjusted(-2, -2, 2, 2);
        QPainter(&image).fillRect(moving, Qt::black);
        return image;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return still(view->viewport()->grab().toImage()) == still(unfocused); }, 60000));
    EXPECT_FALSE(still(focused) == still(unfocused));
}

TEST(TranscriptReading, MenuKeysOpenTheRowMenuOnItsFirstItem)
{
    TranscriptView view;
    view.resize(760, 600);
    view.setRowContext(signedInRowContext());
    view.setEntries(ChatTranscriptBuilder::entries(
        { M("u1", ChatRole::user, 1).body(QStringLiteral("How is EMEA doing?")) }));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.clearFocus();
    view.setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(view.currentRowID().isEmpty());
    for (const auto& [key, modifiers] : { std::pair { Qt::Key_Menu, Qt::NoModifier },
             std::pair { Qt::Key_F10, Qt::ShiftModifier } }) {
        QTest::keyClick(&view, key, modifiers);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        ASSERT_FALSE(menu->actions().isEmpty());
        ASSERT_TRUE(menu->activeAction() == menu->actions().first()) << int(key);
        EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("Copy message"));
        menu->close();
        QTest::qWait(10);
    }
}

#include "TranscriptReadingTest.moc"
