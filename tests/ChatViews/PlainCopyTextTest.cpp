// The read-only text view: whole or cut texts, and that nothing the user does changes them.
#include "VorixUI/Chat/PlainCopyText.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(PlainCopyText, ShowsWholeOrCutTextWithItsNotice)
{
    PlainCopyText view;
    // Exactly 50000 characters is still whole; the next case, one more, is the first to be cut.
    view.setContent(QString(50000, u'x'), { 12, true }, Qt::white);
    EXPECT_EQ(view.shownText().size(), 50000);
    EXPECT_TRUE(view.notice().isEmpty());

    view.setContent(QString(50001, u'x'), { 12, true }, Qt::white);
    EXPECT_EQ(view.shownText().size(), 50000);
    EXPECT_EQ(
        view.notice(), QStringLiteral("...truncated. Showing first 50000 of 50001 characters."));

    // The same view is reused, so empty content must also clear the text and notice left by the
    // cut one.
    view.setContent(QString(), { 12, false }, Qt::white);
    EXPECT_TRUE(view.shownText().isEmpty());
    EXPECT_TRUE(view.notice().isEmpty());
}

TEST(PlainCopyText, CanBeCopiedButNotChanged)
{
    PlainCopyText view;
    view.resize(300, 120);
    view.setContent(QStringLiteral("keep me\nas written"), { 12, false }, Qt::white);
    view.show();
    QPlainTextEdit* text = view.textView();
    text->setFocus();
    // Gives Ctrl+V something to insert; with an empty clipboard a paste would change nothing
    // anyway.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    // One check covers typing, paste, Backspace and undo together.
    EXPECT_EQ(view.shownText(), QStringLiteral("keep me\nas written"));

    text->selectAll();
    text->copy();
    // The clipboard held "pasted" until now, so this passes only if the copy really replaced it,
    // line break included.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep me\nas written"));
}
