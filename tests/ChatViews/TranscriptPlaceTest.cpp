// The user's place in the transcript when rows are replaced under it (a streamed reply by its
// stored copy, a long reply's plain pieces by its parsed ones), and what the keyboard, the mouse
// and copy reach in a reply's text: links in the order they are read, a link made of a formula,
// code copied with its tabs.
#include "TranscriptFixtures.h"

#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Markdown/MarkdownNode.h"
#include "VorixUI/Chat/TranscriptBody.h"
#include "VorixUI/Chat/TranscriptRowActions.h"
#include "VorixUI/Controls/LinkOpening.h"

#include "support/AccessibleEventLog.h"
#include "support/SettledTranscript.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ChatViewsTest;
using Kind = ChatTranscriptItem::Kind;
using Segment = ChatTranscriptItem::AssistantTextSegment;

namespace {

// A list in a window between two fields, so it takes and gives the keyboard as in the app.
struct Window
{
    explicit Window(int width = 760, int height = 700)
    {
        window.resize(width, height);
        before = new QLineEdit(&window);
        view = new TranscriptView(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(view, 1);
        view->setRowContext(signedInRowContext());
        window.show();
        window.activateWindow();
    }

    // The accessible name of the control the keyboard is on; empty on a row itself.
    QString control() const
    {
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(view)->focusChild();
        return focused && focused->role() != QAccessible::ListItem
            ? focused->text(QAccessible::Name)
            : QString();
    }

    // The keyboard onto a row, then by Tab onto its control of that name (none: the row).
    bool moveTo(const QString& row, const QString& name)
    {
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Home);
        for (int i = 0; i < 400 && view->currentRowID() != row; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        for (int i = 0; i < 40 && !name.isEmpty() && control() != name; ++i)
            QTest::keyClick(view, Qt::Key_Tab);
        return view->currentRowID() == row && control() == name && view->hasFocus();
    }

    QString copied() const
    {
        QGuiApplication::clipboard()->clear();
        view->copy();
        return QGuiApplication::clipboard()->text();
    }

    QWidget window;
    QLineEdit* before = nullptr;
    TranscriptView* view = nullptr;
};

// A reply long enough to be cut into several pieces, a link in every paragraph. `tag` keeps each
// test's text its own (the pieces of a text are kept for the whole process).
QString longReply(const QString& tag)
{
    QString reply;
    for (int i = 1; i <= 320; ++i)
        reply += QStringLiteral("Paragraph %1 of the %2 notes says where build %1 went wrong and "
                                "links [source %1](https://example.com/%2/%1) for the rest.\n\n")
                     .arg(i)
                     .arg(tag);
    return reply;
}

ChatMessageDisplay reply(const char* id, const QString& text, bool streaming)
{
    M message = M(id, ChatRole::assistant, 2).turn("T1").body(text);
    if (streaming)
        message.streaming(StreamingPhase::streaming);
    return message;
}

QList<ChatMessageDisplay> session(ChatMessageDisplay answer)
{
    return { M("u1", ChatRole::user, 1).body(QStringLiteral("What went wrong?")), answer };
}

// The rows of the reply's text, in order.
QStringList textRows(const TranscriptView& view)
{
    QStringList rows;
    for (int row = 0; row < view.rowCount(); ++row)
        if (view.entry(row).item.as<Segment>())
            rows.append(view.rowID(row));
    return rows;
}

// The links of a row, by address, in the order Tab reaches them.
QStringList linkOrder(const TranscriptView& view, const QString& row)
{
    QStringList links;
    for (const TranscriptRowAction& action : view.rowActions(row))
        if (action.kind == TranscriptRowAction::Kind::link)
            links.append(action.href);
    return links;
}

struct Replacement
{
    const char* name;
    // The rows before, and the rows that replace them.
    std::function<QList<ChatTranscriptEntry>()> before;
    std::function<QList<ChatTranscriptEntry>()> after;
    // Which of the reply's text rows the keyboard and the selection are in (-1: the last), and
    // the keyboard's control there.
    int keyboardPiece = 0;
    int selectionPiece = 0;
    QString control;
    // Whether the place can follow the text (else it is let go of).
    bool follows = true;
};

} // namespace

// The keyboard on a control and a selection in a reply, then its rows replaced as the app
// replaces them: the control and the copied text are the same after, or both are let go of and
// assistive technology is told the keyboard is on the row that now holds the text's start.
// Never does either land on other text. A stored copy shows its parsed pieces at once.
TEST(TranscriptPlace, FollowsTheTextWhenRowsAreReplaced)
{
    const QString shortText = QStringLiteral(
        "The build broke at the link step; see [stream link 1](https://example.com/s1) and "
        "[stream link 2](https://example.com/s2) for the log of the failing run. The linker ran "
        "out of memory while it merged the debug sections of the two largest libraries.");
    const QString streamedLong = longReply(QStringLiteral("streamed"));
    const QString plainLong = longReply(QStringLiteral("plain"));
    const QString reloadLong = longReply(QStringLiteral("reload"));
    const QString grownLong = longReply(QStringLiteral("grown"));
    const QList<Replacement> cases {
        { "a short reply, streamed then stored",
            [&] {
                return ChatTranscriptBuilder::entries(session(reply("stream_S", shortText, true)));
            },
            [&] {
                return ChatTranscriptBuilder::entries(session(reply("msg_S", shortText, false)));
            },
            0, 0, QStringLiteral("stream link 2"), true },
        { "a short reply, streamed then stored, after another reply alike",
            [&] {
                return ChatTranscriptBuilder::entries(
                    { M("u1", ChatRole::user, 1).body(QStringLiteral("What went wrong?")),
                        reply("msg_A", shortText, false),
                        M("u2", ChatRole::user, 3).body(QStringLiteral("Again?")),
                        M("stream_B", ChatRole::assistant, 4)
                            .turn("T2")
                            .body(shortText)
                            .streaming(StreamingPhase::streaming) });
            },
            [&] {
                return ChatTranscriptBuilder::entries(
                    { M("u1", ChatRole::user, 1).body(QStringLiteral("What went wrong?")),
                        reply("msg_A", shortText, false),
                        M("u2", ChatRole::user, 3).body(QStringLiteral("Again?")),
                        M("msg_B", ChatRole::assistant, 4).turn("T2").body(shortText) });
            },
            -1, -1, QStringLiteral("stream link 1"), true },
        { "a long reply's parsed pieces, streamed then stored",
            [&] {
                return VorixTest::settledEntries(session(reply("stream_L", streamedLong, true)));
            },
            // Not waited for: the copy shows the pieces made for the same text at once.
            [&] {
                return ChatTranscriptBuilder::entries(session(reply("msg_L", streamedLong, false)));
            },
            2, 2, QStringLiteral("source 130"), true },
        { "a long reply streamed, then stored with a line more",
            [&] { return VorixTest::settledEntries(session(reply("stream_G", grownLong, true))); },
            [&] {
                return ChatTranscriptBuilder::entries(
                    session(reply("msg_G", grownLong + QStringLiteral("One line more."), false)));
            },
            -1, -1, QStringLiteral("source 318"), true },
        { "a long reply's plain pieces, then its parsed ones",
            [&] {
                MarkdownPieceWorker::shared().waitUntilIdle(120000);
                MarkdownPieceWorker::shared().forget();
                return ChatTranscriptBuilder::entries(session(reply("msg_P", plainLong, false)));
            },
            [&] { return VorixTest::settledEntries(session(reply("msg_P", plainLong, false))); }, 0,
            3, QStringLiteral("Copy message"), false },
        { "an unchanged long reply loaded again",
            [&] { return VorixTest::settledEntries(session(reply("msg_R", reloadLong, false))); },
            [&] { return VorixTest::settledEntries(session(reply("msg_R", reloadLong, false))); },
            2, 1, QStringLiteral("source 140"), true },
    };
    for (const Replacement& c : cases) {
        SCOPED_TRACE(c.name);
        Window f;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        f.view->setEntries(c.before());
        const QStringList rows = textRows(*f.view);
        const auto piece
            = [&rows](int index) { return rows.value(index < 0 ? rows.size() + index : index); };
        ASSERT_GT(rows.size(), std::max(c.keyboardPiece, c.selectionPiece));
        const QString keyboardRow = piece(c.keyboardPiece);
        ASSERT_TRUE(f.moveTo(keyboardRow, c.control))
            << f.view->currentRowID().toStdString() << " / " << f.control().toStdString();
        const auto was = f.view->entry(f.view->rowIndex(keyboardRow)).item.as<Segment>()->from;
        TranscriptSelection selection;
        selection.select(piece(c.selectionPiece), 0, 40, 160);
        f.view->setSelection(selection);
        const QString selected = f.copied();
        ASSERT_EQ(selected.size(), 120);

        QCoreApplication::processEvents();
        VorixTest::AccessibleEventLog log;
        f.view->setEntries(c.after());
        QCoreApplication::processEvents();
        if (c.follows) {
            // On the same row of the reply's text, not on one of another reply.
            EXPECT_EQ(textRows(*f.view).indexOf(f.view->currentRowID()), rows.indexOf(keyboardRow));
            EXPECT_EQ(f.control(), c.control);
            EXPECT_EQ(f.copied(), selected);
            // A row under another identifier is another object: the reader is told the control
            // it is on.
            const auto focus
                = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus });
            if (f.view->currentRowID() != keyboardRow) {
                ASSERT_FALSE(focus.isEmpty());
                EXPECT_EQ(focus.last().name, c.control);
            } else {
                EXPECT_TRUE(focus.isEmpty());
            }
        } else {
            EXPECT_FALSE(f.view->hasSelection()) << f.copied().toStdString();
            EXPECT_EQ(f.view->currentAction(), -1) << f.control().toStdString();
            // On the row that holds where the text the keyboard was on starts.
            const int now = f.view->rowIndex(f.view->currentRowID());
            ASSERT_GE(now, 0);
            const auto* piece = f.view->entry(now).item.as<Segment>();
            ASSERT_NE(piece, nullptr);
            EXPECT_LE(piece->from, was);
            EXPECT_TRUE(piece->to < 0 || piece->to > was);
            const auto focus
                = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus });
            ASSERT_FALSE(focus.isEmpty());
            EXPECT_EQ(focus.last().role, QAccessible::ListItem);
            EXPECT_EQ(focus.last().name, f.view->rowAccessibleName(now));
        }
        // The stored copy of a long reply shows parsed pieces from the first build: never its
        // text as written while it is parsed again.
        for (int row = 0; row < f.view->rowCount(); ++row)
            if (const auto* piece = f.view->entry(row).item.as<Segment>()) {
                EXPECT_FALSE(piece->plain) << row;
            }
    }
}

