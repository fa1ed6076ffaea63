// The transcript as a document: text selected with the mouse and copied, links that open and can
// be copied, code blocks with their own copy feedback, code and tables that scroll sideways.
#include "TranscriptFixtures.h"

#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Chat/TranscriptBody.h"
#include "VorixUI/Controls/LinkOpening.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Chat/TranscriptCodeCopies.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"

#include "support/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace ChatViewsTest;
using Kind = ChatTranscriptItem::Kind;

namespace {

class SelectionUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Looked up by name at run time: renaming it means changing the "open" string given to
    // setUrlHandler too.
    void open(const QUrl& url) { opened.append(url); }
};

TranscriptRowContext selectionContext()
{
    TranscriptRowContext value;
    // A constant clock, so the rows and their screenshots don't change with the time of the run.
    value.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    return value;
}

M selectionAnswer(const char* id, qint64 second, const QString& text)
{
    // The text goes in twice, as the body and as the single text segment, so both tell the same
    // story. The turn is always "T1", so two answers made here would belong to one turn.
    return M(id, ChatRole::assistant, second)
        .turn("T1")
        .body(text)
        .segments({ TextSegment { text } });
}

// A transcript shown in a window, with helpers that find rows and points in their texts.
struct Shown
{
    // When the constructor returns the view is visible and has had 30 ms of event loop, so the
    // helpers below can ask for row rectangles and layouts straight away.
    explicit Shown(const QList<ChatMessageDisplay>& messages, QSize size = { 760, 760 })
    {
        view.resize(size);
        view.setRowContext(selectionContext());
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        view.show();
        QTest::qWait(30);
    }
    QString row(Kind kind, int nth = 0) const
    {
        // nth is counted down only on rows of the right kind, because && stops before it on the
        // others. With nth = 1 the first match compares 1 and leaves 0, and the second match is
        // returned. An empty string means there is no such row.
        for (int i = 0; i < view.rowCount(); ++i)
            if (view.entry(i).item.kind() == kind && nth-- == 0)
                return view.rowID(i);
        return {};
    }
    const TranscriptBody* body(const QString& id, int index = 0) const
    {
        // The layout is used without a check, so the id must be one of a row in the view. Tests
        // that could miss their row assert first that the id isn't empty.
        return view.rowLayout(id)->body(index);
    }
    // A point of a body (in its own coordinates) in the viewport.
    QPoint at(const QString& id, QPointF bodyPoint, int index = 0) const
    {
        // Two offsets are added: the body's place within its row, then the row's top in the
        // viewport. With a body at (20, 10) in a row whose top is at 100, the body point (1, 6)
        // becomes (21, 116). The row's top follows the scroll position, so a point is out of date
        // once the list scrolls.
        const QPointF p = view.rowLayout(id)->bodyRect(index).topLeft() + bodyPoint;
        return QPoint(qRound(p.x()), view.rowRect(id).top() + qRound(p.y()));
    }
    // The first point of a body's first line whose hit is of the kind.
    QPoint find(const QString& id, TranscriptBody::Hit::Kind kind, qreal y = 8) const
    {
        const TranscriptBody* text = body(id);
        // Walks the line pixel by pixel and returns a point 2 px past the first hit, so that a
        // click lands inside the target and not on its edge. Without a hit the result is a null
        // point, which callers check with isNull().
        for (qreal x = 0; x < view.rowLayout(id)->bodyRect(0).width(); x += 1)
            if (text->hitTest(QPointF(x, y)).kind == kind)
                return at(id, QPointF(x + 2, y));
        return {};
    }
    // Mouse events have to go to the viewport, whose coordinates at() and find() return. Key
    // events go to the view itself.
    QWidget* port() const { return view.viewport(); }
    TranscriptView view;
};

} // namespace