// Reading a long reply while it still shows as plain pieces, the top of the view stays on the
// same text when the parsed pieces (of other stretches, under the same identifiers) come.
TEST(TranscriptPlace, TheTopOfTheViewStaysOnTheSameTextWhenTheParsedPiecesCome)
{
    const auto messages = session(reply("msg_T", longReply(QStringLiteral("top")), false));
    Window f;
    MarkdownPieceWorker::shared().waitUntilIdle(120000);
    MarkdownPieceWorker::shared().forget();
    f.view->setEntries(ChatTranscriptBuilder::entries(messages));
    QTest::qWait(20);
    const QStringList plain = textRows(*f.view);
    ASSERT_TRUE(f.view->entry(f.view->rowIndex(plain[0])).item.as<Segment>()->plain);
    const QList<ChatTranscriptEntry> parsed = VorixTest::settledEntries(messages);
    // A plain piece whose parsed namesake holds other text.
    int k = 1;
    const auto stretch = [](const ChatTranscriptEntry& entry) {
        const auto* piece = entry.item.as<Segment>();
        return std::make_pair(piece->from, piece->to < 0 ? piece->source.size() : piece->to);
    };
    for (; k + 4 < plain.size(); ++k) {
        const auto was = stretch(f.view->entry(f.view->rowIndex(plain[k])));
        const auto it = std::find_if(parsed.begin(), parsed.end(),
            [&](const ChatTranscriptEntry& entry) { return entry.id == plain[k]; });
        if (it != parsed.end()
            && (stretch(*it).first >= was.second || stretch(*it).second <= was.first))
            break;
    }
    ASSERT_LT(k + 4, plain.size());
    f.view->scrollRowIntoView(plain[k]);
    const QPoint top(20, 4);
    const auto pieceAt = [&] {
        const int row = f.view->rowAt(top);
        return row >= 0 ? f.view->entry(row).item.as<Segment>() : nullptr;
    };
    const Segment* before = pieceAt();
    ASSERT_NE(before, nullptr);
    const qsizetype from = before->from;
    const qsizetype to = before->to;

    f.view->setEntries(parsed);
    QTest::qWait(20);
    const Segment* after = pieceAt();
    ASSERT_NE(after, nullptr);
    ASSERT_FALSE(after->plain);
    EXPECT_TRUE(after->from < to && (after->to < 0 || after->to > from))
        << "shows " << after->from << "-" << after->to << " where " << from << "-" << to << " was";
}