TEST(TranscriptSelection, DragAcrossRowsCopiesTheirTextsJoinedByABlankLine)
{
    // The third message is there to be left out: the drag ends above it, so "Thanks" must not show
    // up in the selection.
    Shown shown({ M("u1", ChatRole::user, 1).body(QStringLiteral("Why does the service restart?")),
        selectionAnswer(
            "a1", 2, QStringLiteral("The **backup** runs at 02:00.\n\nRaise the timeout to 30 s.")),
        M("u2", ChatRole::user, 3).body(QStringLiteral("Thanks")) });
    const QString question = shown.row(Kind::userMessage);
    const QString reply = shown.row(Kind::assistantTextSegment);
    ASSERT_FALSE(reply.isEmpty());
    // The blank line between the two markdown paragraphs becomes a single line break within a
    // body. Two line breaks in copied text therefore mark the border between rows.
    EXPECT_EQ(shown.body(reply)->text(),
        QStringLiteral("The backup runs at 02:00.\nRaise the timeout to 30 s."))
        << "copied as read, without the markdown";

    // From the start of the question to below the end of the answer.
    const QPoint start = shown.at(question, QPointF(1, 6));
    const QRect replyRect = shown.view.rowRect(reply);
    // The press lands 1 px into the first line, before the middle of its first character, so the
    // selection starts at the very beginning. The release is 4 px below the reply, past its last
    // line, and so takes in the whole reply.
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, start);
    QTest::mouseMove(shown.port(), QPoint(200, replyRect.center().y()));
    QTest::mouseMove(shown.port(), QPoint(300, replyRect.bottom() + 4));
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, QPoint(300, replyRect.bottom() + 4));
    const QString expected
        = QStringLiteral("Why does the service restart?\n\n") + shown.body(reply)->text();
    EXPECT_EQ(shown.view.selectedText(), expected);
    VorixTest::saveScreenshot(&shown.view, QStringLiteral("chat-transcript-selection"));

    // Ctrl+C and the Edit menu's Copy (the view's copy slot) put it on the clipboard as text.
    QApplication::clipboard()->clear();
    shown.view.setFocus();
    QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    QApplication::clipboard()->clear();
    // Called by name, so the slot's name is part of what is tested. A call that finds no such slot
    // leaves the clipboard empty and fails the comparison below.
    QMetaObject::invokeMethod(&shown.view, "copy");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // Shift+click moves the end and keeps the start.
    QTest::mouseClick(shown.port(), Qt::LeftButton, Qt::ShiftModifier,
        shown.at(question, QPointF(shown.view.rowLayout(question)->bodyRect(0).width() - 1, 6)));
    // The click was at the right end of the question's line. The anchor is still before its first
    // character, so the selection shrinks from two rows to the question alone.
    EXPECT_EQ(shown.view.selectedText(), QStringLiteral("Why does the service restart?"));

    // A plain click elsewhere ends the selection; Ctrl+C then copies the keyboard's row only.
    QTest::mouseClick(shown.port(), Qt::LeftButton, {}, shown.at(reply, QPointF(4, 6)));
    EXPECT_FALSE(shown.view.hasSelection());
}

TEST(TranscriptSelection, DoubleClickSelectsAWordAndTripleClickAParagraph)
{
    Shown shown({ selectionAnswer(
        "a1", 2, QStringLiteral("Raising the timeout fixes it.\n\nThe second paragraph stays.")) });
    const QString reply = shown.row(Kind::assistantTextSegment);
    const QPoint word = shown.at(reply, QPointF(3, 8));
    // The point is 3 px into the line, within "Raising", and the same point serves the third
    // click.
    QTest::mouseDClick(shown.port(), Qt::LeftButton, {}, word);
    EXPECT_EQ(shown.view.selectedText(), QStringLiteral("Raising"));
    // A further press at the same point straight after the double click makes the triple click. A
    // wait in between could turn it into a plain click, which would end the selection instead.
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, word);
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, word);
    EXPECT_EQ(shown.view.selectedText(), QStringLiteral("Raising the timeout fixes it."));
}