// Tab reaches a row's links in the order the text has them, wherever they are drawn.
TEST(TranscriptPlace, LinksAreReachedInTheOrderOfTheText)
{
    const struct
    {
        const char* name;
        QString text;
    } cases[] {
        { "a link wrapping after another on its first line",
            QStringLiteral("See [one](https://a.example/1) and then [a second link whose words run "
                           "on well past the end of the first line of the row, and on, and on "
                           "until they wrap onto the next line of it](https://a.example/2).") },
        { "two links in a right-to-left line",
            QStringLiteral("ראו את [הראשון](https://a.example/1) ואחריו את "
                           "[השני](https://a.example/2) בסוף.") },
        { "two right-to-left links in a left-to-right line",
            QStringLiteral("See [שלום](https://a.example/1) [עולם](https://a.example/2) here.") },
        { "two left-to-right links in a right-to-left line",
            QStringLiteral("ראו את [the first](https://a.example/1) ואז את "
                           "[the second](https://a.example/2) כאן.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window f(420);
        f.view->setEntries(ChatTranscriptBuilder::entries(session(reply("a1", c.text, false))));
        const QString row = textRows(*f.view).value(0);
        EXPECT_EQ(linkOrder(*f.view, row),
            QStringList(
                { QStringLiteral("https://a.example/1"), QStringLiteral("https://a.example/2") }));
    }
}

// A link whose text is or holds a formula is one link: one stop for Tab, named by its whole
// text, and a click on the formula opens it.
TEST(TranscriptPlace, AFormulaInALinkIsPartOfTheLink)
{
    const struct
    {
        const char* name;
        QString text;
        QString link;
        QString readAs;
    } cases[] {
        { "a link that is a formula", QStringLiteral("Open [$x^2$](https://a.example/f) now."),
            QStringLiteral("https://a.example/f"), QStringLiteral("x^2") },
        { "a formula inside a link",
            QStringLiteral("Open [mixed $y$ text](https://a.example/m) now."),
            QStringLiteral("https://a.example/m"), QStringLiteral("mixed y text") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window f;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        f.view->setEntries(ChatTranscriptBuilder::entries(session(reply("a1", c.text, false))));
        const QString row = textRows(*f.view).value(0);
        QStringList names;
        for (const TranscriptRowAction& action : f.view->rowActions(row))
            if (action.kind == TranscriptRowAction::Kind::link)
                names.append(action.name + QStringLiteral(" -> ") + action.href);
        EXPECT_EQ(names, QStringList(c.readAs + QStringLiteral(" -> ") + c.link));

        // The formula is the one object in the text: a click on its left and on its right part
        // opens the link.
        const TranscriptRowLayout* layout = f.view->rowLayout(row);
        ASSERT_NE(layout, nullptr);
        const QTextDocument* document = layout->body(0)->textDocument();
        const int at = document->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
        ASSERT_GE(at, 0);
        const QTextBlock block = document->findBlock(at);
        const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        const qreal x1 = box.left() + line.cursorToX(at - block.position());
        const qreal x2 = box.left() + line.cursorToX(at - block.position() + 1);
        ASSERT_GT(x2 - x1, 4);
        const qreal y = box.top() + line.y() + line.height() / 2;
        for (const qreal share : { 0.25, 0.75 }) {
            QList<QUrl> opened;
            LinkOpening::setOpenerForTesting([&](const QUrl& url) {
                opened.append(url);
                return true;
            });
            const QPointF point
                = layout->bodyRect(0).topLeft() + QPointF(x1 + share * (x2 - x1), y);
            QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {},
                QPoint(qRound(point.x()), f.view->rowRect(row).top() + qRound(point.y())));
            LinkOpening::setOpenerForTesting({});
            EXPECT_EQ(opened, QList<QUrl>({ QUrl(c.link) })) << share;
            QTest::qWait(500); // no double click
        }
    }
}

// Code copies as the agent wrote it, tabs included: a Makefile's recipe lines keep their tab.
TEST(TranscriptPlace, CodeCopiesWithItsTabs)
{
    const struct
    {
        const char* name;
        QString markdown;
        QString code;
    } blocks[] {
        { "a recipe line", QStringLiteral("```make\nall:\n\techo hi\n```"),
            QStringLiteral("all:\n\techo hi") },
        { "two tabs and a tab after spaces",
            QStringLiteral("```\n\t\tdeep\n  \tmixed\n    four\n```"),
            QStringLiteral("\t\tdeep\n  \tmixed\n    four") },
        { "in a list item", QStringLiteral("- item\n\n  ```\n  \tx\n  y\n  ```"),
            QStringLiteral("\tx\ny") },
        { "in a quote", QStringLiteral("> ```\n> \tx\n>\ty\n> ```"), QStringLiteral("\tx\n  y") },
        // Lines of white space only, between lines, first, last and alone.
        { "a line holding only a tab", QStringLiteral("```\na\n\t\nb\n```"),
            QStringLiteral("a\n\t\nb") },
        { "only tabs and spaces, first and last", QStringLiteral("```c\n\t\t\na\n \t\n```"),
            QStringLiteral("\t\t\na\n \t") },
        { "only a tab, alone", QStringLiteral("~~~\n\t\n~~~"), QStringLiteral("\t") },
        { "only a tab, with line ends of two characters",
            QStringLiteral("```\r\na\r\n\t\r\nb\r\n```"), QStringLiteral("a\n\t\nb") },
        { "only a tab, in a quote", QStringLiteral("> ```\n> x\n> \t\n> ```"),
            QStringLiteral("x\n\t") },
    };
    for (const auto& c : blocks) {
        SCOPED_TRACE(c.name);
        Window f;
        f.view->setEntries(ChatTranscriptBuilder::entries(session(reply("a1", c.markdown, false))));
        const QString row = textRows(*f.view).value(0);
        QGuiApplication::clipboard()->clear();
        f.view->copyCode(row, 0, 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), c.code.toUtf8());
    }

    // Drawn, a tab stands for the spaces to the next stop of four columns.
    const auto picture = [](const QString& markdown) {
        const auto layout = TranscriptRowLayout::make(
            ChatTranscriptBuilder::entries(session(reply("a1", markdown, false))).last(), 600,
            signedInRowContext());
        QImage image(600, layout->height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout->paint(painter, {});
        return image;
    };
    EXPECT_TRUE(picture(QStringLiteral("```\nab\tc\n\tx\n```"))
        == picture(QStringLiteral("```\nab  c\n    x\n```")));

    // Inline code: the selection copies its tabs.
    Window f;
    f.view->setEntries(ChatTranscriptBuilder::entries(
        session(reply("a1", QStringLiteral("Run `make\tall` then `\tx`."), false))));
    const QString row = textRows(*f.view).value(0);
    TranscriptSelection all;
    all.select(row, 0, 0, f.view->rowLayout(row)->body(0)->endPosition());
    f.view->setSelection(all);
    EXPECT_EQ(f.copied().toUtf8(), QStringLiteral("Run make\tall then \tx.").toUtf8());
}

// "Copy message" of a long reply gives the same text whether its pieces are still plain or
// parsed: a hidden comment that runs across a cut between plain pieces goes in both.
TEST(TranscriptPlace, CopyMessageIsTheSameBeforeAndAfterTheParse)
{
    QString text = longReply(QStringLiteral("comment")).left(9000);
    text += QStringLiteral("<!-- hidden\n");
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("a hidden line %1 the reader never sees\n").arg(i);
    text += QStringLiteral("-->\n\n") + longReply(QStringLiteral("after")).left(9000);
    const auto messages = session(reply("msg_C", text, false));
    Window f;
    MarkdownPieceWorker::shared().waitUntilIdle(120000);
    MarkdownPieceWorker::shared().forget();
    f.view->setEntries(ChatTranscriptBuilder::entries(messages));
    const QStringList plain = textRows(*f.view);
    ASSERT_GT(plain.size(), 2);
    ASSERT_TRUE(f.view->entry(f.view->rowIndex(plain[0])).item.as<Segment>()->plain);
    QGuiApplication::clipboard()->clear();
    f.view->copyRow(plain.last());
    const QString whilePlain = QGuiApplication::clipboard()->text();
    f.view->setEntries(VorixTest::settledEntries(messages));
    ASSERT_FALSE(f.view->entry(f.view->rowIndex(textRows(*f.view)[0])).item.as<Segment>()->plain);
    QGuiApplication::clipboard()->clear();
    f.view->copyRow(textRows(*f.view).last());
    const QString parsed = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(parsed.contains(QStringLiteral("hidden line")));
    EXPECT_EQ(whilePlain, parsed);
}

// The rows of a table past its bounds, shown as lines of text, keep where their links lead.
TEST(TranscriptPlace, TableRowsPastTheBoundsKeepTheirLinkAddresses)
{
    // Within a piece of a long reply, past the table's bound of rows.
    QString table = QStringLiteral("| row | link |\n|---|---|\n");
    for (int i = 1; i <= VorixMarkdown::maxTableRows + 5; ++i)
        table += QStringLiteral("| %1 | see [go %1](https://t.example/%1) |\n").arg(i);
    Window f;
    f.view->setEntries(ChatTranscriptBuilder::entries(session(reply("a1", table, false))));
    const QString row = textRows(*f.view).value(0);
    f.view->scrollRowIntoView(row);
    const std::unique_ptr<TranscriptRowLayout> layout = TranscriptRowLayout::make(
        f.view->entry(f.view->rowIndex(row)), 700, signedInRowContext());
    const QString shown = layout->body(0)->text();
    const int last = VorixMarkdown::maxTableRows + 5;
    EXPECT_TRUE(shown.contains(QStringLiteral("see [go %1](https://t.example/%1)").arg(last)))
        << shown.right(200).toStdString();
}

// Tabbed into, the list tells assistive technology last where the keyboard is: the row or its
// control, not the list.
TEST(TranscriptPlace, TabIntoTheListEndsOnTheRow)
{
    Window f;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    f.view->setEntries(ChatTranscriptBuilder::entries(
        session(reply("a1", QStringLiteral("See [the log](https://a.example/log)."), false))));
    f.before->setFocus(Qt::OtherFocusReason);
    for (const bool again : { false, true }) {
        SCOPED_TRACE(again ? "back into the list" : "into the list");
        VorixTest::AccessibleEventLog log;
        QTest::keyClick(f.before, Qt::Key_Tab);
        ASSERT_TRUE(f.view->hasFocus());
        QCoreApplication::processEvents();
        const auto focus
            = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus });
        ASSERT_FALSE(focus.isEmpty());
        EXPECT_EQ(focus.last().role, QAccessible::ListItem);
        EXPECT_EQ(
            focus.last().name, f.view->rowAccessibleName(f.view->rowIndex(f.view->currentRowID())));
        f.before->setFocus(Qt::OtherFocusReason);
    }
}