// Emoji stand in both kinds of body as objects drawn from the emoji glyph cache: selecting,
// copying and reading a row still give the emoji themselves, and a double click selects one.
TEST(TranscriptSelection, EmojiSelectCopyAndReadAsTheEmoji)
{
    // Two emoji made of several code points: the flag is a pair of regional indicators, the family
    // three people tied by zero-width joiners. In UTF-16 they take 4 and 8 units, yet each has to
    // become one object, which gives the count of 2 below.
    const QString asked
        = QString::fromUtf8("Trip ideas for 🇯🇵? The kids 👨‍👩‍👧 come too");
    // Emoji stand both in running text, next to bold and italic words, and in a table cell, since
    // the two are laid out differently.
    const QString answer = QString::fromUtf8(
        "**Kyoto** 🏯 and *Osaka* 🍜 👍🏽\n\n| Day | Plan |\n|---|---|\n| 1 | 🚄 ✅ |");
    Shown shown({ M("u1", ChatRole::user, 1).body(asked), selectionAnswer("a1", 2, answer) });
    const QString question = shown.row(Kind::userMessage);
    const QString reply = shown.row(Kind::assistantTextSegment);
    ASSERT_FALSE(reply.isEmpty());
    // The document's plain text shows the placeholder characters, while the body's text() puts the
    // emoji back. Comparing the two proves both halves: that objects are drawn, and that nothing
    // is lost when reading.
    const QString inQuestion = shown.body(question)->textDocument()->toPlainText();
    EXPECT_EQ(inQuestion.count(QChar::ObjectReplacementCharacter), 2) << "drawn as objects";
    EXPECT_TRUE(shown.body(reply)->textDocument()->toPlainText().contains(
        QChar::ObjectReplacementCharacter));
    EXPECT_EQ(shown.body(question)->text(), asked);
    const QString copiedReply = shown.body(reply)->text();
    // Checked piece by piece, which leaves open how the table's cells are joined in the copied
    // text.
    for (const char* part : { "Kyoto 🏯 and Osaka 🍜 👍🏽", "🚄 ✅" })
        EXPECT_TRUE(copiedReply.contains(QString::fromUtf8(part)))
            << part << " in " << copiedReply.toStdString();

    // Both rows dragged over and copied.
    const QRect replyRect = shown.view.rowRect(reply);
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, shown.at(question, QPointF(1, 6)));
    QTest::mouseMove(shown.port(), QPoint(300, replyRect.center().y()));
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, QPoint(300, replyRect.bottom() + 4));
    // Built from the body's own text, so this checks the joining of rows; the emoji in that text
    // were checked above.
    EXPECT_EQ(shown.view.selectedText(), asked + QStringLiteral("\n\n") + copiedReply);
    QApplication::clipboard()->clear();
    shown.view.setFocus();
    QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), asked + QStringLiteral("\n\n") + copiedReply);

    // A double click on the family selects it.
    const QTextDocument* document = shown.body(question)->textDocument();
    // The flag comes first in the question, so the last placeholder is the family. The number is
    // used as a position in the document and also within its block; the two agree because the
    // question is a single paragraph that starts at 0.
    const int family = int(inQuestion.lastIndexOf(QChar::ObjectReplacementCharacter));
    const QTextLayout* layout = document->findBlock(family).layout();
    const QTextLine line = layout->lineForTextPosition(family);
    // 4 px right of the object's left edge, and below at half the line's height, so the double
    // click falls on the emoji and not on the space before it.
    const qreal x = line.cursorToX(family) + 4;
    QTest::mouseDClick(shown.port(), Qt::LeftButton, {},
        shown.at(question, layout->position() + QPointF(x, line.y() + line.height() / 2)));
    EXPECT_EQ(shown.view.selectedText(), QString::fromUtf8("👨‍👩‍👧"));

    // Read aloud with the emoji.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&shown.view);
    // The index of a row in the view is also the index of its accessible child. The text is read
    // through the text interface from 0 to its full count, as a screen reader would get it.
    const auto read = [&](Kind kind) {
        QAccessibleTextInterface* text
            = list->child(firstRowOfKind(shown.view, kind))->textInterface();
        return text->text(0, text->characterCount());
    };
    // Contained, not equal: the row may read more than the message itself.
    EXPECT_TRUE(read(Kind::userMessage).contains(asked)) << read(Kind::userMessage).toStdString();
    const QString readReply = read(Kind::assistantTextSegment);
    for (const char* part : { "Kyoto 🏯 and Osaka 🍜 👍🏽", "🚄 ✅" })
        EXPECT_TRUE(readReply.contains(QString::fromUtf8(part))) << readReply.toStdString();
    VorixTest::saveScreenshot(&shown.view, QStringLiteral("chat-transcript-emoji"));
}

TEST(TranscriptSelection, ADragNearTheBottomEdgeScrollsTheList)
{
    QList<ChatMessageDisplay> messages;
    // The temporary QByteArray lives until the end of the whole statement, so the pointer from
    // constData() is still good when the message is appended.
    for (int i = 0; i < 30; ++i)
        messages.append(M(QByteArray("u" + QByteArray::number(i)).constData(), ChatRole::user, i)
                            .body(QStringLiteral("Message number %1").arg(i)));
    // Thirty messages in a window 400 high leave plenty to scroll, which the wait for a value
    // above 100 needs.
    Shown shown(messages, { 700, 400 });
    shown.view.scrollToLatest(false);
    QTest::qWait(30);
    QScrollBar* bar = shown.view.verticalScrollBar();
    bar->setValue(0);
    QTest::qWait(30);
    const QString first = shown.view.rowID(0);
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, shown.at(first, QPointF(1, 6)));
    // The pointer moves once, to 3 px above the bottom edge, and then rests there.
    QTest::mouseMove(shown.port(), QPoint(300, shown.port()->height() - 3));
    // Nothing more is sent to the view, so the list has to keep scrolling by itself while the
    // event loop runs. The macro polls until the value passes 100 or its time is up.
    QTRY_VERIFY(bar->value() > 100);
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, QPoint(300, shown.port()->height() - 3));
    // Only the start is compared, since how far the drag reaches depends on how long the scrolling
    // ran. The first rows are scrolled out of sight by then and must still be part of the text.
    EXPECT_TRUE(shown.view.selectedText().startsWith(
        QStringLiteral("Message number 0\n\nMessage number 1\n\n")))
        << shown.view.selectedText().left(200).toStdString();
}

TEST(TranscriptLinks, WebAndMailLinksOpenAndOtherSchemesStayText)
{
    Shown shown({ selectionAnswer("a1", 2,
        QStringLiteral("[Docs](https://example.com/docs) or [run](javascript:alert(1))")) });
    const QString reply = shown.row(Kind::assistantTextSegment);
    const QPoint link = shown.find(reply, TranscriptBody::Hit::Kind::link);
    ASSERT_FALSE(link.isNull());
    // Both labels are kept as words; neither address shows in the text.
    EXPECT_EQ(shown.body(reply)->text(), QStringLiteral("Docs or run"));
    // Only one link: the javascript one is plain text.
    int links = 0;
    bool inLink = false;
    for (qreal x = 0; x < 400; x += 1) {
        const bool now
            = shown.body(reply)->hitTest(QPointF(x, 8)).kind == TranscriptBody::Hit::Kind::link;
        // Counts the entries into a link, not the pixels: a step adds 1 only when the pixel before
        // it was outside. Hits of no, yes, yes, no, yes would count as 2 links.
        links += now && !inLink;
        inLink = now;
    }
    EXPECT_EQ(links, 1);

    // Hover: the pointing hand and the address as a tooltip.
    QTest::mouseMove(shown.port(), link);
    EXPECT_EQ(shown.port()->cursor().shape(), Qt::PointingHandCursor);
    // The help event is sent by hand, so the test needn't wait for the hover delay. sendEvent
    // returns once it is handled, so the tooltip can be read right after.
    QHelpEvent help(QEvent::ToolTip, link, shown.port()->mapToGlobal(link));
    QApplication::sendEvent(shown.port(), &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("https://example.com/docs")))
        << QToolTip::text().toStdString();
    VorixTest::saveScreenshot(&shown.view, QStringLiteral("chat-transcript-link-hover"));

    // Click: opened in the desktop's browser.
    SelectionUrlRecorder recorder;
    // Takes over https for the whole process, so the click starts no browser. It is removed right
    // after the click, because the recorder is a local object and must not outlive its
    // registration.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QTest::mouseClick(shown.port(), Qt::LeftButton, {}, link);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Fatal, because first() needs an element. Exactly one also rules out opening on both press
    // and release.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl(QStringLiteral("https://example.com/docs")));

    // The context menu offers "Copy link address".
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, link, shown.port()->mapToGlobal(link));
    QApplication::sendEvent(shown.port(), &menuEvent);
    // The menu is found as a child of the view. It has to be open without blocking, or sendEvent
    // wouldn't have returned yet.
    QMenu* menu = shown.view.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* copyLink = nullptr;
    // The action is found by its English text, so this needs the English locale, which the test
    // that changes languages puts back when it ends.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Copy link address"))
            copyLink = action;
    ASSERT_NE(copyLink, nullptr);
    copyLink->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.com/docs"));
}