// The keyboard on a link of a reply that streams: the view stops following the end, as when the
// reader scrolls, so the link stays in view while the reply grows below it by screens (still
// short of being cut into pieces); with the keyboard on the row itself, the view follows the end
// as before.
TEST(TranscriptPlace, ALinkOnTheKeyboardStaysInViewWhileTheReplyStreams)
{
    for (const bool onLink : { true, false }) {
        SCOPED_TRACE(onLink ? "on a link" : "on the row");
        const QString tag = onLink ? QStringLiteral("streamlink") : QStringLiteral("streamrow");
        const QString whole = longReply(tag);
        const auto upTo = [&whole](int paragraphs) {
            qsizetype end = 0;
            for (int i = 0; i < paragraphs; ++i)
                end = whole.indexOf(QStringLiteral("\n\n"), end) + 2;
            return whole.left(end);
        };
        Window f;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        f.view->setEntries(ChatTranscriptBuilder::entries(session(reply("s1", upTo(6), true))));
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.view->isAtBottom());
        const QString link = QStringLiteral("source 6");
        ASSERT_TRUE(f.moveTo(textRows(*f.view).last(), onLink ? link : QString()))
            << f.view->currentRowID().toStdString() << " / " << f.control().toStdString();
        const QRect viewport(
            f.view->viewport()->mapToGlobal(QPoint(0, 0)), f.view->viewport()->size());
        for (const int paragraphs : { 10, 20, 40 }) {
            f.view->setEntries(
                ChatTranscriptBuilder::entries(session(reply("s1", upTo(paragraphs), true))));
            QCoreApplication::processEvents();
            if (!onLink) {
                EXPECT_TRUE(f.view->isAtBottom()) << paragraphs;
                continue;
            }
            ASSERT_EQ(f.control(), link) << paragraphs;
            const QRect shown = QAccessible::queryAccessibleInterface(f.view)->focusChild()->rect();
            EXPECT_TRUE(viewport.contains(shown))
                << paragraphs << ": the link at y " << shown.y() << " of a viewport from "
                << viewport.top() << " to " << viewport.bottom();
        }
    }
}