TEST(TranscriptCode, EachCodeBlockCopiesItsCodeAndShowsItsOwnFeedback)
{
    Shown shown({ selectionAnswer("a1", 2,
        QStringLiteral("First:\n\n```sh\nmake all\n```\n\nSecond:\n\n```py\nprint(1)\n```")) });
    const QString reply = shown.row(Kind::assistantTextSegment);
    const TranscriptBody* body = shown.body(reply);
    ASSERT_EQ(body->codeBlockCount(), 2);
    qint64 now = 0;
    TranscriptCodeCopies* copies = shown.view.codeCopies();
    // The feedback is timed by this variable, in milliseconds, instead of a real clock. The lambda
    // holds a reference, so each assignment to now moves the time.
    copies->setClock([&now] { return now; });
    auto press = [&](int block) {
        QTest::mouseClick(
            shown.port(), Qt::LeftButton, {}, shown.at(reply, body->codeCopyRect(block).center()));
    };

    press(0);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("make all"));
    // The arguments are the row, the body within the row and the code block within the body.
    EXPECT_TRUE(copies->shows(reply, 0, 0));
    EXPECT_FALSE(copies->shows(reply, 0, 1));
    QTest::qWait(20);
    VorixTest::saveScreenshot(&shown.view, QStringLiteral("chat-transcript-code-copied"));

    now = 1000;
    press(1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("print(1)"));
    // The first block was pressed at 0 and is now 1400 ms old; the second was pressed at 1000 and
    // is only 400 ms old. One call to expire() must therefore drop the first and keep the second.
    now = 1400;
    copies->expire();
    EXPECT_FALSE(copies->shows(reply, 0, 0)) << "1.4 s after its press";
    EXPECT_TRUE(copies->shows(reply, 0, 1)) << "the other block keeps its own time";
    // The second block has now reached the same age of 1400 ms (2400 - 1000).
    now = 2400;
    copies->expire();
    EXPECT_FALSE(copies->shows(reply, 0, 1));

    // Two presses a second apart: the first press's end still ends the feedback.
    now = 5000;
    press(0);
    now = 6000;
    press(0);
    // 1400 ms after the first press but only 400 ms after the second. The second press on the same
    // block doesn't prolong the feedback, unlike a press on another block, which has its own time.
    now = 6400;
    copies->expire();
    EXPECT_FALSE(copies->shows(reply, 0, 0));

    // For the keyboard and assistive technology the controls are the row's actions.
    QStringList names;
    for (const TranscriptRowAction& action : shown.view.rowActions(reply))
        names.append(action.name);
    EXPECT_TRUE(names.contains(QStringLiteral("Copy code to clipboard")))
        << names.join(u'|').toStdString();
    // From the second block on, the name carries a number, so that the two actions can be told
    // apart by name alone.
    EXPECT_TRUE(names.contains(QStringLiteral("Copy code to clipboard (2)")));
}

// The code block's copy control speaks the user's language in each of the seven: its name, and
// its label as drawn, which looks alike in two languages exactly when their
// texts are alike.
TEST(TranscriptCode, TheCopyControlSpeaksEveryLanguage)
{
    // The locale is shared by the whole process, and other tests compare English texts. A
    // destructor puts it back on each way out of the test, also when it ends early.
    struct Guard
    {
        ~Guard() { LocaleSetting::instance().setLocale(VorixLocale::enUS); }
    } guard;
    struct Seen
    {
        QString label;
        QImage drawn;
    };
    std::vector<Seen> seen;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        // Adds the language to the message of a failure inside the loop, where the same line runs
        // once for each.
        SCOPED_TRACE(VorixL10n::toRaw(locale).toString().toStdString());
        // Set before the view is built, so the rows are laid out in this language from the start.
        LocaleSetting::instance().setLocale(locale);
        Shown shown({ selectionAnswer("a1", 2, QStringLiteral("Run:\n\n```sh\nmake all\n```")) });
        const QString reply = shown.row(Kind::assistantTextSegment);
        const QRectF button = shown.body(reply)->codeCopyRect(0);
        // The button's rectangle is in the body's coordinates and the grab needs the viewport's:
        // the corner goes through at(), and the size is rounded to whole pixels.
        const QRect onScreen(shown.at(reply, button.topLeft()), button.size().toSize());
        // The label is looked up while this locale is still set, so it belongs to the picture
        // taken beside it.
        seen.push_back({ VorixL10n::text(VorixL10n::Key::chatCodeCopy),
            shown.port()->grab(onScreen).toImage() });
        const auto names = [&] {
            QStringList all;
            for (const TranscriptRowAction& action : shown.view.rowActions(reply))
                all.append(action.name);
            return all;
        };
        EXPECT_TRUE(names().contains(VorixL10n::text(VorixL10n::Key::chatCodeCopyName)))
            << names().join(u'|').toStdString();
    }
    // Compares each pair once; seven languages make 7 * 6 / 2 = 21 pairs. Equality is required in
    // both directions: different labels with the same picture would mean the drawn text ignores
    // the language, and the same label with different pictures would mean something else varies.
    for (size_t a = 0; a < seen.size(); ++a)
        for (size_t b = a + 1; b < seen.size(); ++b)
            EXPECT_EQ(seen[a].drawn == seen[b].drawn, seen[a].label == seen[b].label)
                << seen[a].label.toStdString() << " and " << seen[b].label.toStdString();
}

TEST(TranscriptCode, LongCodeLinesAndWideTablesScrollSideways)
{
    // 12 + 40 * 8 + 2 = 334 characters without a line break, far more than fits in a window 760
    // wide.
    const QString longLine = QStringLiteral("let total = ")
        + QStringLiteral("value + ").repeated(40) + QStringLiteral("0;");
    QString table = QStringLiteral(
        "| Region | Q1 | Q2 | Q3 | Q4 | Owner | Comment |\n|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < 3; ++i)
        table += QStringLiteral(
            "| EMEA north and west | 1,204,554 | 1,305,119 | 1,400,870 | 1,512,003 | Dana "
            "Whitfield | growth above plan in every quarter |\n");
    Shown shown({ selectionAnswer("a1", 2,
                    QStringLiteral("```js\n") + longLine + QStringLiteral("\n```\n\n") + table) },
        { 760, 900 });
    const QString reply = shown.row(Kind::assistantTextSegment);
    const TranscriptBody* body = shown.body(reply);
    // The same spot twice: in the viewport for the events, and in the body's coordinates for
    // asking the offset. It lies 20 px below the copy control, on the code.
    const QPoint code = shown.at(reply, QPointF(60, body->codeCopyRect(0).bottom() + 20));
    const QPointF codeLocal(60, body->codeCopyRect(0).bottom() + 20);

    // A sideways wheel (touchpad) and Shift with the wheel move the code; the list stays.
    const qint64 top = shown.view.position();
    // A negative horizontal delta moves towards the end of the line, so the offset grows from 0.
    QWheelEvent sideways(code, shown.port()->mapToGlobal(code), QPoint(-40, 0), QPoint(-120, 0),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.port(), &sideways);
    const qreal afterSideways = body->sidewaysOffset(codeLocal);
    EXPECT_GT(afterSideways, 0);
    // This wheel turns vertically only and has no pixel delta; just the Shift modifier makes it
    // count as sideways. The offset must grow beyond what the first wheel reached.
    QWheelEvent shifted(code, shown.port()->mapToGlobal(code), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.port(), &shifted);
    EXPECT_GT(body->sidewaysOffset(codeLocal), afterSideways);
    // Without this a wheel that moved both the code and the list would pass.
    EXPECT_EQ(shown.view.position(), top);

    // The table is wider than the text, at most half as wide again, and scrolls too.
    const qreal column = shown.view.rowLayout(reply)->bodyRect(0).width();
    QPointF tableLocal;
    // Looks for the table by its text, in steps of 4 px down the column at x = 40, starting below
    // the point used for the code. If nothing is found the point stays null and the assertion
    // after the loop stops the test.
    for (qreal y = body->codeCopyRect(0).bottom() + 60;
         y < shown.view.rowLayout(reply)->bodyRect(0).height(); y += 4)
        if (body->hitTest(QPointF(40, y)).kind == TranscriptBody::Hit::Kind::text) {
            tableLocal = QPointF(40, y);
            break;
        }
    ASSERT_FALSE(tableLocal.isNull());
    const QPoint tablePoint = shown.at(reply, tableLocal);
    // 5000 px is far more than the table can move, so the offset read next is its largest: the
    // table's width less the visible width.
    QWheelEvent tableWheel(tablePoint, shown.port()->mapToGlobal(tablePoint), QPoint(-5000, 0),
        QPoint(-360, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(shown.port(), &tableWheel);
    const qreal scrolled = body->sidewaysOffset(tableLocal);
    EXPECT_GT(scrolled, 0);
    // Scrolled to its end: the table is at most half as wide again as the text (its frame's
    // padding aside).
    EXPECT_LE(scrolled, column * 0.5 + 20) << "the table is at most 1.5 times the visible width";
    QTest::qWait(20);
    VorixTest::saveScreenshot(
        &shown.view, QStringLiteral("chat-transcript-scrolled-code-and-table"));
}

TEST(TranscriptCode, TheSidewaysBarDragsAndArrowKeysMoveTheBlockInView)
{
    const QString longLine = QStringLiteral("let total = ")
        + QStringLiteral("value + ").repeated(40) + QStringLiteral("0;");
    Shown shown({ selectionAnswer("a1", 2,
                    QStringLiteral("Sum it:\n\n```js\n") + longLine + QStringLiteral("\n```\n")) },
        { 760, 900 });
    const QString reply = shown.row(Kind::assistantTextSegment);
    TranscriptBody* body = shown.view.rowLayout(reply)->body(0);
    const QList<QRectF> wide = body->sidewaysScrollables();
    // The introductory line and the short text around the block don't count; only the block with
    // the long line can be moved.
    ASSERT_EQ(wide.size(), 1);
    const QRectF block = wide.first();
    const QPointF inside = block.center();

    // Dragging the bar at the block's foot moves the code; the text stays unselected.
    const QPointF grip(block.left() + 40, block.bottom() - 3);
    ASSERT_GT(body->sidewaysBarRatio(grip), 0);
    EXPECT_EQ(body->sidewaysBarRatio(inside), 0) << "only the bar's strip grips";
    const QPoint press = shown.at(reply, grip);
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, press);
    QTest::mouseMove(shown.port(), press + QPoint(60, 0));
    // States that the left button is held, which tells a drag from mere hovering.
    QMouseEvent move(QEvent::MouseMove, press + QPoint(60, 0),
        shown.port()->mapToGlobal(press + QPoint(60, 0)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(shown.port(), &move);
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, press + QPoint(60, 0));
    const qreal dragged = body->sidewaysOffset(inside);
    // The ratio says how far the code moves for each pixel of the bar: at a ratio of 4 the 60 px
    // drag would move it by 240. The tolerance of 1 covers rounding.
    EXPECT_NEAR(dragged, 60 * body->sidewaysBarRatio(grip), 1);
    EXPECT_FALSE(shown.view.hasSelection());
    // Back to the start, and no further.
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, press + QPoint(60, 0));
    // From 60 px right of the first press to 200 px left of it makes 260 px, much further back
    // than the 60 px of the first drag, so the offset has to stop at exactly 0.
    QMouseEvent back(QEvent::MouseMove, press - QPoint(200, 0),
        shown.port()->mapToGlobal(press - QPoint(200, 0)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(shown.port(), &back);
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, press - QPoint(200, 0));
    EXPECT_EQ(body->sidewaysOffset(inside), 0);

    // The keyboard: on the reply's row Right and Shift+Right move its code, Left moves it back;
    // the list itself stays where it is.
    shown.view.setFocus(Qt::TabFocusReason);
    // Steps down until the reply is the current row. The bound of 4 keeps a view that never gets
    // there from looping forever; the assertion below reports it.
    for (int i = 0; i < 4 && shown.view.currentRowID() != reply; ++i)
        QTest::keyClick(&shown.view, Qt::Key_Down);
    ASSERT_EQ(shown.view.currentRowID(), reply);
    const qint64 top = shown.view.position();
    QTest::keyClick(&shown.view, Qt::Key_Right);
    const qreal once = body->sidewaysOffset(inside);
    EXPECT_GT(once, 0);
    QTest::keyClick(&shown.view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_GT(body->sidewaysOffset(inside), once);
    // Two plain Left presses have to undo both Right and Shift+Right and end at exactly 0.
    QTest::keyClick(&shown.view, Qt::Key_Left);
    QTest::keyClick(&shown.view, Qt::Key_Left);
    EXPECT_EQ(body->sidewaysOffset(inside), 0);
    EXPECT_EQ(shown.view.position(), top);
}

TEST(TranscriptLinks, ALinkNoBrowserTakesIsShownInTheWindowWithItsAddress)
{
    Shown shown(
        { selectionAnswer("a1", 2, QStringLiteral("See [the docs](https://example.com/docs).")) });
    const QString reply = shown.row(Kind::assistantTextSegment);
    const QPoint link = shown.find(reply, TranscriptBody::Hit::Kind::link);
    ASSERT_FALSE(link.isNull());
    QList<QUrl> asked;
    // The opener returns this flag by reference, so the test can first refuse an address and later
    // accept the same one.
    bool opens = false;
    LinkOpening::setOpenerForTesting([&](const QUrl& url) {
        asked.append(url);
        return opens;
    });
    QTest::mouseClick(shown.port(), Qt::LeftButton, {}, link);
    // Comparing the whole list checks the address and also that it was asked for just once.
    ASSERT_EQ(asked, QList<QUrl> { QUrl(QStringLiteral("https://example.com/docs")) });
    VorixStateNotice* notice = LinkOpening::failureNotice(shown.view.window());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->description().contains(QStringLiteral("https://example.com/docs")))
        << notice->description().toStdString();
    // The notice must lie fully inside the window, so the address can be read without resizing.
    EXPECT_TRUE(shown.view.window()->rect().contains(notice->geometry()));
    VorixTest::saveScreenshot(
        shown.view.window(), QStringLiteral("chat-transcript-link-not-opened"));

    // The next address that opens takes the notice away.
    opens = true;
    QTest::mouseClick(shown.port(), Qt::LeftButton, {}, link);
    // Two clicks, two requests: the refused address wasn't tried again in between.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(LinkOpening::failureNotice(shown.view.window()), nullptr);
    // The lambda refers to local variables and is kept outside this test, so it is taken out
    // before they go.
    LinkOpening::setOpenerForTesting({});
}

// Run in a child on an X server of its own: offscreen has no primary selection, and on the
// server the other tests share, another program's selection, window or the server's reset when
// its last client leaves could stand between the child and what it checks.
TEST(TranscriptSelection, SelectingSetsTheXPrimarySelection)
{
    // The test plays two parts. On any platform but xcb it is the parent, which starts a server
    // and runs this same test again as a child; the child runs on xcb, skips this branch and does
    // the real checks below.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
        // A bound for a hung run only: the child takes about a second on a quiet machine.
        constexpr int patienceMs = 300000;
        QProcess server;
        // -displayfd 1: the server takes a free display and writes its number on its output.
        server.start(xvfb,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-noreset") });
        const QDeadlineTimer started(patienceMs);
        // Ends on the first of three events: a full line has arrived, the server has quit, or the
        // time is up. In the last two cases the line read next is empty, and the assertion shows
        // the server's error output.
        while (!server.canReadLine() && server.state() != QProcess::NotRunning
            && !started.hasExpired())
            server.waitForReadyRead(100);
        const QByteArray number = server.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty())
            << "Xvfb did not start: " << server.readAllStandardError().toStdString();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The server writes just the number, so "7" becomes the display ":7".
        environment.insert(
            QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
        child.setProcessEnvironment(environment);
        // Errors and normal output arrive as one text, so the parent's failure message shows all
        // the child said.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral(
                "--gtest_filter=TranscriptSelection.SelectingSetsTheXPrimarySelection") });
        const bool finished = child.waitForFinished(patienceMs);
        // A child that overran its time is killed first; the wait that follows then collects it.
        if (!finished)
            child.kill();
        child.waitForFinished();
        // The server is stopped before the assertions, since a fatal one returns from the test at
        // once.
        server.terminate();
        server.waitForFinished();
        const QString output = QString::fromLocal8Bit(child.readAll());
        ASSERT_TRUE(finished) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code isn't enough: gtest also returns 0 when the test was skipped or the filter
        // matched nothing. The line with one passed test shows that the checks really ran.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    // A known starting value, so that the test can tell "not published yet" from "published".
    clipboard->setText(QStringLiteral("old text"), QClipboard::Selection);
    Shown shown({ selectionAnswer("a1", 2, QStringLiteral("The backup runs at 02:00.")) });
    const QString reply = shown.row(Kind::assistantTextSegment);
    // A drag publishes when it ends.
    const QPoint start = shown.at(reply, QPointF(1, 6));
    // One pixel short of the body's right edge, past the last character, so the drag covers the
    // whole sentence.
    const QPoint end
        = shown.at(reply, QPointF(shown.view.rowLayout(reply)->bodyRect(0).width() - 1, 6));
    QTest::mousePress(shown.port(), Qt::LeftButton, {}, start);
    QTest::mouseMove(shown.port(), end);
    QMouseEvent move(QEvent::MouseMove, end, shown.port()->mapToGlobal(end), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.port(), &move);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("old text"))
        << "not while the drag goes on";
    QTest::mouseRelease(shown.port(), Qt::LeftButton, {}, end);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("The backup runs at 02:00."));
    // A double click selects a word and publishes it; a click that empties the selection keeps
    // the last one.
    QTest::mouseDClick(shown.port(), Qt::LeftButton, {}, shown.at(reply, QPointF(30, 6)));
    // Compared with the view's own selection, so it doesn't matter which word lies 30 px into the
    // line. The next check makes sure that the two aren't equal just by being empty.
    EXPECT_EQ(clipboard->text(QClipboard::Selection), shown.view.selectedText());
    EXPECT_FALSE(shown.view.selectedText().isEmpty());
    const QString word = shown.view.selectedText();
    shown.view.clearSelection();
    // The word was saved before clearing, because the view no longer has it; the X selection has
    // to keep it for pasting elsewhere.
    EXPECT_EQ(clipboard->text(QClipboard::Selection), word);
}

#include "TranscriptSelectionTest.moc"
